#include "Verbs.h"

#include <cstring>

const char* const CliSynopsis = "kestrova-cli [--device ADDR] [--trace FILE] VERB [ARGS...]";

// One row per verb: name, synopsis, summary for --help, the number of words (-1: the verb counts them
// itself), the function.
const std::vector<Verb>& cliVerbs() {
    static const std::vector<Verb> table = {
        {"status", "",
         "identity check and screen mode (\"A0\"): prints photo-frame, data-transfer, neither, busy, error "
         "or demo; any other answer as unknown \"ANSWER\" (exit 3)",
         0, 0, verbStatus},
        {"slots", "", "slot occupancy (\"E\"): one line per slot, photo or empty", 0, 0, verbSlots},
        {"show", "SLOT", "has the unit show the slot's photo (\"V\")", 1, 1, verbShow},
        {"delete", "SLOT", "deletes the slot's photo (\"A1\", \"H\"); prints the occupancy after", 1, 1,
         verbDelete},
        {"photo",
         "SLOT FILE [FILE2] [--fill fit|crop|pair|blur] [--frame X,Y|auto [--zoom 12.5|25|50|100|200] "
         "[--sampling average|drop]] [--dither] [--caption date] [--preview OUT]",
         "downloads a photo into the slot; without --frame it is fitted into 640 x 360 (--fill crop: the "
         "16:9 "
         "part on the faces or the detail; pair: FILE and FILE2 side by side; blur: over a blurred "
         "enlargement; --frame auto: the frame on the faces); below 100 % the "
         "frame's pixels average the photo pixels they cover (--sampling drop: the nearest one); --dither "
         "diffuses the colours the unit cannot show; --caption date writes the date taken (else the file's "
         "time) in the corner; --preview writes the picture as the unit will show it to OUT (PNG) and sends "
         "nothing",
         2, -1, verbPhoto},
        {"photos", "FOLDER [--fill fit|crop|pair|blur] [--pick next|newest|random]",
         "four photos of FOLDER (and its folders) into slots 1 to 4 in one session; next (the default) goes "
         "round the folder without repeating a photo, newest takes those taken last, random any; pair puts "
         "two portraits taken near each other side by side; a photo that cannot be read is skipped and named "
         "(exit 2 once the slots are filled); prints each slot and its photo",
         1, -1, verbPhotos},
        {"capture", "FILE", "the unit's screen as a bitmap (\"Q\")", 1, 1, verbCapture},
        {"send", "TEXT", "one command line; prints the reply lines up to \"?\"", 1, 1, verbSend},
        {"history", "DIR [--archive ADIR] [--json] [--encoding cp932|utf-8] [--mqtt]",
         "the three history CSV files into DIR; prints where they went and the completeness report; with "
         "--archive, a complete transfer is merged into the archive ADIR; with --mqtt, the newest complete "
         "day's and month's totals go to the broker jobs.conf names (Home Assistant's discovery)",
         1, -1, verbHistory},
        {"archive", "ADIR FILE... [--json] [--encoding cp932|utf-8]",
         "merges history files saved earlier (any name) into the archive ADIR; prints the report", 2, -1,
         verbArchive},
        {"check", "[ADIR] [--max-age AGE] [--json] [--mqtt]",
         "whether the archive (ADIR, or the nightly job's in jobs.conf) is up to date: its newest record and "
         "the days left before the unit overwrites what it does not hold yet; exit 1 when older than "
         "--max-age; with --mqtt, that and the newest totals go to the broker jobs.conf names",
         0, -1, verbCheck},
        {"report",
         "SOURCE... --by hour|day|week|month|year [--from DATE] [--to DATE] [--json] [--tariff-buy N] "
         "[--tariff-sell N] [--basic N]",
         "the periods of an archive folder, an export folder or history files: sums, records present of "
         "those expected and, with a tariff (yen a kWh bought and sold, basic yen a month), the cost; as the "
         "history window shows them; needs no unit",
         1, -1, verbReport},
        {"export",
         "SOURCE... --format ha-statistics|ha-statistics-tsv|openmetrics|influx [--from DATE] [--to DATE] "
         "[--out FILE] [--influx-url URL [--influx-token-file FILE]]",
         "the history as hourly rows for Home Assistant's statistics (the recorder's JSON or the import "
         "file), Prometheus (OpenMetrics for promtool) or InfluxDB (line protocol; with --influx-url written "
         "over HTTP); the sums never step back; needs no unit",
         1, -1, verbExport},
        {"write-part", "N FILE", "writes screen part N (0 to 32) into the unit's flash (\"W\")", 2, 2,
         verbWritePart},
        {"write-icons", "FILE", "writes the icon sets (\"IW\")", 1, 1, verbWriteIcons},
        {"write-maint-icons", "FILE", "writes the maintenance icon sets (\"MW\")", 1, 1, verbWriteMaintIcons},
        {"write-font", "FILE", "writes the font (\"L\"); its length must be even and not 0", 1, 1,
         verbWriteFont},
        {"write-all", "",
         "writes parts/, the icon sets, kelfont.fontbin and parts/demo.bmp of the current folder; prints the "
         "job log",
         0, 0, verbWriteAll},
    };
    return table;
}

QString usageErrorText(const QString& why) {
    return QStringLiteral("kestrova-cli: %1\nTry 'kestrova-cli --help'.").arg(why);
}

std::optional<QString> optionValue(const QStringList& args, qsizetype& i, const QStringList& valued,
                                   QString* error) {
    const QString& option = args[i];
    if (!valued.contains(option)) {
        *error = QStringLiteral("不明なオプションです: %1").arg(option);
        return std::nullopt;
    }
    if (++i == args.size()) {
        *error = QStringLiteral("%1 には値が必要です").arg(option);
        return std::nullopt;
    }
    return args[i];
}

QString verbUsage(const char* name) {
    for (const Verb& verb : cliVerbs())
        if (std::strcmp(verb.name, name) == 0)
            return QStringLiteral("usage: kestrova-cli [--device ADDR] %1 %2")
                .arg(QLatin1String(verb.name), QLatin1String(verb.synopsis))
                .trimmed();
    return {};
}
