#pragma once
// The unit's measurement history: 1291 record slots, hourly (768), daily (403) and monthly (120), oldest
// first, generated from one model of a household with solar panels so that the totals agree across kinds.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <vector>

class UnitHistory {
public:
    /// Leading slots of each kind that hold no record yet (answered "INVALID").
    static constexpr int InvalidHourly = 6, InvalidDaily = 10, InvalidMonthly = 24;

    /// The records as the unit holds them at clock (local time, to the minute).
    explicit UnitHistory(const QDateTime& clock = QDateTime::currentDateTime());
    /// The records at 23:59 of lastDay: its hour 23, the day itself and its month are the newest.
    explicit UnitHistory(QDate lastDay);

    QDate lastDay() const { return clock_.date(); }
    QDateTime clock() const { return clock_; }
    /// The CSV data line of slot 0..1290, or "INVALID".
    QByteArray record(int slot) const { return lines_.at(size_t(slot)); }
    /// The same record dated before the record in front of it (for the out-of-order fault).
    QByteArray recordOutOfOrder(int slot) const;

private:
    void build();

    QDateTime clock_;
    std::vector<QByteArray> lines_;
};
