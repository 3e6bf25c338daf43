/*
 * Turns the command line into StartOptions and prepares fonts and translations for the windows.
 * startInfoText works on plain strings and needs no application object, so main can answer --help
 * and --version first; parseStartOptions then reads the remaining choices, and the two install
 * functions act on Qt's global state.
 */
#include "Startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {
const char kUsage[] = "usage: kestrova [--device ADDR] [--trace FILE] [--tool] [--history [FOLDER]] [FILE]";
} // namespace

StartOptions parseStartOptions(const QStringList& args) {
    StartOptions o;
    // The environment gives the starting value, which a --device on the command line then
    // overwrites.
    o.device = qEnvironmentVariable("KESTROVA_DEVICE");
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--tool") {
            o.showTool = true;
        } else if (a == "--device" && i + 1 < args.size()) {
            // A value is taken as it stands, even if it begins with a dash. Without a following
            // argument the condition fails, and the bare option ends up as an error below.
            o.device = args[++i];
        } else if (a.startsWith("--device=")) {
            o.device = a.mid(9);
        } else if (a == "--trace" && i + 1 < args.size()) {
            o.trace = args[++i];
        } else if (a == "--history") {
            o.history = true;
            // The folder is optional, so the next argument is taken only if it does not look like
            // an option: in "--history a.jpg", a.jpg becomes the folder, not the photo.
            if (i + 1 < args.size() && !args[i + 1].startsWith('-')) o.historyFolder = args[++i];
        } else if (!a.startsWith('-') && o.photo.isEmpty()) {
            o.photo = a; // whether it is a photo is told the way the open dialog tells it
        } else {
            // A second file name lands here too. Parsing goes on, so with several bad arguments
            // the last one is reported.
            o.ok = false;
            o.error = QStringLiteral("unknown option: %1\n%2").arg(a, QLatin1String(kUsage));
        }
    }
    return o;
}

QString startInfoText(const QStringList& args) {
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--version")) return QStringLiteral("kestrova " KESTROVA_VERSION);
        if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h"))
            return QLatin1String(kUsage) + QStringLiteral(R"(
  --device ADDR       the unit: auto (the default), tty:PATH, ftdi:[SERIAL] or sim; else $KESTROVA_DEVICE
  --trace FILE        append every exchange with the unit to FILE (FILE=all: blocks in full); else $KESTROVA_TRACE
  --tool              show the development tool window at start-up
  --history [FOLDER]  only the history window, on an archive, a folder of exports or one export file
  FILE                a photo to open once the window is up
  -h, --help          this text
  --version           the program's version
The manual: man kestrova)");
    }
    return {};
}

void installFontSubstitutions() {
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
}

bool installQtTranslation(QCoreApplication& app) {
    // The translator must outlive this call, because Qt keeps using it once installed; the
    // application owns it.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return app.installTranslator(translator);
}
