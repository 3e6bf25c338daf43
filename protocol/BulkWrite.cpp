#include "BulkWrite.h"

#include "BlockReplies.h"
#include "Flags.h"
#include "FontStream.h"
#include "PhotoLoader.h"
#include "PixelStream.h"
#include "Protocol.h"

#include <QDir>

namespace {

const QString kIconLabels[2][2] = {
    {QStringLiteral("アイコン一括ライト"), QStringLiteral("アイコン一括ライト完了")},
    {QStringLiteral("メンテアイコン一括ライト"), QStringLiteral("メンテアイコン一括ライト完了")}};

// Runs one optional callback.
template <typename F, typename... A> void call(const F& f, A&&... args) {
    if (f) f(std::forward<A>(args)...);
}

class BulkJob {
public:
    BulkJob(TFtdiUSB& usb, const QString& folder, const BulkWriteCallbacks& cb)
        : usb_(usb), folder_(folder), cb_(cb) {}

    BulkWriteResult run() {
        for (int n : bulkPartNumbers()) {
            if (n == 30) {
                for (int kind = 0; kind < 2; ++kind)
                    if (stopped() || !iconSetStep(kind)) return finish();
            }
            if (stopped() || !partStep(n)) return finish();
        }
        if (stopped() || !fontStep()) return finish();
        if (!stopped()) demoStep();
        return finish();
    }

private:
    // Between steps: a stop leaves the steps before it written and starts no other.
    bool stopped() {
        if (!cb_.stoppable || !StopRequested) return false;
        result_.outcome.end = WriteEnd::Stopped;
        return true;
    }

    // The blocks refused or unanswered in the streams that went out whole: a job that ran to its end with
    // any of them is not done; one that ended early names them after its own failure.
    BulkWriteResult finish() {
        const WriteOutcome judged = judgeReplies(streams_);
        if (!judged.failed() || result_.outcome.end == WriteEnd::Stopped) return result_;
        if (result_.outcome.failed())
            result_.outcome.message += QLatin1Char('\n') + judged.message;
        else
            result_.outcome = judged;
        return result_;
    }

    void keepReplies(const QString& what, const QList<int>& refused, const QList<int>& unanswered) {
        BlockReplies replies;
        replies.refused = refused;
        replies.unanswered = unanswered;
        streams_ << NamedReplies{what, replies};
    }

    bool fail(const WriteOutcome& outcome) {
        result_.outcome = outcome;
        return !outcome.failed();
    }

    // Loads a picture of the folder and shows it; false (with the message naming the file) when it cannot.
    bool load(const QString& name, QImage* picture) {
        const LoadedPicture loaded = loadPicture(QDir(folder_).filePath(name), PictureUse::Part);
        if (!loaded.ok()) return fail({WriteEnd::FileError, loaded.error});
        *picture = loaded.image;
        call(cb_.pictureLoaded, loaded.image);
        return true;
    }

    // A stream that went out whole keeps its block answers for the end of the job and lets the job go on.
    bool stream(const QImage& picture, const QByteArray& command) {
        const PartStreamResult r = sendPartPicture(usb_, picture, cb_.stoppable, cb_.progress);
        if (!r.complete) {
            result_.outcome = r.outcome;
            return false;
        }
        keepReplies(commandLabel(command) + QStringLiteral("の画像データ"), r.refused, r.unanswered);
        return true;
    }

    bool partStep(int n) {
        result_.step = {BulkStep::Part, n};
        QImage picture;
        if (!load(partFileName(n), &picture)) return false;
        call(cb_.enable, BulkControl::WriteParts, false);
        if (!fail(announcePicture(usb_, partCommand(n), picture.size(), {cb_.logReply, {}}))) return false;
        call(cb_.processEvents);
        call(cb_.log, QStringLiteral("開始:%1").arg(n));
        call(cb_.timeStamp);
        if (!stream(picture, partCommand(n))) return false;
        call(cb_.log, QStringLiteral("完了:%1").arg(n));
        call(cb_.timeStamp);
        return true;
    }

    bool iconSetStep(int kind) {
        result_.step = {BulkStep::IconSet, kind};
        call(cb_.log, kIconLabels[kind][0]);
        QImage picture;
        if (!load(iconSetFileName(kind), &picture)) return false;
        call(cb_.timeStamp);
        call(cb_.enable, BulkControl::IconAllW, false);
        // The icon-set announcements' lines are not logged.
        if (!fail(announcePicture(usb_, iconSetCommand(kind), picture.size()))) return false;
        call(cb_.processEvents);
        if (!stream(picture, iconSetCommand(kind))) return false;
        call(cb_.log, kIconLabels[kind][1]);
        call(cb_.timeStamp);
        return true;
    }

    bool fontStep() {
        result_.step = {BulkStep::Font, 0};
        call(cb_.log, QStringLiteral("フォント"));
        call(cb_.timeStamp);
        call(cb_.enable, BulkControl::FontWR, false);
        FontCallbacks font;
        font.stoppable = cb_.stoppable;
        font.announce = {cb_.logReply, cb_.processEvents};
        font.beforeStream = cb_.processEvents;
        font.count = [this](int word) {
            call(cb_.log, QString::number(word));
            call(cb_.processEvents);
        };
        const FontWriteResult written = writeFont(usb_, QDir(folder_).filePath(FontFileName), font);
        if (written.complete) {
            keepReplies(QStringLiteral("フォントデータ"), written.refused, written.unanswered);
        } else if (!fail(written.outcome) || written.outcome.end == WriteEnd::Stopped) {
            return false;
        }
        call(cb_.enable, BulkControl::FontWR, true);
        call(cb_.log, FontDoneLabel);
        call(cb_.timeStamp);
        return true;
    }

    bool demoStep() {
        result_.step = {BulkStep::Demo, proto::DemoSlot};
        call(cb_.log, QStringLiteral("demo開始"));
        call(cb_.timeStamp);
        QImage picture;
        if (!load(DemoFileName, &picture)) return false;
        call(cb_.targetSlot, proto::DemoSlot);
        const QByteArray command = QByteArray("D") + QByteArray::number(proto::DemoSlot);
        if (usb_.SendCommand(command) != 0)
            return fail(
                {WriteEnd::SendFailed,
                 QStringLiteral("%1を送れません。USB通信にエラーが発生しました").arg(commandLabel(command))});
        usb_.WaitReply();
        call(cb_.processEvents);
        if (usb_.lastWaitEnd() != TFtdiUSB::WaitEnd::Line)
            return fail(noAnswerOutcome(usb_.lastWaitEnd(), commandLabel(command)));
        // Pixels sent after a refusal would reach the unit's command reader as garbage.
        const char answer = usb_.ReplyText.isEmpty() ? '\0' : usb_.ReplyText[0];
        if (answer == 'N')
            return fail(
                {WriteEnd::Refused, QStringLiteral("デモ画像を書き込めません。本体画面を「フォトフレーム」に"
                                                   "設定してください")});
        if (answer == 'X')
            return fail({WriteEnd::Refused,
                         QStringLiteral("表示ユニットがデモ画像の書き込みを受け付けませんでした")});
        call(cb_.processEvents);

        StreamVariant variant = bulkDemoStreamVariant(cb_.progress);
        variant.shouldStop = [this] { return cb_.stoppable && StopRequested; };
        const StreamResult sent =
            SendPixelStream(usb_, FitPicture(picture), proto::PhotoBlockPixels, variant);
        if (sent.unitLost)
            return fail(noAnswerOutcome(usb_.lastWaitEnd(),
                                        QStringLiteral("デモ画像のブロック%1").arg(sent.blocksSent)));
        if (sent.stopped) return !stopped();
        streams_ << NamedReplies{QStringLiteral("デモ画像"), sent.replies};
        call(cb_.log, QStringLiteral("demo終了"));
        return true;
    }

    TFtdiUSB& usb_;
    QString folder_;
    const BulkWriteCallbacks& cb_;
    BulkWriteResult result_;
    QList<NamedReplies> streams_;
};

} // namespace

QString partFileName(int part) {
    return QStringLiteral("parts/%1.bmp").arg(part);
}

QString iconSetFileName(int kind) {
    return kind == 0 ? QStringLiteral("parts/20_24.bmp") : QStringLiteral("parts/25_29.bmp");
}

const QList<int>& bulkPartNumbers() {
    static const QList<int> numbers = [] {
        QList<int> n;
        for (int i = 0; i <= 18; ++i)
            n << i;
        return n << 30;
    }();
    return numbers;
}

BulkWriteResult bulkWrite(TFtdiUSB& usb, const QString& folder, const BulkWriteCallbacks& callbacks) {
    return BulkJob(usb, folder, callbacks).run();
}
