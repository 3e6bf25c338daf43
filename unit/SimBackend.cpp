#include "SimBackend.h"

#include "SimDriver.h"
#include "VirtualUnit.h"

#include <QString>
#include <QUrlQuery>
#include <algorithm>

namespace {
// "sim" or "sim:latency-ms=N&byte-rate=N".
std::optional<SimLinkModel> parseAddress(const std::string& address, std::string* error) {
    SimLinkModel model;
    if (address == "sim") return model;
    if (address.rfind("sim:", 0) != 0) {
        if (error) *error = "unknown virtual unit address \"" + address + "\"";
        return std::nullopt;
    }
    const QUrlQuery query(QString::fromStdString(address.substr(4)));
    for (const auto& [key, value] : query.queryItems()) {
        bool ok = false;
        const int v = value.toInt(&ok);
        if (!ok || v < 0) {
            if (error) *error = "bad value in \"" + address + "\"";
            return std::nullopt;
        }
        if (key == QLatin1String("latency-ms"))
            model.latencyMs = v;
        else if (key == QLatin1String("byte-rate"))
            model.bytesPerSecond = v;
        else {
            if (error) *error = "unknown option \"" + key.toStdString() + "\" in \"" + address + "\"";
            return std::nullopt;
        }
    }
    return model;
}
} // namespace

VirtualUnit& simUnit() {
    static VirtualUnit unit;
    return unit;
}

std::chrono::steady_clock::time_point
linkArrival(const SimLinkModel& model, std::chrono::steady_clock::time_point& linkFree, qsizetype n) {
    const auto now = std::chrono::steady_clock::now();
    if (model.latencyMs <= 0 && model.bytesPerSecond <= 0) return now;
    auto sent = std::max(now, linkFree);
    if (model.bytesPerSecond > 0)
        sent += std::chrono::microseconds(qint64(n) * 1000000 / model.bytesPerSecond);
    linkFree = sent;
    return sent + std::chrono::milliseconds(model.latencyMs);
}

std::unique_ptr<DeviceDriver> makeSimDriver(VirtualUnit& unit, SimLinkModel model) {
    return std::make_unique<SimDriver>(unit, model);
}

void registerSimBackend() {
    registerDriverBackend(
        "sim", [](const std::string& address, std::string* error) -> std::unique_ptr<DeviceDriver> {
            const auto model = parseAddress(address, error);
            if (!model) return nullptr;
            return makeSimDriver(simUnit(), *model);
        });
}
