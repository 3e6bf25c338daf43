#pragma once
// Small helpers of the start-up: the program's version text.

#include <QString>

/// The product version as four decimal numbers joined by dots ("0.0.0.1" when none is compiled in).
QString GetVersionText();
