#include "Backends.h"

#include "AutoDriver.h"
#include "LibftdiDriver.h"
#include "TtyDriver.h"

void registerLinkBackends() {
    registerDriverBackend(
        "tty", [](const std::string& address, std::string* error) -> std::unique_ptr<DeviceDriver> {
            std::optional<TtyAddress> parsed = parseTtyAddress(address, error);
            if (!parsed) return nullptr;
            return std::make_unique<TtyDriver>(std::move(*parsed));
        });
    registerDriverBackend(
        "ftdi", [](const std::string& address, std::string* error) -> std::unique_ptr<DeviceDriver> {
            std::optional<FtdiAddress> parsed = parseFtdiAddress(address, error);
            if (!parsed) return nullptr;
            return std::make_unique<LibftdiDriver>(std::move(*parsed));
        });
    registerDriverBackend(
        "auto", [](const std::string& address, std::string* error) -> std::unique_ptr<DeviceDriver> {
            if (address != "auto") {
                if (error) *error = "bad device address \"" + address + "\": auto takes nothing after it";
                return nullptr;
            }
            return std::make_unique<AutoDriver>();
        });
}
