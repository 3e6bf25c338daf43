#include "UnitHistory.h"

#include "Protocol.h"
#include "UnitFields.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
struct Values {
    double solar = 0, used = 0, sold = 0, bought = 0, external = 0, heat1 = 0, heat2 = 0;
    Values& operator+=(const Values& o) {
        solar += o.solar, used += o.used, sold += o.sold, bought += o.bought;
        external += o.external, heat1 += o.heat1, heat2 += o.heat2;
        return *this;
    }
};

// A repeatable number in [0, 1) for a day (and hour): the weather and habits of the household.
double noise(qint64 day, int salt) {
    uint32_t x = uint32_t(day * 2654435761u) ^ uint32_t(salt * 40503u + 0x9E3779B9u);
    x ^= x >> 16, x *= 0x7FEB352Du, x ^= x >> 15, x *= 0x846CA68Bu, x ^= x >> 16;
    return (x & 0xFFFFFF) / double(0x1000000);
}

Values hourValues(const QDate& date, int hour) {
    const qint64 day = date.toJulianDay();
    const double pi = std::numbers::pi;
    // Longer, stronger sun in summer; a cloud factor per day.
    const double season = 0.65 + 0.35 * std::cos((date.dayOfYear() - 172) * 2 * pi / 365.0);
    const double sunrise = 6.5 - 1.5 * (season - 0.65) / 0.35, sunset = 17.5 + 1.5 * (season - 0.65) / 0.35;
    const double t = hour + 0.5;
    const double clouds = 0.35 + 0.65 * noise(day, 1);
    Values v;
    if (t > sunrise && t < sunset)
        v.solar = 4.2 * season * clouds * std::sin(pi * (t - sunrise) / (sunset - sunrise));
    // Consumption: a base load, breakfast and evening peaks, some jitter.
    const double peaks =
        0.9 * std::exp(-std::pow((t - 7.5) / 1.2, 2)) + 1.4 * std::exp(-std::pow((t - 19.5) / 2.0, 2));
    v.used = 0.25 + peaks + 0.3 * noise(day, 100 + hour);
    v.sold = std::max(0.0, v.solar - v.used);
    v.bought = std::max(0.0, v.used - v.solar);
    v.heat1 = (hour >= 18 && hour <= 22) ? 1.5 + 2.0 * noise(day, 200 + hour) : 0.0;
    v.heat2 = (hour == 6 || hour == 7) ? 0.8 * noise(day, 300 + hour) : 0.0;
    return v;
}

Values dayValues(const QDate& date) {
    Values v;
    for (int h = 0; h < 24; ++h)
        v += hourValues(date, h);
    return v;
}

QByteArray valuesText(const Values& v) {
    return formatBytes("%.2f,%.2f,%.2f,%.2f,%.2f,%.1f,%.1f", v.solar, v.used, v.sold, v.bought, v.external,
                       v.heat1, v.heat2);
}

QByteArray hourly(const QDate& d, int hour) {
    return formatBytes("%d,%d,%d,%d,", d.year(), d.month(), d.day(), hour) + valuesText(hourValues(d, hour));
}

QByteArray daily(const QDate& d) {
    return formatBytes("%d,%d,%d,", d.year(), d.month(), d.day()) + valuesText(dayValues(d));
}

QByteArray monthly(const QDate& first) {
    Values v;
    for (QDate d = first; d.month() == first.month(); d = d.addDays(1))
        v += dayValues(d);
    return formatBytes("%d,%d,", first.year(), first.month()) + valuesText(v);
}

QDate hourlyDate(const QDate& last, int k) {
    return last.addDays(k / 24 - (proto::HistoryHourlyCount / 24 - 1));
}
QDate dailyDate(const QDate& last, int k) {
    return last.addDays(k - (proto::HistoryDailyCount - 1));
}
QDate monthlyDate(const QDate& last, int k) {
    return QDate(last.year(), last.month(), 1).addMonths(k - (proto::HistoryMonthlyCount - 1));
}
} // namespace

UnitHistory::UnitHistory(QDate lastDay) : lastDay_(lastDay.isValid() ? lastDay : QDate(2024, 6, 30)) {
    build();
}

void UnitHistory::build() {
    lines_.assign(proto::HistorySlots, QByteArray(proto::InvalidRecord));
    for (int k = InvalidHourly; k < proto::HistoryHourlyCount; ++k)
        lines_[size_t(proto::HistoryHourlyFirst + k)] = hourly(hourlyDate(lastDay_, k), k % 24);
    for (int k = InvalidDaily; k < proto::HistoryDailyCount; ++k)
        lines_[size_t(proto::HistoryDailyFirst + k)] = daily(dailyDate(lastDay_, k));
    for (int k = InvalidMonthly; k < proto::HistoryMonthlyCount; ++k)
        lines_[size_t(proto::HistoryMonthlyFirst + k)] = monthly(monthlyDate(lastDay_, k));
}

QByteArray UnitHistory::recordOutOfOrder(int slot) const {
    // Two days (months) back lies before the record in front, whatever that one's hour.
    if (slot < proto::HistoryDailyFirst) {
        const int k = slot - proto::HistoryHourlyFirst;
        return hourly(hourlyDate(lastDay_, k).addDays(-2), k % 24);
    }
    if (slot < proto::HistoryMonthlyFirst)
        return daily(dailyDate(lastDay_, slot - proto::HistoryDailyFirst).addDays(-2));
    return monthly(monthlyDate(lastDay_, slot - proto::HistoryMonthlyFirst).addMonths(-2));
}
