#pragma once
// The pace of the in-process virtual unit's link for the window tests: the program's plain address "sim"
// (the one that opens the unit's panel) over a link like the unit's, so that a download lasts long enough to
// act during it.

#include "SimBackend.h"

/// Drivers created from now on by the plain address "sim" cross a link of that model; an empty model gives
/// the program's own "sim" backend back. While a model is set, "sim:..." addresses with options are refused.
void setSimLinkModel(SimLinkModel model);
