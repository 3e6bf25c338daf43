#include "HistoryFiles.h"

#include "CommaText.h"
#include "Cp932.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>

QStringList historyHeaderLines(HistoryKind kind) {
    switch (kind) {
    case HistoryHourly:
        return {QStringLiteral("---時間単位履歴---,"),
                QStringLiteral(
                    "年,月,日,時,太陽光発電量[kWh],消費量[kWh],売電量[kWh],買電量[kWh],外部発電量[kWh],"
                    "消費熱量(拡張機器1)[MJ],消費熱量(拡張機器2)[MJ]")};
    case HistoryDaily:
        return {
            QStringLiteral("---日間単位履歴---,"),
            QStringLiteral("年,月,日,太陽光発電量[kWh],消費量[kWh],売電量[kWh],買電量[kWh],外部発電量[kWh],"
                           "消費熱量(拡張機器1)[MJ],消費熱量(拡張機器2)[MJ]")};
    case HistoryMonthly:
        return {QStringLiteral("---月間単位履歴---,"),
                QStringLiteral("年,月,太陽光発電量[kWh],消費量[kWh],売電量[kWh],買電量[kWh],外部発電量[kWh],"
                               "消費熱量(拡張機器1)[MJ],消費熱量(拡張機器2)[MJ]")};
    }
    return {};
}

namespace {

// Only plain decimal digits count: no sign, no blanks, no hex prefix.
bool decimalField(const QByteArray& text, uint16_t* value) {
    if (text.isEmpty() || text.size() > 5) return false;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint32_t(c - '0');
    }
    if (v > 0xFFFF) return false;
    *value = uint16_t(v);
    return true;
}

} // namespace

bool ParseMesaDate(HistoryKind kind, TMesaDateInfo& info, const QList<QByteArray>& fields) {
    info = TMesaDateInfo{};
    const int needed = kind == HistoryHourly ? 4 : kind == HistoryDaily ? 3 : 2;
    if (fields.size() < needed) return false;
    info.YearText = fields[0];
    info.MonthText = fields[1];
    if (kind != HistoryMonthly) info.DayText = fields[2];
    if (kind == HistoryHourly) info.HourText = fields[3];
    if (!decimalField(info.YearText, &info.Year) || !decimalField(info.MonthText, &info.Month) ||
        !decimalField(info.DayText, &info.Day) || !decimalField(info.HourText, &info.Hour))
        return false;
    // Year 0 is no calendar year (the date type counts from year 1).
    if (info.Year == 0 || !QDate::isValid(info.Year, info.Month, info.Day)) return false;
    info.Date = QDate(info.Year, info.Month, info.Day);
    return true;
}

int CompareMesaDates(const TMesaDateInfo& current, const TMesaDateInfo& previous, HistoryKind kind) {
    if (previous.Date > current.Date) return OrderBackwards;
    if (previous.Date < current.Date) return OrderOk;
    if (kind != HistoryHourly) return OrderRepeated;
    return current.Hour == 0 ? OrderBackwards : OrderOk;
}

int CheckHistoryOrder(const QList<QByteArray>& dataLines, HistoryKind kind) {
    if (dataLines.isEmpty()) return OrderNoData;
    TMesaDateInfo previous, current;
    if (!ParseMesaDate(kind, previous, splitCommaText(dataLines.first()))) return OrderBackwards;
    for (qsizetype i = 1; i < dataLines.size(); ++i) {
        if (!ParseMesaDate(kind, current, splitCommaText(dataLines[i]))) return OrderBackwards;
        const int result = CompareMesaDates(current, previous, kind);
        if (result != OrderOk) return result;
        previous = current;
    }
    return OrderOk;
}

bool folderTakesFiles(const QString& folder) {
    const QString test =
        folder + QLatin1Char('/') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    QDir dir;
    if (!QDir(folder).exists() || !dir.mkdir(test)) return false;
    dir.rmdir(test);
    return true;
}

QString historyDateStamp(const QDate& date) {
    return date.toString(QStringLiteral("yyyyMMdd"));
}

QString historyFileName(HistoryKind kind, const QString& stamp) {
    static const char16_t* const suffixes[HistoryKindCount] = {u"日間", u"月間", u"年間"};
    return stamp + QString::fromUtf16(suffixes[kind]) + QStringLiteral(".csv");
}

QByteArray historyFileContent(HistoryKind kind, const QList<QByteArray>& dataLines,
                              HistoryEncoding encoding) {
    QByteArray content;
    if (encoding == HistoryEncoding::Utf8) content = "\xEF\xBB\xBF";
    for (const QString& header : historyHeaderLines(kind)) {
        if (encoding == HistoryEncoding::Utf8) {
            content += header.toUtf8() + "\r\n";
            continue;
        }
        const std::optional<QByteArray> bytes = toCp932(header);
        if (!bytes) return {};
        content += *bytes + "\r\n";
    }
    qsizetype size = content.size();
    for (const QByteArray& line : dataLines)
        size += line.size() + 2;
    content.reserve(size);
    for (const QByteArray& line : dataLines)
        content += line + "\r\n";
    return content;
}

bool writeUncommitted(QSaveFile& file, const QByteArray& content, QString* reason) {
    if (file.write(content) != content.size() || !file.flush()) {
        *reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool writeHistoryFile(const QString& folder, const QString& stamp, HistoryKind kind,
                      const QList<QByteArray>& dataLines, QString* error, HistoryEncoding encoding) {
    const QString path = QDir(folder).filePath(historyFileName(kind, stamp));
    auto fail = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("ファイル「%1」を書き込めませんでした（%2）")
                         .arg(QDir::toNativeSeparators(path), reason);
        return false;
    };

    const QByteArray content = historyFileContent(kind, dataLines, encoding);
    if (content.isEmpty()) return fail(QStringLiteral("CP932 conversion failed"));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    QString reason;
    if (!writeUncommitted(file, content, &reason)) return fail(reason);
    if (!file.commit()) return fail(file.errorString());
    return true;
}
