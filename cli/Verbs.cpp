#include "Verbs.h"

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
         "[--sampling average|drop]] [--dither]",
         "downloads a photo into the slot; without --frame it is fitted into 640 x 360 (--fill crop: the "
         "16:9 "
         "part on the faces or the detail; pair: FILE and FILE2 side by side; blur: over a blurred "
         "enlargement; --frame auto: the frame on the faces); below 100 % the "
         "frame's pixels average the photo pixels they cover (--sampling drop: the nearest one); --dither "
         "diffuses the colours the unit cannot show",
         2, -1, verbPhoto},
        {"capture", "FILE", "the unit's screen as a bitmap (\"Q\")", 1, 1, verbCapture},
        {"send", "TEXT", "one command line; prints the reply lines up to \"?\"", 1, 1, verbSend},
        {"history", "DIR [--archive ADIR] [--json] [--encoding cp932|utf-8]",
         "the three history CSV files into DIR; prints where they went and the completeness report; with "
         "--archive, a complete transfer is merged into the archive ADIR",
         1, -1, verbHistory},
        {"archive", "ADIR FILE... [--json] [--encoding cp932|utf-8]",
         "merges history files saved earlier (any name) into the archive ADIR; prints the report", 2, -1,
         verbArchive},
        {"report",
         "SOURCE... --by hour|day|week|month|year [--from DATE] [--to DATE] [--json] [--tariff-buy N] "
         "[--tariff-sell N] [--basic N]",
         "the periods of an archive folder, an export folder or history files: sums, records present of "
         "those expected and, with a tariff (yen a kWh bought and sold, basic yen a month), the cost; as the "
         "history window shows them; needs no unit",
         1, -1, verbReport},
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
