// The history lists' date parse and order check, on any lines the unit might send. Checked: a parsed date
// is a real calendar date built from the fields as written; the order check agrees with comparing the
// lines pair by pair; an ordered list stays ordered when cut short; the one record type reads the same date
// as the order check's own parse, whichever way it takes.
#include "CommaText.h"
#include "FuzzSupport.h"
#include "HistoryFiles.h"
#include "HistoryRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const HistoryKind kind = HistoryKind(data[0] % HistoryKindCount);
    const QByteArray text(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QList<QByteArray> lines = text.split('\n');
    if (lines.size() > 64) lines.resize(64);

    QList<TMesaDateInfo> dates;
    bool allParsed = true;
    for (const QByteArray& line : lines) {
        TMesaDateInfo info;
        const QList<QByteArray> fields = splitCommaText(line);
        const bool parsed = ParseMesaDate(kind, info, fields);
        const HistoryRecord record = readHistoryRecord(kind, line);
        FUZZ_CHECK(record.dateRead == parsed && record.line == line);
        if (parsed) FUZZ_CHECK(record.date == info.Date && record.hour == info.Hour);
        if (!parsed) {
            allParsed = false;
            continue;
        }
        FUZZ_CHECK(info.Date.isValid());
        FUZZ_CHECK(info.Date.year() == info.Year && info.Date.month() == info.Month &&
                   info.Date.day() == info.Day);
        FUZZ_CHECK(info.YearText == fields[0] && info.Year == fields[0].toUInt());
        if (kind == HistoryHourly) FUZZ_CHECK(info.Hour == fields[3].toUInt());
        dates.append(info);
    }

    const int result = CheckHistoryOrder(lines, kind);
    if (!allParsed) {
        FUZZ_CHECK(result != OrderOk);
    } else {
        int expected = OrderOk;
        for (qsizetype i = 1; i < dates.size() && expected == OrderOk; ++i)
            expected = CompareMesaDates(dates[i], dates[i - 1], kind);
        FUZZ_CHECK(result == expected);
    }
    if (result == OrderOk)
        for (qsizetype n = 1; n < lines.size(); ++n)
            FUZZ_CHECK(CheckHistoryOrder(lines.first(n), kind) == OrderOk);
    return 0;
}
