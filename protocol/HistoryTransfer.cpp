#include "HistoryTransfer.h"

#include "Flags.h"
#include "Protocol.h"

#include <QDir>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kProgressEvery = 129;

struct Stage {
    HistoryKind kind;
    int first;
    int count;
};

constexpr Stage kStages[HistoryKindCount] = {
    {HistoryHourly, proto::HistoryHourlyFirst, proto::HistoryHourlyCount},
    {HistoryDaily, proto::HistoryDailyFirst, proto::HistoryDailyCount},
    {HistoryMonthly, proto::HistoryMonthlyFirst, proto::HistoryMonthlyCount},
};

// "N" and the slot as three upper-case hexadecimal digits, into text (four bytes).
QByteArray recordRequest(int slot, char* text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    text[0] = 'N';
    text[1] = kHex[(slot >> 8) & 0xF];
    text[2] = kHex[(slot >> 4) & 0xF];
    text[3] = kHex[slot & 0xF];
    return QByteArray::fromRawData(text, 4); // sent at once: no copy per request
}

// Rounded as printf rounds; the full-width percent sign is part of the text.
QString progressText(int slot) {
    char number[16];
    std::snprintf(number, sizeof number, "%.0f", slot * 100.0 / proto::HistorySlots);
    return QString::fromLatin1(number) + QStringLiteral(" ％完了");
}

// The same number as the text shows, for a progress bar.
int progressPercent(int slot) {
    return int(std::lround(slot * 100.0 / proto::HistorySlots));
}

// What the order check found, for the owner: the list, the record and the one before it.
QString orderProblemText(HistoryKind kind, const QList<QByteArray>& list, const QList<HistoryRecord>& records,
                         qsizetype at, int order) {
    const QString title =
        historyHeaderLines(kind).first().remove(QLatin1Char(',')).remove(QStringLiteral("---"));
    const QString record = QString::fromLatin1(list.value(at).left(60));
    const bool readable = records.value(at).dateRead;
    QString what;
    if (order == OrderRepeated)
        what = QStringLiteral("前の記録「%1」と同じ日付です")
                   .arg(QString::fromLatin1(list.value(at - 1).left(60)));
    else if (at > 0 && readable)
        what = QStringLiteral("前の記録「%1」より前の日付です")
                   .arg(QString::fromLatin1(list.value(at - 1).left(60)));
    else
        what = QStringLiteral("日付を読み取れません");
    return QStringLiteral("本体から受け取った%1の%2件目の記録「%3」は%4")
        .arg(title)
        .arg(at + 1)
        .arg(record, what);
}

} // namespace

HistoryResult ReadHistory(TFtdiUSB& usb, const QString& folder, const HistoryCallbacks& cb,
                          HistoryEncoding encoding) {
    HistoryResult r;
    HistoryComplete = 0;
    r.stamp = historyDateStamp(cb.today ? cb.today() : QDate::currentDate());

    QList<QByteArray>* lists = r.lists;
    const auto stopPressed = [&] { return r.stopped || (cb.stopPressed && cb.stopPressed()); };
    bool ended = false; // WrongMode ends the job at once, with no failure

    for (const Stage& stage : kStages) {
        if (ended || r.failure || stopPressed()) break;
        QList<QByteArray>& list = lists[stage.kind];
        QList<HistoryRecord>& records = r.records[stage.kind];
        list.reserve(stage.count);
        records.reserve(stage.count);
        const HistoryRecordReader reader(stage.kind);
        for (int slot = stage.first; slot < stage.first + stage.count; ++slot) {
            int32_t code = ReplyFailed; // a request that cannot be sent is a USB failure; no reply will come
            bool cutShort = false;
            char request[4];
            if (usb.SendCommand(recordRequest(slot, request)) == 0) {
                code = usb.WaitReplyStatus();
                // The close ended the wait before a line arrived: ReplyText still holds the previous record.
                cutShort = usb.lastWaitEnd() == TFtdiUSB::WaitEnd::Closing;
            }
            if (!cutShort) {
                if (code == ScreenNeither && stage.kind == HistoryHourly) {
                    r.WrongMode = true;
                    ended = true;
                    break;
                }
                if (code != ReplyPlainLine) {
                    if (code == ScreenUnitError) r.UnitInError = true;
                    if (code == ScreenUnitDemo) r.UnitInDemo = true;
                    r.failure = true;
                    break;
                }
                if (usb.ReplyText != proto::InvalidRecord) {
                    list.append(usb.ReplyText);
                    records.append(reader.read(usb.ReplyText));
                    if (!records.last().sound()) {
                        ++r.malformed[stage.kind];
                        r.malformedRecords.append(QString::fromLatin1(recordRequest(slot, request)) +
                                                  QStringLiteral(": ") + records.last().problem);
                    }
                } else {
                    ++r.emptySlots[stage.kind];
                }
            }
            if (slot % kProgressEvery == 0 && cb.progress)
                cb.progress(progressPercent(slot), progressText(slot));
            if (cutShort || stopPressed()) {
                r.stopped = true;
                usb.SendCommand("X");
                usb.WaitReply();
                break;
            }
        }
    }

    if (!ended && !r.failure && !stopPressed()) {
        if (cb.complete) cb.complete(msg::Complete);
        HistoryComplete = 1;
        r.complete = true;
    }

    // Finish: every way out of the stages comes here.
    if (r.failure && cb.setOffline) cb.setOffline();
    QList<HistoryFileJob> files;
    for (const Stage& stage : kStages) {
        const QList<QByteArray>& list = lists[stage.kind];
        if (list.isEmpty() || r.failure) continue;
        qsizetype at = 0;
        if (const int order = CheckHistoryOrder(r.records[stage.kind], &at); order != OrderOk) {
            r.failure = true;
            r.complete = false;
            r.badOrderKind = stage.kind;
            r.orderProblem = orderProblemText(stage.kind, list, r.records[stage.kind], at, order);
            continue;
        }
        files.append({stage.kind, list});
    }
    if (cb.allOrNone && !r.complete) files.clear();
    if (!files.isEmpty() &&
        !writeHistoryFiles(folder, r.stamp, files, &r.fileErrorText, encoding, &r.filesWritten))
        r.fileError = true;
    if (r.failure && !stopPressed() && cb.setOffline) cb.setOffline();
    return r;
}

void closeHistoryTransfer(TFtdiUSB& usb) {
    if (usb.SendCommand("A0") == 0 && usb.WaitReplyCode() == ScreenDataTransfer) usb.SendCommand("DM");
}

void closeStoppedHistory(TFtdiUSB& usb) {
    usb.SendCommand("DM");
}
