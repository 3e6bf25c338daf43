#pragma once
// The unit's screen modes, as the panel sets them and "A0"/"A1" report them.

#include <QString>
#include <optional>

enum class ScreenMode { PhotoFrame, DataTransfer, Neither, Busy, Error, Demo };

/// The answer letter to "A0"/"A1": P, D, X, W, E, S.
char screenModeLetter(ScreenMode mode);
/// Option names: photo, data, neither, busy, error, demo.
QString screenModeName(ScreenMode mode);
std::optional<ScreenMode> screenModeFromName(const QString& name);
/// Every mode, in declaration order.
constexpr ScreenMode allScreenModes[] = {ScreenMode::PhotoFrame, ScreenMode::DataTransfer,
                                         ScreenMode::Neither,    ScreenMode::Busy,
                                         ScreenMode::Error,      ScreenMode::Demo};
