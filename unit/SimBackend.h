#pragma once
// The in-process backend "sim": an DeviceDriver over the process-wide virtual unit. It answers
// asynchronously, as a device does: the bytes written reach the unit on a worker thread and its answer is
// queued for reading when it is produced. An optional link model adds latency and a byte rate.

#include "DeviceDriver.h"

#include <QtGlobal>
#include <chrono>

class VirtualUnit;

struct SimLinkModel {
    int latencyMs = 0;      ///< added to every piece, each way
    int bytesPerSecond = 0; ///< 0: no limit
};

/// When n bytes put on the link now have crossed it; linkFree (when the link is next idle) moves on.
std::chrono::steady_clock::time_point
linkArrival(const SimLinkModel& model, std::chrono::steady_clock::time_point& linkFree, qsizetype n);

/// Registers "sim" (and "sim:latency-ms=N&byte-rate=N") with registerDriverBackend.
void registerSimBackend();
/// The unit the "sim" backend talks to; the panel and the tests steer and inspect it.
VirtualUnit& simUnit();
/// A driver over a given unit (tests that want a unit of their own).
std::unique_ptr<DeviceDriver> makeSimDriver(VirtualUnit& unit, SimLinkModel model = {});
