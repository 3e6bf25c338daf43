#include "DeviceDriver.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

void DeviceDriver::waitReadable(int timeoutMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs < 1 ? 0 : 1));
}

namespace {
std::mutex registryMutex;
std::map<std::string, DriverFactory>& registry() {
    static std::map<std::string, DriverFactory> r;
    return r;
}
} // namespace

void registerDriverBackend(const std::string& scheme, DriverFactory factory) {
    std::lock_guard lock(registryMutex);
    registry()[scheme] = std::move(factory);
}

std::unique_ptr<DeviceDriver> createDriver(const std::string& address, std::string* error) {
    const std::string scheme = address.substr(0, address.find(':'));
    DriverFactory factory;
    {
        std::lock_guard lock(registryMutex);
        auto it = registry().find(scheme);
        if (it != registry().end()) factory = it->second;
    }
    if (!factory) {
        if (error)
            *error = "unknown device address \"" + address + "\" (use auto, tty:PATH, ftdi:[SERIAL] or sim)";
        return nullptr;
    }
    return factory(address, error);
}
