#include "ScreenMode.h"

char screenModeLetter(ScreenMode mode) {
    switch (mode) {
    case ScreenMode::PhotoFrame:
        return 'P';
    case ScreenMode::DataTransfer:
        return 'D';
    case ScreenMode::Neither:
        return 'X';
    case ScreenMode::Busy:
        return 'W';
    case ScreenMode::Error:
        return 'E';
    case ScreenMode::Demo:
        return 'S';
    }
    return 'X';
}

QString screenModeName(ScreenMode mode) {
    switch (mode) {
    case ScreenMode::PhotoFrame:
        return QStringLiteral("photo");
    case ScreenMode::DataTransfer:
        return QStringLiteral("data");
    case ScreenMode::Neither:
        return QStringLiteral("neither");
    case ScreenMode::Busy:
        return QStringLiteral("busy");
    case ScreenMode::Error:
        return QStringLiteral("error");
    case ScreenMode::Demo:
        return QStringLiteral("demo");
    }
    return {};
}

std::optional<ScreenMode> screenModeFromName(const QString& name) {
    for (ScreenMode m : allScreenModes)
        if (screenModeName(m) == name) return m;
    return std::nullopt;
}
