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

// Minutes since the start of the Julian day count: the clock without time zones or daylight saving.
qint64 minuteOf(const QDate& date, int hour, int minute = 0) {
    return date.toJulianDay() * 1440 + hour * 60 + minute;
}

// The part of the hour starting at (date, hour) that lies before the clock: 0 to 1.
double elapsed(const QDate& date, int hour, qint64 clock) {
    return std::clamp(double(clock - minuteOf(date, hour)) / 60.0, 0.0, 1.0);
}

Values scaled(Values v, double f) {
    v.solar *= f, v.used *= f, v.sold *= f, v.bought *= f, v.external *= f, v.heat1 *= f, v.heat2 *= f;
    return v;
}

Values dayValues(const QDate& date, qint64 clock) {
    Values v;
    for (int h = 0; h < 24; ++h)
        v += scaled(hourValues(date, h), elapsed(date, h, clock));
    return v;
}

QByteArray valuesText(const Values& v) {
    return formatBytes("%.2f,%.2f,%.2f,%.2f,%.2f,%.1f,%.1f", v.solar, v.used, v.sold, v.bought, v.external,
                       v.heat1, v.heat2);
}

QByteArray hourly(const QDate& d, int hour, qint64 clock) {
    return formatBytes("%d,%d,%d,%d,", d.year(), d.month(), d.day(), hour) +
           valuesText(scaled(hourValues(d, hour), elapsed(d, hour, clock)));
}

QByteArray daily(const QDate& d, qint64 clock) {
    return formatBytes("%d,%d,%d,", d.year(), d.month(), d.day()) + valuesText(dayValues(d, clock));
}

QByteArray monthly(const QDate& first, qint64 clock) {
    Values v;
    for (QDate d = first; d.month() == first.month(); d = d.addDays(1))
        v += dayValues(d, clock);
    return formatBytes("%d,%d,", first.year(), first.month()) + valuesText(v);
}

// Slot k of a kind, counted from the oldest: the newest slot is the clock's hour, day or month.
QDateTime hourlyTime(const QDateTime& clock, int k) {
    const qint64 hour =
        clock.date().toJulianDay() * 24 + clock.time().hour() - (proto::HistoryHourlyCount - 1 - k);
    return QDateTime(QDate::fromJulianDay(hour / 24), QTime(int(hour % 24), 0));
}
QDate dailyDate(const QDate& last, int k) {
    return last.addDays(k - (proto::HistoryDailyCount - 1));
}
QDate monthlyDate(const QDate& last, int k) {
    return QDate(last.year(), last.month(), 1).addMonths(k - (proto::HistoryMonthlyCount - 1));
}
} // namespace

UnitHistory::UnitHistory(const QDateTime& clock)
    : clock_(clock.isValid() ? clock : QDateTime(QDate(2024, 6, 30), QTime(23, 59))) {
    // To the minute: seconds would make two units started within the same minute differ.
    clock_.setTime(QTime(clock_.time().hour(), clock_.time().minute()));
    build();
}

UnitHistory::UnitHistory(QDate lastDay) : UnitHistory(QDateTime(lastDay, QTime(23, 59))) {}

void UnitHistory::build() {
    const qint64 now = minuteOf(clock_.date(), clock_.time().hour(), clock_.time().minute());
    lines_.assign(proto::HistorySlots, QByteArray(proto::InvalidRecord));
    for (int k = InvalidHourly; k < proto::HistoryHourlyCount; ++k) {
        const QDateTime t = hourlyTime(clock_, k);
        lines_[size_t(proto::HistoryHourlyFirst + k)] = hourly(t.date(), t.time().hour(), now);
    }
    for (int k = InvalidDaily; k < proto::HistoryDailyCount; ++k)
        lines_[size_t(proto::HistoryDailyFirst + k)] = daily(dailyDate(clock_.date(), k), now);
    for (int k = InvalidMonthly; k < proto::HistoryMonthlyCount; ++k)
        lines_[size_t(proto::HistoryMonthlyFirst + k)] = monthly(monthlyDate(clock_.date(), k), now);
}

QByteArray UnitHistory::recordOutOfOrder(int slot) const {
    // Two days (months) back lies before the record in front, whatever that one's hour.
    const qint64 now = minuteOf(clock_.date(), clock_.time().hour(), clock_.time().minute());
    if (slot < proto::HistoryDailyFirst) {
        const QDateTime t = hourlyTime(clock_, slot - proto::HistoryHourlyFirst);
        return hourly(t.date().addDays(-2), t.time().hour(), now);
    }
    if (slot < proto::HistoryMonthlyFirst)
        return daily(dailyDate(clock_.date(), slot - proto::HistoryDailyFirst).addDays(-2), now);
    return monthly(monthlyDate(clock_.date(), slot - proto::HistoryMonthlyFirst).addMonths(-2), now);
}
