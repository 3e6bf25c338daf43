/*
 * Each Execute asks through dialogs() and stores only a usable answer, so a cancel keeps the
 * earlier colour or file name.
 */
#include "ToolDialogs.h"

#include "Dialogs.h"

bool TToolColorDialog::Execute(QWidget* parent) {
    const std::optional<QColor> c = dialogs().chooseColor(parent, Color);
    if (!c || !c->isValid()) return false;
    Color = *c;
    return true;
}

bool TToolOpenDialog::Execute(QWidget* parent) {
    const QString name = dialogs().openFile(parent, Filter, DefaultExt);
    if (name.isEmpty()) return false;
    FileName = name;
    return true;
}
