// photos FOLDER [--fill fit|crop|pair|blur] [--pick next|newest|random]: four slots from a folder, chosen and
// prepared by the library the window's four-slot dialog uses (PhotoFolder.h, FolderSlots.h), downloaded into
// slots 1 to 4 in one session with one progress line. What was stored is remembered, so that `next` goes
// round the whole folder.
#include "CliText.h"
#include "Flags.h"
#include "FolderSlots.h"
#include "Interrupts.h"
#include "JobsConfig.h"
#include "Messages.h"
#include "PhotoFolder.h"
#include "PhotoSetJob.h"
#include "Protocol.h"
#include "Verbs.h"

#include <QRandomGenerator>

namespace {

constexpr int kSlots = 4;

// One progress line over the slots (the set gives the overall percent).
class SetProgress : public JobObserver {
public:
    explicit SetProgress(CliSession& session) : session_(session) {}
    void progress(int percent, const QString&) override { session_.progress().update(percent, 100); }
    bool stopNow() override { return StopRequested != 0; } // a signal
    void state(JobState state) override {
        if (state == JobState::Stopping) session_.progress().interrupt(); // told before the stop's wait
    }

private:
    CliSession& session_;
};

} // namespace

int verbPhotos(CliSession& session, const QStringList& args) {
    QStringList words;
    QString fillName = QStringLiteral("fit"), pickName = QStringLiteral("next");
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // After "--" every word is a word, so that a folder name may start with "-".
        const bool option = !optionsEnded && args[i].startsWith("--");
        if (option && args[i] == "--") {
            optionsEnded = true;
            continue;
        }
        if (!option) {
            words << args[i];
            continue;
        }
        QString error;
        const std::optional<QString> value = optionValue(args, i, {"--fill", "--pick"}, &error);
        if (!value) {
            session.message(usageErrorText(error));
            return ExitUsage;
        }
        (args[i - 1] == "--fill" ? fillName : pickName) = *value;
    }
    const std::optional<SlotFill> fill = slotFillByName(fillName);
    const std::optional<FolderPick> pick = folderPickByName(pickName);
    // The daily job passes jobs.conf's folder: an empty one is a file to fix, not a command to retype.
    if (words.size() == 1 && words[0].isEmpty()) {
        session.message(QStringLiteral("%1（定期実行では「%2」の KESTROVA_PHOTOS_FOLDER に書きます）")
                            .arg(msg::ChooseFolder, jobsConfigPath()));
        return ExitUsage;
    }
    if (words.size() != 1 || !fill || !pick) {
        session.message(usageErrorText(verbUsage("photos")));
        return ExitUsage;
    }

    const FolderChoice choice =
        chooseFromFolder(words[0], *pick, *fill == SlotFill::Pair, QRandomGenerator::global()->generate());
    if (!choice.scan.error.isEmpty()) {
        session.message(choice.scan.error);
        return ExitUsage;
    }
    if (!choice.warning.isEmpty()) session.message(choice.warning);
    // A file system that hangs holds only the reading thread: a signal ends the wait (and the run).
    const PreparedFolderSlots prepared =
        prepareFolderSlots(choice.order, *fill, false, kSlots, stopsReadingFile);
    QStringList unreadable;
    for (const SkippedPhoto& s : prepared.skipped) {
        session.message(QStringLiteral("読めない写真を飛ばしました: %1").arg(s.error));
        unreadable << s.path;
    }
    if (prepared.stopped) return ExitDone; // the run ends with the signal's status
    const int count = int(prepared.ready.size());
    if (count == 0) {
        session.message(QStringLiteral("フォルダ「%1」に読める写真がありません").arg(words[0]));
        return ExitUsage;
    }

    if (const int rc = session.openForJob(photoJobScreen()); rc != ExitDone) return rc;

    SetProgress observer(session);
    session.progress().start(QStringLiteral("ダウンロード"));
    QList<PhotoSetItem> items;
    for (int i = 0; i < count; ++i)
        items << photoSetItem(i + 1, prepared.ready[size_t(i)].picture);
    PhotoSetJob job(session.usb(), items, observer);
    const PhotoSetOutcome out = job.run();
    if (out.outcome.end == JobEnd::Done) session.progress().finish();
    session.progress().interrupt();
    QStringList stored;
    for (const int slot : out.stored) {
        const QStringList paths = prepared.ready[size_t(slot - 1)].photos.paths();
        stored << paths;
        QStringList shown;
        for (const QString& p : paths)
            shown << shownPath(p);
        session.print(QStringLiteral("%1 %2").arg(slot).arg(shown.join(QLatin1Char(' '))));
    }
    const int rc = out.outcome.end == JobEnd::Done ? ExitDone : session.photoExit(out.outcome);

    QString error;
    if ((!stored.isEmpty() || !unreadable.isEmpty()) &&
        !rememberShown(choice.scan, stored, unreadable, &error)) {
        session.message(error);
        return rc == ExitDone ? ExitFile : rc;
    }
    if (rc != ExitDone || session.interrupted()) return rc;
    session.message(msg::DownloadDone);
    if (count < kSlots)
        session.message(QStringLiteral("フォルダの写真が足りないため、スロット1〜%1に入れました").arg(count));
    // A photo that could not be read is a bad input file, though the slots were filled from the others.
    return unreadable.isEmpty() ? ExitDone : ExitUsage;
}
