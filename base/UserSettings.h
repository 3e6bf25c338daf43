#pragma once
// What the program remembers between starts: the last folder of each dialog, the windows' geometry, the
// history window's choices and the tariff. One INI file in the user's configuration folder
// (~/.config/Kestrova/kestrova.ini); tests point it at a folder of their own with
// QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder) before the first use.

#include <QSettings>
#include <QString>
#include <memory>

/// The settings. When the INI file (or the organisation's file beside its folder) is there but not a regular
/// file, a FIFO for one, QSettings would block reading it: it is then never opened, the settings start empty
/// and nothing is kept (userSettingsRefusal() says why).
std::unique_ptr<QSettings> userSettings();
/// Why the settings file is not used ("設定ファイル「PATH」は名前付きパイプ (FIFO) で、通常のファイルでは
/// ないため使いません…"); empty while it is a regular file or absent. Looked at without opening the file.
QString userSettingsRefusal();

/// The desktop folder where it exists, else the home folder: where a folder dialog opens the first time.
QString desktopOrHome();
/// The folder the dialog named `dialog` was last used in, or `fallback` when none was kept or it is gone.
QString lastFolder(const QString& dialog, const QString& fallback);
/// Keeps the folder of `path` (a folder itself, or a file in one) for the dialog named `dialog`.
void rememberFolder(const QString& dialog, const QString& path);
