#pragma once
// The tool window's two dialogs, through the dialog seam so tests can answer them.

#include <QColor>
#include <QString>

class QWidget;

/// Colour picker; Color holds the last confirmed colour.
struct TToolColorDialog {
    QColor Color = Qt::white;
    /// Shows the picker starting on Color; true and Color set when the user confirms.
    bool Execute(QWidget* parent);
};

/// File picker for part pictures; FileName holds the last chosen file.
struct TToolOpenDialog {
    QString Filter = QStringLiteral("ビットマップファイル (*.bmp)|*.bmp|JPEGファイル (*.jpg)|*.jpg");
    QString DefaultExt = QStringLiteral("bmp");
    QString FileName;
    /// true and FileName set when the user chose a file.
    bool Execute(QWidget* parent);
};
