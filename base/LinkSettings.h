#pragma once
// The one settings object: the device address and every long wait of the program.
// Tests shrink the waits here; nothing else in the program holds its own copy.

#include <cstdint>
#include <string>

struct LinkSettings {
    std::string deviceAddress = "auto"; ///< --device / KESTROVA_DEVICE
    int replyTimeoutMs = 20000;         ///< reply readers, ReadBlock, reply lists, capture receive
    int stopWaitMs = 20000;             ///< the wait after a stopped photo download before "DN"
    int closeWaitMs = 20000;            ///< the wait before "DN" when the window closes during a download
    int archiveLockWaitMs = 20000; ///< a second writer of a history archive waits for the first this long
    int serverWaitMs = 20000; ///< an answer from a server the history is sent to (InfluxDB, the MQTT broker)
    /// Where timeGetTime() starts counting, as the PC's millisecond clock may be anywhere in its 49.7-day
    /// cycle; tests put it just before the wrap.
    uint32_t clockOffsetMs = 0;
};

LinkSettings& linkSettings();

// Fixed build values (CMake cache variables).
#ifndef KESTROVA_VENDOR_ID
#define KESTROVA_VENDOR_ID 0x0403
#endif
#ifndef KESTROVA_PRODUCT_ID
#define KESTROVA_PRODUCT_ID 0x6001
#endif
#ifndef KESTROVA_COMMAND_PREAMBLE
#define KESTROVA_COMMAND_PREAMBLE "KESTROVA-UNIT-CMD:"
#endif

constexpr unsigned ExpectedVendorId = KESTROVA_VENDOR_ID;
constexpr unsigned ExpectedProductId = KESTROVA_PRODUCT_ID;
constexpr char CommandPreamble[] = KESTROVA_COMMAND_PREAMBLE;
constexpr int CommandPreambleLength = sizeof(CommandPreamble) - 1;
static_assert(CommandPreambleLength == 18, "the unit expects an 18-byte preamble");
