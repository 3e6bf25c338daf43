#pragma once
// Program start-up shared by the real entry and the tests: options, fonts, the single instance.

#include <QString>

class QCoreApplication;

struct StartOptions {
    QString device;        ///< --device ADDR (or KESTROVA_DEVICE); empty: auto
    bool showTool = false; ///< --tool: developer switch, shows the tool window at start-up
    QString trace;         ///< --trace FILE (or KESTROVA_TRACE): the wire trace
    bool history = false;  ///< --history [FOLDER]: only the history window, no unit
    QString historyFolder; ///< the folder (or file) it opens at start
    QString photo;         ///< FILE: a photo to open once the window is up, as the open dialog would
    bool ok = true;
    QString error;
};

/// Parses the program's options (none are required).
StartOptions parseStartOptions(const QStringList& args);

/// What --help or --version ask for (empty when neither is given). Answered from the raw arguments before the
/// application starts, so that both work in a terminal without a display.
QString startInfoText(const QStringList& args);

/// Font substitutions so the windows look as designed: MS P Gothic by IPAPGothic, Tahoma by DejaVu Sans.
void installFontSubstitutions();

/// Qt's own dialogs and standard buttons in Japanese beside the program's texts, whatever the locale.
/// False when Qt's translation is not installed (the dialogs then stay English).
bool installQtTranslation(QCoreApplication& app);
