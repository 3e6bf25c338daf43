#include "DeviceAddress.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// "0x0403" or "1027"; nothing else (no sign, no blanks, no trailing text).
std::optional<uint16_t> parseId(const std::string& text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    const auto isDigit = [hex](char c) {
        return hex ? std::isxdigit(uint8_t(c)) != 0 : std::isdigit(uint8_t(c)) != 0;
    };
    if (!std::all_of(digits.begin(), digits.end(), isDigit)) return std::nullopt;
    const unsigned long value = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
    if (value > 0xFFFF) return std::nullopt;
    return uint16_t(value);
}

std::optional<TtyAddress> refuse(const std::string& address, const std::string& why, std::string* error) {
    if (error) *error = "bad device address \"" + address + "\": " + why;
    return std::nullopt;
}

std::string readLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Trailing number of a tty name, so that ttyUSB10 comes after ttyUSB2.
unsigned long ttyNumber(const std::string& name) {
    size_t i = name.size();
    while (i > 0 && std::isdigit(uint8_t(name[i - 1])))
        --i;
    return i == name.size() ? 0 : std::strtoul(name.c_str() + i, nullptr, 10);
}

} // namespace

std::optional<TtyAddress> parseTtyAddress(const std::string& address, std::string* error) {
    TtyAddress result;
    if (address == "auto") {
        result.autoSelect = true;
        return result;
    }
    const std::string scheme = "tty:";
    if (address.compare(0, scheme.size(), scheme) != 0)
        return refuse(address, "use auto or tty:/dev/NAME[?vid=0xVVVV&pid=0xPPPP]", error);
    const std::string rest = address.substr(scheme.size());
    const size_t query = rest.find('?');
    result.path = rest.substr(0, query);
    if (result.path.empty() || result.path[0] != '/')
        return refuse(address, "the device path must be absolute (tty:/dev/ttyUSB0)", error);
    if (query != std::string::npos) {
        std::stringstream params(rest.substr(query + 1));
        std::string item;
        bool any = false;
        while (std::getline(params, item, '&')) {
            any = true;
            const size_t eq = item.find('=');
            const std::string key = item.substr(0, eq);
            if (key != "vid" && key != "pid")
                return refuse(address, "unknown parameter \"" + key + "\"", error);
            std::optional<uint16_t>& slot = key == "vid" ? result.vendorId : result.productId;
            if (slot) return refuse(address, key + " given twice", error);
            slot = eq == std::string::npos ? std::nullopt : parseId(item.substr(eq + 1));
            if (!slot) return refuse(address, key + " must be 0x0000 to 0xFFFF or 0 to 65535", error);
        }
        if (!any || rest.back() == '&') return refuse(address, "empty parameter", error);
        if (result.vendorId.has_value() != result.productId.has_value())
            return refuse(address, "declare both vid and pid", error);
    }
    return result;
}

std::vector<std::string> findFtdiTtys(const std::string& sysClassTty) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sysClassTty, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("ttyUSB", 0) != 0) continue;
        const fs::path driver = fs::read_symlink(entry.path() / "device" / "driver", ec);
        if (!ec && driver.filename() == "ftdi_sio") names.push_back(name);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return ttyNumber(a) < ttyNumber(b); });
    return names;
}

std::optional<UsbIds> usbIdentityAbove(const std::string& sysDeviceDir) {
    std::error_code ec;
    fs::path dir = fs::canonical(sysDeviceDir, ec);
    if (ec) return std::nullopt;
    for (; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        if (!fs::exists(dir / "idVendor", ec) || !fs::exists(dir / "idProduct", ec)) continue;
        const auto vendor = parseId("0x" + readLine(dir / "idVendor"));
        const auto product = parseId("0x" + readLine(dir / "idProduct"));
        if (vendor && product) return UsbIds{*vendor, *product};
        return std::nullopt;
    }
    return std::nullopt;
}

TtyKind classifyCharDevice(unsigned major, unsigned minor, const std::string& sysDevChar,
                           const std::string& procTtyDrivers) {
    std::error_code ec;
    const fs::path node = fs::path(sysDevChar) / (std::to_string(major) + ":" + std::to_string(minor));
    const fs::path subsystem = fs::read_symlink(node / "subsystem", ec);
    if (!ec) return subsystem.filename() == "tty" ? TtyKind::Tty : TtyKind::NotTty;

    // Pseudo-terminals have no sysfs entry; the kernel's table of tty drivers names their ranges.
    std::ifstream drivers(procTtyDrivers);
    if (!drivers) return TtyKind::Unknown;
    std::string line;
    while (std::getline(drivers, line)) {
        std::istringstream fields(line);
        std::string name, path, range;
        unsigned driverMajor = 0;
        if (!(fields >> name >> path >> driverMajor >> range) || driverMajor != major) continue;
        const size_t dash = range.find('-');
        const unsigned long low = std::strtoul(range.c_str(), nullptr, 10);
        const unsigned long high =
            dash == std::string::npos ? low : std::strtoul(range.c_str() + dash + 1, nullptr, 10);
        if (minor >= low && minor <= high) return TtyKind::Tty;
    }
    return TtyKind::NotTty;
}
