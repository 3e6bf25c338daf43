#include "HistorySettings.h"

#include "UserSettings.h"

#include <algorithm>

TariffSetting loadTariff() {
    const auto s = userSettings();
    return {s->value(QStringLiteral("tariff/buy"), 0.0).toDouble(),
            s->value(QStringLiteral("tariff/sell"), 0.0).toDouble(),
            s->value(QStringLiteral("tariff/basic"), 0.0).toDouble()};
}

void saveTariff(const TariffSetting& tariff) {
    const auto s = userSettings();
    s->setValue(QStringLiteral("tariff/buy"), tariff.buy);
    s->setValue(QStringLiteral("tariff/sell"), tariff.sell);
    s->setValue(QStringLiteral("tariff/basic"), tariff.basic);
}

ExportChoice loadExportChoice() {
    const auto s = userSettings();
    ExportChoice c;
    c.format =
        std::clamp(s->value(QStringLiteral("export/format"), c.format).toInt(), 0, int(ExportChoice::Influx));
    const QSize size = s->value(QStringLiteral("export/size"), c.size).toSize();
    if (size.isValid() && !size.isEmpty()) c.size = size;
    c.ratio = std::clamp(s->value(QStringLiteral("export/ratio"), c.ratio).toDouble(), 1.0, 4.0);
    c.cp932 = s->value(QStringLiteral("export/cp932"), c.cp932).toBool();
    return c;
}

void saveExportChoice(const ExportChoice& choice) {
    const auto s = userSettings();
    s->setValue(QStringLiteral("export/format"), choice.format);
    s->setValue(QStringLiteral("export/size"), choice.size);
    s->setValue(QStringLiteral("export/ratio"), choice.ratio);
    s->setValue(QStringLiteral("export/cp932"), choice.cp932);
}

ViewChoice loadViewChoice() {
    const auto s = userSettings();
    ViewChoice c;
    c.unit = s->value(QStringLiteral("history/unit"), -1).toInt();
    for (const QVariant& v : s->value(QStringLiteral("history/columns")).toList())
        c.columns.append(v.toBool());
    c.lastYear = s->value(QStringLiteral("history/lastYear"), false).toBool();
    c.cost = s->value(QStringLiteral("history/cost"), false).toBool();
    return c;
}

void saveViewChoice(const ViewChoice& choice) {
    const auto s = userSettings();
    s->setValue(QStringLiteral("history/unit"), choice.unit);
    QVariantList columns;
    for (bool on : choice.columns)
        columns.append(on);
    s->setValue(QStringLiteral("history/columns"), columns);
    s->setValue(QStringLiteral("history/lastYear"), choice.lastYear);
    s->setValue(QStringLiteral("history/cost"), choice.cost);
}
