#pragma once
// The system's reason for a failed file operation, in the program's language. The C library's own texts are
// English (or "Unknown error" for a number it does not know); the owner reads Japanese.

#include <QString>

/// The reason for an errno value in Japanese ("デバイスに空き領域がありません" for ENOSPC); never empty,
/// never "Unknown error": a number without its own text is told as a system error with its number and name.
QString systemReason(int error);
