// The virtual unit's firmware model, driven byte by byte through its API as the PC would drive it.
#include "Canvas.h"
#include "LinkSettings.h"
#include "PartSizes.h"
#include "Protocol.h"
#include "VirtualUnit.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <thread>

// QtTest carries the values of the data tables as meta types, so the enums used as columns are
// declared here.
Q_DECLARE_METATYPE(ScreenMode)
Q_DECLARE_METATYPE(UnitFault)

namespace {
// The length is given explicitly, so the preamble does not depend on a terminating zero.
const QByteArray kPreamble(CommandPreamble, CommandPreambleLength);
// Two bytes per pixel. The 1800 blocks of 256 bytes make 460800 bytes.
constexpr int kPhotoBytes = proto::PhotoWidth * proto::PhotoHeight * 2;

// Builds one command line as the unit expects it: preamble, text, carriage return. An empty text
// still gives preamble and CR, which the unit has to ignore.
QByteArray framed(const QByteArray& text) {
    return kPreamble + text + '\r';
}

// A photo whose bytes differ from block to block, so that a lost or shifted block shows.
QByteArray photoBytes() {
    QImage img(proto::PhotoWidth, proto::PhotoHeight, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    // The pattern would leave this pixel black. Full red survives the 16-bit packing unchanged, so
    // the round trip can look for exactly this colour in the slot and on the screen.
    img.setPixel(0, 0, qRgb(255, 0, 0));
    return Canvas::fromImage(img).toBytes();
}

// The last block may be shorter, as mid() stops at the end of the array: 1080 bytes in blocks of
// 128 give eight full blocks and one of 56. Each block is one receive() call.
void sendBlocks(VirtualUnit& u, const QByteArray& bytes, int block) {
    for (int i = 0; i < bytes.size(); i += block)
        u.receive(bytes.mid(i, block));
}

// Script steps: a command text (sent framed), "raw:TEXT" (sent without preamble), "<photo>" (the 1800
// photo blocks), "<part:N:RRGGBB>" (part N in one colour, in 128-byte blocks).
QByteArray run(VirtualUnit& u, const QStringList& script) {
    // The steps go in without looking at the replies between them. What the unit answered piles up
    // and is returned in one piece at the end, so an expected answer covers the whole script.
    for (const QString& step : script) {
        if (step == "<photo>") {
            sendBlocks(u, photoBytes(), proto::PhotoBlockPixels * 2);
        } else if (step.startsWith("<part:")) {
            // "<part:32:FF0000>" loses its first six characters and the closing bracket, leaving
            // "32:FF0000". The part number is decimal here, while the command that announces the
            // same part has it in hexadecimal, W20.
            const QStringList f = step.mid(6).chopped(1).split(':');
            const int n = f[0].toInt();
            const QRgb c = f[1].toUInt(nullptr, 16);
            const QSize s = parts::partSize(n);
            sendBlocks(u, Canvas(s.width(), s.height(), streamWord(qRed(c), qGreen(c), qBlue(c))).toBytes(),
                       proto::PartBlockPixels * 2);
        } else if (step.startsWith("raw:")) {
            u.receive(step.mid(4).toLatin1() + '\r');
        } else {
            u.receive(framed(step.toLatin1()));
        }
    }
    // Taking the output also empties it, so the next call to run() returns only newer replies.
    return u.takeOutput();
}

QString lines(const QByteArray& out) {
    return QString::fromLatin1(out);
}

// The fault rows: one list, so that the check that every fault has one reads the same rows as the test,
// whatever ran before it.
struct FaultRow {
    const char* name;
    VirtualUnit::Fault fault;
    int param;
    ScreenMode mode;
    QStringList script;
    QString answer;
    int recorded; // command lines the unit saw
};

QList<FaultRow> faultRows() {
    using F = VirtualUnit::Fault;
    using M = ScreenMode;
    return {
        {"refuse block 5",
         F::RefuseBlock,
         5,
         M::PhotoFrame,
         {"D1", "<photo>", "DN", "E"},
         "(OK\r\n){5}X\r\n(OK\r\n){1795}0,1,0,0,1\r\n",
         3},
        {"refuse every block",
         F::RefuseBlock,
         0,
         M::PhotoFrame,
         {"W0B", "<part:11:FFFFFF>", "PR0B"},
         "W0B.*\r\n\\?\r\n(X\r\n){8}PR0B .* EMPTY\r\n",
         2},
        {"drop block 3 reply",
         F::DropBlockReply,
         3,
         M::PhotoFrame,
         {"D1", "<photo>", "DN", "E"},
         "(OK\r\n){1800}1,1,0,0,2\r\n",
         3},
        {"X at slot 10", F::HistoryX, 10, M::DataTransfer, {"N00A", "N00B"}, "X\r\n2023,12,31,11,.*\r\n", 2},
        {"E at slot 800", F::HistoryE, 800, M::DataTransfer, {"N320"}, "E\r\n", 1},
        {"S at slot 1200", F::HistoryS, 1200, M::DataTransfer, {"N4B0"}, "S\r\n", 1},
        {"daily record out of order",
         F::HistoryOutOfOrder,
         800,
         M::DataTransfer,
         {"N31F", "N320"},
         "2023,1,25,.*\r\n2023,1,24,.*\r\n",
         2},
        {"busy twice", F::Busy, 2, M::PhotoFrame, {"A0", "A1", "A0"}, "W\r\nW\r\nP\r\n", 3},
        {"stall after one", F::Stall, 1, M::PhotoFrame, {"A0", "A0", "E"}, "P\r\n", 3},
        {"stall at once", F::Stall, 0, M::PhotoFrame, {"A0", "X"}, "", 2},
        {"cable pulled at once", F::PullCable, 0, M::PhotoFrame, {"A0"}, "", 0},
        {"cable pulled after two",
         F::PullCable,
         2,
         M::PhotoFrame,
         {"A0", "E", "A0", "A0"},
         "P\r\n0,1,0,0,1\r\n",
         3},
        {"long reply", F::LongReply, 1, M::PhotoFrame, {"A0", "A0", "A0"}, "P\r\nP#{1199}\r\nP\r\n", 3},
        {"NUL in reply", F::NulInReply, 0, M::PhotoFrame, {"A0", "A0"}, "P\\x{0}GARBAGE\r\nP\r\n", 2},
        {"DN ignored",
         F::IgnoreDn,
         0,
         M::PhotoFrame,
         {"D3", "<photo>", "DN", "E"},
         "(OK\r\n){1801}0,1,0,0,1\r\n",
         3},
        {"wrong identity", F::WrongIdentity, 0, M::PhotoFrame, {"A0"}, "P\r\n", 1}};
}

} // namespace

class TestVirtualUnit : public QObject {
    Q_OBJECT

    std::unique_ptr<VirtualUnit> unit;

private Q_SLOTS:
    // QtTest calls this before every test function and every data row, so no row sees the mode,
    // faults or pictures of another. The fixed last day makes the history dates predictable, and
    // the picture in slot 2 is why an untouched unit answers "E" with 0,1,0,0,1.
    void init() {
        unit = std::make_unique<VirtualUnit>();
        unit->setHistoryLastDay(QDate(2024, 1, 31));
        QImage photo(proto::PhotoWidth, proto::PhotoHeight, QImage::Format_RGB32);
        photo.fill(qRgb(0, 0, 255));
        unit->setSlotPhoto(2, photo);
    }

    void commands_data() {
        QTest::addColumn<ScreenMode>("mode");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("answer"); // a pattern for the whole output

        using M = ScreenMode;
        // The answer is a regular expression, so a literal question mark from the unit has to be
        // written as \\? in the rows.
        const auto row = [](const char* name, M mode, QStringList script, const char* answer) {
            QTest::newRow(name) << mode << script << QString::fromLatin1(answer);
        };
        row("A0 photo frame", M::PhotoFrame, {"A0"}, "P\r\n");
        row("A1 data transfer", M::DataTransfer, {"A1"}, "D\r\n");
        row("A0 neither", M::Neither, {"A0"}, "X\r\n");
        row("A1 busy", M::Busy, {"A1"}, "W\r\n");
        row("A0 error", M::Error, {"A0"}, "E\r\n");
        row("A0 demo", M::Demo, {"A0"}, "S\r\n");
        row("E photo frame", M::PhotoFrame, {"E"}, "0,1,0,0,1\r\n");
        row("E data transfer", M::DataTransfer, {"E"}, "0,1,0,0,1\r\n");
        row("E refused on neither", M::Neither, {"E"}, "X\r\n");
        row("E refused in demo", M::Demo, {"E"}, "X\r\n");
        // The number after V is not the slot number: V1 shows slot 2, while H2 below deletes slot
        // 2.
        row("V1 shows slot 2", M::PhotoFrame, {"V1"}, "SHOW 2\r\n\\?\r\n");
        row("V9 shows none", M::PhotoFrame, {"V9"}, "SHOW NONE\r\n\\?\r\n");
        row("V0 refused off photo frame", M::DataTransfer, {"V0"}, "X\r\n\\?\r\n");
        // The E that follows proves the deletion: both the flag of slot 2 and the count at the end
        // drop to 0.
        row("H2 deletes", M::PhotoFrame, {"H2", "E"}, "DELETE 2\r\nDONE\r\n\\?\r\n0,0,0,0,0\r\n");
        row("H1 refused off photo frame", M::Neither, {"H1"}, "X\r\n\\?\r\n");
        row("D1 accepted", M::PhotoFrame, {"D1"}, "OK\r\n");
        row("D1 wrong screen", M::DataTransfer, {"D1"}, "N[^\r\n]*\r\n");
        // Four commands but one reply. DN, DM and K are silent when there is nothing for them to
        // do, and the OK belongs to X.
        row("DN DM K X idle", M::PhotoFrame, {"DN", "DM", "K", "X"}, "OK\r\n");
        row("N000 leading slot invalid", M::DataTransfer, {"N000"}, "INVALID\r\n");
        // History slots are numbered in hexadecimal through all three record kinds: 2FF is 767,
        // the newest hour, 492 is 1170, the newest day, and 50A is 1290, the newest month and the
        // last valid slot.
        row("N2FF newest hour", M::DataTransfer, {"N2FF"}, "2024,1,31,23(,[0-9.]+){7}\r\n");
        row("N492 newest day", M::DataTransfer, {"N492"}, "2024,1,31(,[0-9.]+){7}\r\n");
        row("N50A newest month", M::DataTransfer, {"N50A"}, "2024,1(,[0-9.]+){7}\r\n");
        row("N50B out of range", M::DataTransfer, {"N50B"}, "X\r\n");
        row("N00a lower-case hex", M::DataTransfer, {"N00a"}, "X\r\n");
        row("N100 off data transfer", M::PhotoFrame, {"N100"}, "X\r\n");
        row("N100 error state", M::Error, {"N100"}, "E\r\n");
        row("N100 demo mode", M::Demo, {"N100"}, "S\r\n");
        row("no preamble refused", M::PhotoFrame, {"raw:A0"}, "X\r\n");
        row("empty lines ignored", M::PhotoFrame, {"", "raw:"}, "");
        row("unknown command", M::PhotoFrame, {"QQ"}, "X\r\n");
        // The class [\\s\\S] is used because a dot would not match a line feed, which may occur in
        // picture bytes.
        row("Q sends a piece", M::PhotoFrame, {"Q"}, "[\\s\\S]{62}");
        row("line", M::Neither, {"TL00000000A00007E00"}, "OK\r\n");
        row("rectangle", M::Neither, {"TR000000009009F80001"}, "OK\r\n");
        row("ellipse", M::Neither, {"TE06406400A005001F3"}, "OK\r\n");
        row("line too short", M::Neither, {"TL000"}, "X\r\n");
        row("text raw and framed", M::Neither, {"raw:TS010020FFFF001FABC", "TS0000000000FFFFX"},
            "OK\r\nOK\r\n");
        // Thirteen commands and thirteen replies. Those that carry data after their fixed fields
        // go raw, the others framed.
        row("placements", M::Neither,
            {"PP0B0100A0", "raw:GA0100200212", "raw:GI01002008", "GN0100200D1", "GL010020031",
             "raw:TX010020112.5 KW", "raw:GB0100200027", "raw:AR", "PH", "PF", "PL04", "PG02", "C"},
            "(OK\r\n){13}");
        // Each command is well formed and fails on its value alone, one past a limit or more: PG02
        // is accepted above, PG03 is not.
        row("placement out of range", M::Neither, {"PP13000000", "PG03", "raw:GA0000000300"}, "(X\r\n){3}");
        row("W0B announces 18x30", M::PhotoFrame, {"W0B"}, "W0B [A-Z ]+ 18x30 1080 BYTES\r\n\\?\r\n");
        row("W21 no such part", M::PhotoFrame, {"W21"}, "X\r\n");
        row("IW announces", M::PhotoFrame, {"IW"}, "IW [A-Z ]+ 320x200 128000 BYTES\r\n\\?\r\n");
        row("MW announces", M::DataTransfer, {"MW"}, "MW [A-Z ]+ 320x200 128000 BYTES\r\n\\?\r\n");
        row("L1000 announces", M::PhotoFrame, {"L1000"}, "FONT 1000 BYTES\r\n\\?\r\n");
        row("PR0B empty part", M::PhotoFrame, {"PR0B"}, "PR0B [A-Z ]+ 18x30 EMPTY\r\n");
        // Part 32 has 320 x 40 pixels of two bytes, 25600 bytes, which is 200 blocks of 128. Each
        // is answered, and PR20 then reports the part as written.
        row("PR20 written part", M::PhotoFrame, {"W20", "<part:32:FF0000>", "PR20"},
            "W20 .*\r\n\\?\r\n(OK\r\n){200}PR20 [A-Z0-9 ]+ 320x40 25600 BYTES SUM [0-9A-F]{4}\r\n");
        row("memory tests", M::PhotoFrame, {"S", "F"},
            "([A-Z0-9 ()x-]+\r\n)+\\?\r\n([A-Z0-9 ()-]+\r\n)+\\?\r\n");
        row("test switches", M::PhotoFrame, {"TG", "TH"}, "EXT GEN TEST ON\r\nEXT GEN TEST OFF\r\n");
        row("suppression", M::Neither, {"TC0", "TC3"},
            "VOLTAGE[^\r]+\r\n[^\r]+\r\n\\?\r\nTEMPERATURE[^\r]+\r\n[^\r]+\r\n\\?\r\n");
        row("tables and version", M::PhotoFrame, {"J", "N", "U", "Z", "XA"},
            "(([^?\r\n][^\r\n]*\r\n)+\\?\r\n){5}");
        // As B3 and R05 are silent, the A0 at the end shows their effect: the unit was set to
        // photo frame, yet answers E instead of P.
        row("B and R answer nothing", M::PhotoFrame, {"B3", "R05", "A0"}, "E\r\n");
        row("XB dumps 8192 bytes", M::PhotoFrame, {"XB"}, "[\\s\\S]{8192}");
    }

    void commands() {
        QFETCH(ScreenMode, mode);
        QFETCH(QStringList, script);
        QFETCH(QString, answer);
        unit->setMode(mode);
        const QString out = lines(run(*unit, script));
        // The pattern must cover the whole output. The group keeps an alternation inside the
        // anchors, and \\z, unlike $, does not accept a further line feed at the end.
        QVERIFY2(QRegularExpression("\\A(?:" + answer + ")\\z").match(out).hasMatch(),
                 qPrintable(out.left(300)));
        // Counts just the steps sent with the preamble. The raw ones are left out, so the unit may
        // have recorded more lines than this, but not fewer.
        int framedSteps = 0;
        for (const QString& s : script)
            framedSteps += !s.startsWith('<') && !s.startsWith("raw:") && !s.isEmpty();
        QVERIFY(unit->receivedLines().size() >= framedSteps);
    }

    // A photo goes in as 1800 acknowledged blocks, is stored by "DN", shown by "V", and comes back by "Q".
    void photoAndCaptureRoundTrip() {
        const QByteArray photo = photoBytes();
        // One OK for the D3 line and one for each of the 1800 blocks.
        QCOMPARE(run(*unit, {"D3", "<photo>"}), QByteArray("OK\r\n").repeated(1801));
        QVERIFY(!unit->slotOccupied(3)); // not before "DN"
        // DN itself answers nothing, so the output starts with the reply to E. Slots 2 and 3 are
        // now occupied, which makes the count 2.
        QCOMPARE(run(*unit, {"DN", "E", "V2"}), QByteArray("0,1,1,0,2\r\nSHOW 3\r\n?\r\n"));
        QCOMPARE(unit->slotPhoto(3), photo);
        QCOMPARE(unit->slotPhotoImage(3).pixel(0, 0), qRgb(255, 0, 0));

        const QByteArray screen = unit->screenBytes();
        // The photo is centred vertically: (480 - 360) / 2 gives row 60. With 1280 bytes to a row
        // it starts at byte 76800 of the screen.
        const int top = (proto::ScreenHeight - proto::PhotoHeight) / 2;
        QCOMPARE(screen.mid(top * 1280, kPhotoBytes), photo);
        QCOMPARE(unit->screenImage().pixel(0, top), qRgb(255, 0, 0));

        // Q brings the first piece, and each K acknowledges one and asks for the next.
        QByteArray received = run(*unit, {"Q"});
        int pieces = 1;
        // The screen has 614400 bytes: 9909 pieces of 62 make 614358, and the last piece has the
        // remaining 42. A short piece is accepted only where it completes the screen, and an empty
        // one fails the check, so the loop cannot run forever.
        while (received.size() < proto::ScreenBytes) {
            const QByteArray piece = run(*unit, {"K"});
            QVERIFY2(piece.size() == 62 || (piece.size() == 42 && received.size() + 42 == proto::ScreenBytes),
                     qPrintable(QString::number(piece.size())));
            received += piece;
            ++pieces;
        }
        QCOMPARE(pieces, 9910);
        QCOMPARE(received, screen);
        QCOMPARE(run(*unit, {"K", "A0"}), QByteArray("P\r\n")); // nothing after the last piece
    }

    void streams_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("acks");
        QTest::addColumn<int>("part"); // -1 font, -2 icon set

        QTest::newRow("font 130: one acknowledged block") << QByteArray("L130") << 130 << 1 << -1;
        QTest::newRow("font 128: one short block") << QByteArray("L128") << 128 << 0 << -1;
        QTest::newRow("font 132: 130 then 2") << QByteArray("L132") << 132 << 1 << -1;
        QTest::newRow("font 0: nothing follows") << QByteArray("L0") << 0 << 0 << -1;
        // After the first 130 bytes 999870 are left, that is 7811 full blocks and 62 bytes. With
        // the first block this makes 7812 replies, none for the rest.
        QTest::newRow("font 1000000") << QByteArray("L1000000") << 1000000 << 7812 << -1;
        QTest::newRow("part 11: 8 blocks and 56 bytes") << QByteArray("W0B") << 1080 << 8 << 11;
        QTest::newRow("part 0: full screen") << QByteArray("W00") << 614400 << 4800 << 0;
        QTest::newRow("icon sets") << QByteArray("IW") << 128000 << 1000 << -2;
    }

    // The stream is exactly the announced bytes, cut as the program cuts it: 128-byte blocks (130 first for
    // the font), each full block answered, the short last one not.
    void streams() {
        QFETCH(QByteArray, command);
        QFETCH(int, bytes);
        QFETCH(int, acks);
        QFETCH(int, part);
        // i * 7 alone repeats every 256 bytes, so two swapped pairs of blocks would look the same.
        // Adding i / 256 makes each such stretch differ from the next.
        QByteArray data(bytes, '\0');
        for (int i = 0; i < bytes; ++i)
            data[i] = char(i * 7 + i / 256);
        QVERIFY(run(*unit, {QString::fromLatin1(command)}).endsWith("?\r\n"));
        // Only the first font block is longer; after it the loop falls back to 128. For a length
        // of 0 nothing is sent, and the font must still count as written.
        int pos = 0, block = part == -1 ? proto::FontFirstBlock : 128;
        while (pos < bytes) {
            unit->receive(data.mid(pos, block));
            pos += block;
            block = 128;
        }
        QCOMPARE(unit->takeOutput(), QByteArray("OK\r\n").repeated(acks));
        if (part == -1) {
            QVERIFY(unit->fontWritten());
            QCOMPARE(unit->font(), data);
        } else {
            QCOMPARE(part == -2 ? unit->iconSet(0) : unit->flashPart(part), data);
        }
        // A unit still waiting for stream bytes would swallow this line. The P also relies on
        // photo frame being the mode of a new unit, as no mode is set here.
        QCOMPARE(run(*unit, {"A0"}), QByteArray("P\r\n")); // back to reading command lines
    }

    // A stopped stream: after a pause longer than the time-out the unit says so, stores nothing and reads
    // command lines again.
    void pauseAbandonsStream() {
        // Long enough that no pause between two of the ten blocks reaches it even on a loaded machine; the
        // test waits only until the deadline the unit names.
        unit->setStreamTimeoutMs(2000);
        QCOMPARE(run(*unit, {"D1"}), QByteArray("OK\r\n"));
        sendBlocks(*unit, photoBytes().left(10 * 256), 256);
        const auto deadline = unit->nextDeadline();
        QVERIFY(deadline.has_value());
        // The unit is asked for its own deadline, so the test need not know how it is computed.
        // The time-out is acted on in tick(), which has to come after the wait.
        std::this_thread::sleep_until(*deadline);
        unit->tick();
        QCOMPARE(unit->takeOutput(), QByteArray("OK\r\n").repeated(10) + "XTIMEOUT\r\n");
        QVERIFY(!unit->nextDeadline());
        // DN has no finished picture to store, so slot 1 stays empty and only E and A0 answer.
        QCOMPARE(run(*unit, {"DN", "E", "A0"}), QByteArray("0,1,0,0,1\r\nP\r\n"));
    }

    // The close sequence: a command line in place of the next block ends the stream; nothing is stored.
    void commandLineInsteadOfBlock() {
        QCOMPARE(run(*unit, {"D1"}), QByteArray("OK\r\n"));
        sendBlocks(*unit, photoBytes().left(5 * 256), 256);
        // Five replies are for the blocks and the sixth is for X. DN and K add none.
        QCOMPARE(run(*unit, {"X", "DN", "K", "E"}), QByteArray("OK\r\n").repeated(6) + "0,1,0,0,1\r\n");
        // The first recorded line is D1. Nothing from the five blocks may turn up among the lines
        // after it.
        QCOMPARE(unit->receivedLines().mid(1), QList<QByteArray>({"X", "DN", "K", "E"}));
        // A block that only starts like the preamble is picture data.
        QCOMPARE(run(*unit, {"D1"}), QByteArray("OK\r\n"));
        // The single OK is the reply to a block. Had the bytes been taken for a command line, they
        // would not have been acknowledged as picture data.
        QByteArray block(256, 'K');
        unit->receive(block);
        QCOMPARE(unit->takeOutput(), QByteArray("OK\r\n"));
    }

    void drawing_data() {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QRgb>("colour");

        const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
        // The fields are x1, y1, x2, y2 with three digits each, then colour, raster operation and
        // fill: 000 000 009 009 F800 0 1 fills the square from 0 to 9 in red. The next row differs
        // in the last digit only.
        QTest::newRow("filled rectangle red")
            << QStringList{"C", "TR000000009009F80001"} << QPoint(5, 5) << qRgb(255, 0, 0);
        QTest::newRow("framed rectangle hollow")
            << QStringList{"C", "TR000000009009F80000"} << QPoint(5, 5) << black;
        QTest::newRow("line green") << QStringList{"C", "TL00000000A00007E00"} << QPoint(5, 0)
                                    << qRgb(0, 255, 0);
        // Centre 064,064 is (100,100), and the radii 00A and 005 are 10 and 5, so (110,100) is the
        // rightmost point of the outline.
        QTest::newRow("ellipse edge blue")
            << QStringList{"C", "TE06406400A005001F0"} << QPoint(110, 100) << qRgb(0, 0, 255);
        QTest::newRow("ellipse centre empty")
            << QStringList{"C", "TE06406400A005001F0"} << QPoint(100, 100) << black;
        QTest::newRow("XOR twice restores")
            << QStringList{"C", "TR000000009009FFFF31", "TR000000009009FFFF31"} << QPoint(3, 3) << black;
        // Colour 8410 has red 16, green 32 and blue 16. Widened to eight bits by repeating the top
        // bits, they become 132, 130 and 132. The final digits 2 and 1 are OR and filled.
        QTest::newRow("OR on black") << QStringList{"C", "TR0000000090098410"
                                                         "21"}
                                     << QPoint(3, 3) << qRgb(132, 130, 132);
        QTest::newRow("AND on black stays black")
            << QStringList{"C", "TR000000009009FFFF11"} << QPoint(3, 3) << black;
        // Position 010,020 is (16,32), with FFFF as text colour and 001F as background. The corner
        // of the cell shows the background, while the point used in the next row lies on the
        // letter.
        QTest::newRow("text background")
            << QStringList{"C", "raw:TS010020FFFF001FI"} << QPoint(16, 32) << qRgb(0, 0, 255);
        QTest::newRow("text glyph") << QStringList{"C", "raw:TS010020FFFF001FI"} << QPoint(18, 33) << white;
        // The arrow picture has to be stored first. Placed at 064,0C8, it shows its green at
        // (100,200).
        QTest::newRow("stored arrow placed") << QStringList{"C", "W03", "<part:3:00FF00>", "raw:GA0640C8010"}
                                             << QPoint(100, 200) << qRgb(0, 255, 0);
        // Part 3 has not been written in this row, so the unit draws a frame in its place.
        QTest::newRow("placeholder frame")
            << QStringList{"C", "PP030640C8"} << QPoint(100, 200) << qRgb(255, 203, 0);
        QTest::newRow("clear") << QStringList{"TR000000009009FFFF01", "C"} << QPoint(3, 3) << black;
    }

    void drawing() {
        QFETCH(QStringList, script);
        QFETCH(QPoint, at);
        QFETCH(QRgb, colour);
        unit->setMode(ScreenMode::Neither);
        run(*unit, script);
        // QColor ignores the alpha of a QRgb, so only red, green and blue are compared.
        QCOMPARE(QColor(unit->screenImage().pixel(at)), QColor(colour));
    }

    void faults_data() {
        QTest::addColumn<VirtualUnit::Fault>("fault");
        QTest::addColumn<int>("param");
        QTest::addColumn<ScreenMode>("mode");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("recorded"); // command lines the unit saw
        for (const FaultRow& r : faultRows())
            QTest::newRow(r.name) << r.fault << r.param << r.mode << r.script << r.answer << r.recorded;
    }

    void faults() {
        QFETCH(VirtualUnit::Fault, fault);
        QFETCH(int, param);
        QFETCH(ScreenMode, mode);
        QFETCH(QStringList, script);
        QFETCH(QString, answer);
        QFETCH(int, recorded);
        unit->setMode(mode);
        unit->injectFault(fault, param);
        QVERIFY(unit->hasFault(fault));
        const QString out = lines(run(*unit, script));
        QVERIFY2(QRegularExpression("\\A(?:" + answer + ")\\z").match(out).hasMatch(),
                 qPrintable(out.left(300)));
        QCOMPARE(unit->receivedLines().size(), recorded);
        QCOMPARE(unit->cablePulled(), fault == VirtualUnit::Fault::PullCable);
        const uint32_t expected = ExpectedVendorId << 16 | ExpectedProductId;
        QCOMPARE(unit->deviceId() == expected, fault != VirtualUnit::Fault::WrongIdentity);

        unit->clearFaults();
        QCOMPARE(run(*unit, {"A0"}), QByteArray(1, screenModeLetter(mode)) + "\r\n");
        QCOMPARE(unit->deviceId(), expected);
    }

    void everyFaultHasARow() {
        const QList<FaultRow> rows = faultRows();
        for (VirtualUnit::Fault f : allUnitFaults()) {
            QVERIFY2(std::any_of(rows.begin(), rows.end(), [f](const FaultRow& r) { return r.fault == f; }),
                     qPrintable(unitFaultName(f)));
            QVERIFY(unitFaultFromName(unitFaultName(f)) == f);
        }
    }

    void identity() {
        unit->setIdentity(0x1234, 0x5678);
        QCOMPARE(unit->deviceId(), 0x12345678u);
    }
};

QTEST_GUILESS_MAIN(TestVirtualUnit)
#include "tst_virtualunit.moc"
