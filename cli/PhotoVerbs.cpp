// photo SLOT FILE [FILE2] [--fill fit|crop|pair|blur] [--frame X,Y|auto] [--zoom Z] [--sampling
// average|drop]: a photo into a slot, through the same download procedure as the main window, the picture
// built as the window builds it (SlotPicture.h). Without --frame the whole photo is fitted into 640 x 360; a
// reduced view averages the photo pixels under each of its pixels unless --sampling drop asks for the plain
// stretch;
// --dither spreads the colours the unit cannot show over neighbouring pixels instead of dropping them;
// --caption date writes the date taken in the corner; --preview OUT writes the picture as the unit will show
// it to a PNG file instead of sending it.
#include "FaceFinder.h"
#include "FileCommit.h"
#include "Flags.h"
#include "Interrupts.h"
#include "Messages.h"
#include "PhotoCaption.h"
#include "PhotoJob.h"
#include "PhotoLoader.h"
#include "PixelStream.h"
#include "Protocol.h"
#include "ReplyList.h"
#include "SlotCommands.h"
#include "SlotPicture.h"
#include "UnitColours.h"
#include "Verbs.h"
#include "ZoomMapping.h"

#include <QBuffer>
#include <utility>

namespace {

// Where the verb's options leave the picture to send; an empty error means ready.
struct Prepared {
    QImage picture;
    QString error;
    QString note; ///< said on standard error before the download (the caption's date from the file's time)
};

struct PhotoOptions {
    QString zoom, frame;
    ZoomSampling sampling = ZoomSampling::Average;
    SlotFill fill = SlotFill::Fit;
    bool dither = false;
    bool caption = false;
};

// A photo read for the slot, or the reason it cannot be.
Prepared load(const QString& file, QImage& image, CaptionDate* date = nullptr) {
    // A file system that hangs holds only the reading thread: a signal ends the wait (and the run).
    const LoadedPicture loaded = loadPicture(file, PictureUse::Photo, stopsReadingFile);
    if (!loaded.ok()) return {{}, loaded.error, {}};
    if (const auto refusal = photoRefusal(loaded.image.size())) return {{}, *refusal, {}};
    image = loaded.image;
    if (date) *date = captionDateOf(loaded, file);
    return {};
}

Prepared prepare(const QStringList& files, const PhotoOptions& o) {
    QImage photo, second;
    CaptionDate date;
    if (Prepared p = load(files.value(0), photo, &date); !p.error.isEmpty()) return p;
    if (files.size() > 1)
        if (Prepared p = load(files.value(1), second); !p.error.isEmpty()) return p;
    SlotChoices choices;
    choices.fill = o.fill;
    choices.dither = o.dither;
    QString note;
    if (o.caption) {
        // The first photo's date: in a pair, the left one's.
        choices.caption = captionText(date.date);
        if (date.fromFile)
            note = QStringLiteral("kestrova-cli: 撮影日時がないため、ファイルの更新日時 (%1) を入れます")
                       .arg(choices.caption);
    }
    const bool automatic = o.frame == QLatin1String("auto");
    const bool placed = automatic || o.fill == SlotFill::Crop || o.fill == SlotFill::Pair;
    // The subject is looked for only where something is placed on it.
    const PhotoSubject subject = placed ? findSubject(photo) : PhotoSubject{};
    if (!o.frame.isEmpty()) {
        const ZoomStep* step = zoomStepByName(o.zoom);
        if (!step) return {{}, QStringLiteral("--zoom takes 12.5, 25, 50, 100 or 200"), {}};
        const ViewSize v = zoomedSize(photo.size(), *step);
        if (const auto refusal = zoomRefusal(*step, v)) return {{}, *refusal, {}};
        const QSize view(int(v.width), int(v.height));
        const QSize frame(proto::PhotoWidth, proto::PhotoHeight);
        QPoint at;
        if (automatic) {
            at = placeCrop(view, frame, subject.scaled(photo.size(), view)).topLeft();
        } else {
            const QStringList xy = o.frame.split(',');
            bool okX = false, okY = false;
            at = QPoint(xy.value(0).toInt(&okX), xy.value(1).toInt(&okY));
            if (xy.size() != 2 || !okX || !okY || at.x() < 0 || at.y() < 0 ||
                at.x() + proto::PhotoWidth > v.width || at.y() + proto::PhotoHeight > v.height)
                return {{},
                        QStringLiteral("--frame X,Y must keep the 640 x 360 frame inside the %1 x %2 view")
                            .arg(v.width)
                            .arg(v.height),
                        {}};
        }
        choices.frame = SlotFrame{view, at, o.sampling};
    }
    const PhotoSubject secondSubject = o.fill == SlotFill::Pair ? findSubject(second) : PhotoSubject{};
    const QImage picture = buildSlotPicture(photo, choices, subject, second, secondSubject);
    if (picture.isNull()) return {{}, QString::fromUtf8(NoMemoryText), {}};
    return {picture, {}, note};
}

// The progress line: finished once everything went out, cut short at a stop's start.
class PhotoProgress : public JobObserver {
public:
    explicit PhotoProgress(CliSession& session) : session_(session) {}
    void progress(int percent, const QString&) override { session_.progress().update(percent, 100); }
    bool stopNow() override { return StopRequested != 0; } // a signal
    void state(JobState state) override {
        if (state == JobState::Streamed) {
            streamed = true;
            session_.progress().finish();
        } else if (state == JobState::Stopping) {
            streamed = true; // told here, before the stop's wait
            session_.progress().interrupt();
        }
    }
    bool streamed = false;

private:
    CliSession& session_;
};

// The picture as the unit will show it (its 5-6-5 colours), written instead of sent: no unit is needed.
int writePreview(CliSession& session, QImage picture, const QString& path) {
    toUnitColours(picture);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    FileFailure failure;
    if (!picture.save(&buffer, "PNG")) {
        session.message(QString::fromUtf8(NoMemoryText));
        return ExitFile;
    }
    // The one writer of files in the user's folders: a link at the path is replaced, never written through.
    if (!replaceFile(path, png, &failure)) {
        session.message(failure.text());
        return ExitFile;
    }
    return ExitDone;
}

} // namespace

int verbPhoto(CliSession& session, const QStringList& args) {
    QStringList words; // SLOT and FILE
    QString frame, zoom, sampling, fill, caption, preview;
    bool dither = false, optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        // After "--" every word is a word, so that a file name may start with "-".
        const bool option = !optionsEnded && args[i].startsWith("--");
        if (option && args[i] == "--")
            optionsEnded = true;
        else if (option && args[i] == "--frame" && i + 1 < args.size())
            frame = args[++i];
        else if (option && args[i] == "--dither")
            dither = true;
        else if (option && args[i] == "--zoom" && i + 1 < args.size())
            zoom = args[++i];
        else if (option && args[i] == "--sampling" && i + 1 < args.size())
            sampling = args[++i];
        else if (option && args[i] == "--fill" && i + 1 < args.size())
            fill = args[++i];
        else if (option && args[i] == "--caption" && i + 1 < args.size())
            caption = args[++i];
        else if (option && args[i] == "--preview" && i + 1 < args.size())
            preview = args[++i];
        else if (!option)
            words.append(args[i]);
        else {
            words.clear(); // an unknown option: usage below
            break;
        }
    }
    const int slot = parseSlot(words.value(0)).value_or(0);
    const std::optional<SlotFill> fillMode = slotFillByName(fill.isEmpty() ? QStringLiteral("fit") : fill);
    const int files = fillMode == SlotFill::Pair ? 2 : 1;
    if (slot < 1 || slot > 4 || words.size() != 1 + files || !fillMode) {
        session.message(usageErrorText(verbUsage("photo")));
        return ExitUsage;
    }
    // The frame is read from the fitted photo's zoomed view; the other fills place their own parts.
    if (!frame.isEmpty() && fillMode != SlotFill::Fit) {
        session.message(QStringLiteral("kestrova-cli: --frame goes only with --fill fit"));
        return ExitUsage;
    }
    // A fitted photo has no zoom: an option that would be ignored is a mistake worth telling.
    for (const auto& [option, value] : {std::pair{"--zoom", zoom}, std::pair{"--sampling", sampling}}) {
        if (value.isEmpty() || !frame.isEmpty()) continue;
        session.message(QStringLiteral("kestrova-cli: %1 needs --frame (without --frame the whole photo "
                                       "is fitted into 640 x 360)")
                            .arg(QLatin1String(option)));
        return ExitUsage;
    }
    if (sampling != "" && sampling != "average" && sampling != "drop") {
        session.message(QStringLiteral("--sampling takes average or drop"));
        return ExitUsage;
    }
    if (!caption.isEmpty() && caption != "date") {
        session.message(QStringLiteral("--caption takes date"));
        return ExitUsage;
    }
    if (!caption.isEmpty() && !captionsDrawable()) {
        session.message(
            QStringLiteral("kestrova-cli: --caption needs the program's graphics (QGuiApplication)"));
        return ExitUsage;
    }
    if (zoom.isEmpty()) zoom = QStringLiteral("100");
    const Prepared prepared =
        prepare(words.mid(1), {zoom, frame, sampling == "drop" ? ZoomSampling::Drop : ZoomSampling::Average,
                               *fillMode, dither, !caption.isEmpty()});
    if (!prepared.error.isEmpty()) {
        session.message(prepared.error);
        return ExitUsage;
    }
    if (!prepared.note.isEmpty()) session.message(prepared.note);
    if (!preview.isEmpty()) return writePreview(session, prepared.picture, preview);

    if (const int rc = session.openForJob(photoJobScreen()); rc != ExitDone) return rc;

    PhotoProgress observer(session);
    session.progress().start(QStringLiteral("ダウンロード"));
    PhotoJob job(
        session.usb(), slot, [&prepared] { return prepared.picture; }, observer);
    const JobOutcome out = job.run();
    if (!observer.streamed) session.progress().interrupt();
    return session.photoExit(out);
}
