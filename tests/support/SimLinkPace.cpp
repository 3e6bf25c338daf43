#include "SimLinkPace.h"

#include "DeviceDriver.h"

void setSimLinkModel(SimLinkModel model) {
    if (model.latencyMs == 0 && model.bytesPerSecond == 0) {
        registerSimBackend();
        return;
    }
    registerDriverBackend(
        "sim", [model](const std::string& address, std::string* error) -> std::unique_ptr<DeviceDriver> {
            if (address == "sim") return makeSimDriver(simUnit(), model);
            if (error) *error = "the paced virtual unit of the tests takes only the address \"sim\"";
            return nullptr;
        });
}
