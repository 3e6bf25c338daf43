#pragma once
// The generated controls of both windows, for code outside tool/ and app/ (tests) whose build does not
// run uic on these forms itself.

#include "ui_Main.h"
#include "ui_ToolMain.h"
