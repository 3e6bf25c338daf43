#pragma once
// The history window's choices kept between starts (in userSettings()): the tariff, the export's format
// and size, the unit and the series shown.

#include <QList>
#include <QSize>

/// Prices for the cost estimate; all zero when none were given.
struct TariffSetting {
    double buy = 0;   ///< 円/kWh bought
    double sell = 0;  ///< 円/kWh sold
    double basic = 0; ///< 円 a month; 0: none
    bool isSet() const { return buy > 0 || sell > 0 || basic > 0; }
};

/// How the chart or its periods are written out.
struct ExportChoice {
    /// The chart, the shown series, or the shown range's records for Home Assistant, Prometheus, InfluxDB.
    enum Format { Png = 0, Svg = 1, Csv = 2, HaStatistics = 3, OpenMetrics = 4, Influx = 5 };
    int format = Png;
    QSize size{1920, 1080}; ///< PNG and SVG, in device-independent pixels
    double ratio = 2;       ///< PNG pixels per device-independent pixel
    bool cp932 = false;     ///< CSV: CP932 instead of UTF-8 with a byte-order mark
};

/// The unit, the columns, 前年同期 and the cost series as last shown.
struct ViewChoice {
    int unit = -1; ///< -1: none kept
    QList<bool> columns;
    bool lastYear = false;
    bool cost = false;
};

TariffSetting loadTariff();
void saveTariff(const TariffSetting& tariff);
ExportChoice loadExportChoice();
void saveExportChoice(const ExportChoice& choice);
ViewChoice loadViewChoice();
void saveViewChoice(const ViewChoice& choice);
