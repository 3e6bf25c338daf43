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

QByteArray recordRequest(int slot) {
    char text[8];
    std::snprintf(text, sizeof text, "N%.3X", unsigned(slot));
    return QByteArray(text);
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
        for (int slot = stage.first; slot < stage.first + stage.count; ++slot) {
            int32_t code = ReplyFailed; // a request that cannot be sent is a USB failure; no reply will come
            bool cutShort = false;
            if (usb.SendCommand(recordRequest(slot)) == 0) {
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
                if (usb.ReplyText != proto::InvalidRecord)
                    list.append(usb.ReplyText);
                else
                    ++r.emptySlots[stage.kind];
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
    for (const Stage& stage : kStages) {
        const QList<QByteArray>& list = lists[stage.kind];
        if (list.isEmpty() || r.failure || (r.stopped && cb.writeNoneWhenStopped)) continue;
        if (CheckHistoryOrder(list, stage.kind) != OrderOk) {
            r.failure = true;
            r.complete = false;
            r.badOrderKind = stage.kind;
            continue;
        }
        QString error;
        if (writeHistoryFile(folder, r.stamp, stage.kind, list, &error, encoding)) {
            r.filesWritten.append(QDir(folder).filePath(historyFileName(stage.kind, r.stamp)));
        } else {
            r.fileError = true;
            if (!r.fileErrorText.isEmpty()) r.fileErrorText += QLatin1Char('\n');
            r.fileErrorText += error;
        }
    }
    if (r.failure && !stopPressed() && cb.setOffline) cb.setOffline();
    return r;
}

void closeHistoryTransfer(TFtdiUSB& usb) {
    if (usb.SendCommand("A0") == 0 && usb.WaitReplyCode() == ScreenDataTransfer) usb.SendCommand("DM");
}
