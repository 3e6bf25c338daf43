#include "HistoryRecord.h"

#include "CommaText.h"

#include <QElapsedTimer>
#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// The date fields of a line as the unit writes them: plain decimal digits, each ended by a comma or the
// line's end. False for anything else (blanks, quotes, signs), which then takes the comma-text rules' slower
// way; where both ways read the fields, they read the same.
bool plainDateFields(const QByteArray& line, int needed, uint16_t* fields) {
    const char* p = line.constData();
    const char* const end = p + line.size();
    for (int f = 0; f < needed; ++f) {
        uint32_t v = 0;
        int digits = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            v = v * 10 + uint32_t(*p - '0');
            if (++digits > 5) return false;
        }
        if (digits == 0 || v > 0xFFFF || (p < end && *p != ',')) return false;
        fields[f] = uint16_t(v);
        ++p;
    }
    return true;
}

// The date of a line into r: dateRead, the fields, date and key.
void readDate(HistoryKind kind, const QByteArray& line, HistoryRecord* r) {
    uint16_t f[4] = {0, 0, 1, 0};
    if (plainDateFields(line, historyDateFields(kind), f)) {
        // Year 0 is no calendar year (the date type counts from year 1).
        r->dateRead = f[0] != 0 && QDate::isValid(f[0], f[1], f[2]);
    } else {
        TMesaDateInfo info;
        r->dateRead = ParseMesaDate(kind, info, splitCommaText(line));
        f[0] = info.Year, f[1] = info.Month, f[2] = info.Day, f[3] = info.Hour;
    }
    if (!r->dateRead) return;
    r->year = f[0], r->month = f[1], r->day = f[2], r->hour = f[3];
    r->date = QDate(f[0], f[1], f[2]);
    switch (kind) {
    case HistoryHourly:
        if (f[3] <= 23) r->key = r->date.toJulianDay() * 24 + f[3];
        break;
    case HistoryDaily:
        r->key = r->date.toJulianDay();
        break;
    case HistoryMonthly:
        r->key = qint64(f[0]) * 12 + f[1] - 1;
        break;
    }
}

// A value as the unit writes it: digits with an optional sign and decimal fraction ("0.45", "-1.0").
bool plainNumber(const char* p, const char* end) {
    if (p < end && *p == '-') ++p;
    const char* digits = p;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    if (p == digits) return false;
    if (p == end) return true;
    if (*p++ != '.') return false;
    digits = p;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    return p == end && p != digits;
}

// Digits after the decimal point of a number's text (0 without a point).
int decimalsOf(const char* begin, const char* end) {
    const char* point = static_cast<const char*>(std::memchr(begin, '.', size_t(end - begin)));
    return point ? int(end - point - 1) : 0;
}

std::function<QDateTime()>& historyClock() {
    static std::function<QDateTime()> clock;
    return clock;
}

// The first key of 2000 and the last key not more than a day after the clock.
std::array<qint64, 2> recordKeyBounds(HistoryKind kind) {
    const QDateTime limit = historyClockNow().addDays(1);
    const QDate d = limit.date();
    const int h = limit.time().hour();
    switch (kind) {
    case HistoryHourly:
        return {QDate(2000, 1, 1).toJulianDay() * 24, d.toJulianDay() * 24 + h};
    case HistoryDaily:
        return {QDate(2000, 1, 1).toJulianDay(), d.toJulianDay()};
    case HistoryMonthly:
        return {2000 * 12, qint64(d.year()) * 12 + d.month() - 1};
    }
    return {0, 0};
}

QString recordProblem(const HistoryRecord& r, const std::array<qint64, 2>& bounds) {
    const int dateFields = historyDateFields(r.kind);
    const int columns = dateFields + HistoryValueColumns;
    const int fields = int(r.line.count(',')) + 1;
    if (fields != columns) return QStringLiteral("項目の数が%1です（%2のはずです）").arg(fields).arg(columns);
    if (!r.key) return QStringLiteral("日付を読み取れません");
    // The unit's clock never ran before 2000; a date after tomorrow is a clock set wrong or a damaged line,
    // and would stretch every period it falls in over the years between.
    if (*r.key < bounds[0]) return QStringLiteral("2000年より前の日付です");
    if (*r.key > bounds[1]) return QStringLiteral("この機械の時計より1日以上先の日付です");
    const char* p = r.line.constData();
    const char* const end = p + r.line.size();
    for (int f = 0; f < columns; ++f) {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', size_t(end - p)));
        const char* stop = comma ? comma : end;
        if (f >= dateFields && !plainNumber(p, stop))
            return QStringLiteral("%1項目目が数値ではありません: %2")
                .arg(f + 1)
                .arg(QString::fromLatin1(QByteArray(p, std::min<qsizetype>(stop - p, 20))));
        p = stop + 1;
    }
    return {};
}

} // namespace

void setHistoryClock(std::function<QDateTime()> clock) {
    historyClock() = std::move(clock);
}

QDateTime historyClockNow() {
    return historyClock() ? historyClock()() : QDateTime::currentDateTime();
}

void historyRecordValues(HistoryKind kind, const QByteArray& line, double* values, int* decimals) {
    const int skip = historyDateFields(kind);
    // Lines as the unit writes them (no quotes, no blanks) are read in place; others by the comma-text rules.
    if (line.contains('"') || line.contains(' ')) {
        const QList<QByteArray> fields = splitCommaText(line);
        for (int c = 0; c < HistoryValueColumns; ++c) {
            const QByteArray field = fields.value(skip + c);
            bool number = false;
            const double v = field.toDouble(&number);
            values[c] = number ? v : 0.0;
            decimals[c] = number ? decimalsOf(field.constData(), field.constData() + field.size()) : 0;
        }
        return;
    }
    const char* p = line.constData();
    const char* const end = p + line.size();
    for (int f = 0; f < skip && p < end; ++f) {
        p = static_cast<const char*>(std::memchr(p, ',', size_t(end - p)));
        p = p ? p + 1 : end;
    }
    for (int c = 0; c < HistoryValueColumns; ++c) {
        const char* comma =
            p < end ? static_cast<const char*>(std::memchr(p, ',', size_t(end - p))) : nullptr;
        const char* stop = comma ? comma : end;
        double v = 0;
        const auto [ptr, ec] = std::from_chars(p, stop, v);
        const bool number = ec == std::errc() && ptr == stop;
        values[c] = number ? v : 0.0;
        decimals[c] = number ? decimalsOf(p, stop) : 0;
        p = comma ? comma + 1 : end;
    }
}

HistoryValues HistoryRecord::values() const {
    HistoryValues v;
    historyRecordValues(kind, line, v.values.data(), v.decimals.data());
    return v;
}

HistoryRecordReader::HistoryRecordReader(HistoryKind kind) : kind_(kind), bounds_(recordKeyBounds(kind)) {}

HistoryRecord HistoryRecordReader::read(const QByteArray& line) const {
    HistoryRecord r;
    r.kind = kind_;
    r.line = line;
    readDate(kind_, line, &r);
    r.problem = recordProblem(r, bounds_);
    return r;
}

HistoryRecord readHistoryRecord(HistoryKind kind, const QByteArray& line) {
    return HistoryRecordReader(kind).read(line);
}

std::optional<qint64> historyRecordKey(HistoryKind kind, const QByteArray& line) {
    HistoryRecord r;
    readDate(kind, line, &r);
    return r.key;
}

QString historyRecordProblem(HistoryKind kind, const QByteArray& line) {
    return readHistoryRecord(kind, line).problem;
}

int compareRecordDates(const HistoryRecord& current, const HistoryRecord& previous) {
    if (!current.dateRead || !previous.dateRead) return OrderBackwards;
    return compareHistoryDates(current.date, current.hour, previous.date, current.kind);
}

int CheckHistoryOrder(const QList<HistoryRecord>& records, qsizetype* failedAt) {
    if (records.isEmpty()) return OrderNoData;
    qsizetype at = 0;
    if (!failedAt) failedAt = &at;
    *failedAt = 0;
    if (!records.first().dateRead) return OrderBackwards;
    for (qsizetype i = 1; i < records.size(); ++i) {
        *failedAt = i;
        if (const int result = compareRecordDates(records[i], records[i - 1]); result != OrderOk)
            return result;
    }
    return OrderOk;
}
