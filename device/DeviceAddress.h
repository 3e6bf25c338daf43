#pragma once
// Addresses of the tty backend ("auto", "tty:PATH[?vid=..&pid=..]") and the sysfs and procfs look-ups that
// find and identify a tty. The roots are parameters so that tests can point them at a folder of their own.

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct TtyAddress {
    bool autoSelect = false; ///< "auto": the first /dev/ttyUSB* bound to ftdi_sio, at open
    std::string path;        ///< the device node of "tty:PATH"
    std::optional<uint16_t> vendorId, productId; ///< declared identity, for a tty without a USB one
};

/// Parses "auto" or "tty:PATH[?vid=V&pid=P]": PATH absolute; V and P hexadecimal ("0x0403") or decimal,
/// 0 to 65535, both or neither. Returns nullopt with *error set for anything else.
std::optional<TtyAddress> parseTtyAddress(const std::string& address, std::string* error);

/// Names ("ttyUSB0", ...) of the ttys in sysClassTty whose device is bound to ftdi_sio, in numeric order.
std::vector<std::string> findFtdiTtys(const std::string& sysClassTty = "/sys/class/tty");

using UsbIds = std::pair<uint16_t, uint16_t>; ///< vendor, product

/// The USB identity of the device that holds a sysfs device folder: walks up to the first folder with
/// idVendor and idProduct. nullopt for a tty without one (a pseudo-terminal, a built-in serial port).
std::optional<UsbIds> usbIdentityAbove(const std::string& sysDeviceDir);

enum class TtyKind { Tty, NotTty, Unknown };

/// Whether the character device major:minor is a tty, decided before anything opens it: by its sysfs
/// class (sysDevChar/M:m/subsystem) or the driver ranges of procTtyDrivers. Unknown when neither can be read.
TtyKind classifyCharDevice(unsigned major, unsigned minor, const std::string& sysDevChar = "/sys/dev/char",
                           const std::string& procTtyDrivers = "/proc/tty/drivers");
