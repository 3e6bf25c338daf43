// The history job over the scripted driver: a responder answers the record requests from a generated
// table, with one fault per row of the fault table.
#include "Cp932.h"
#include "Flags.h"
#include "FtdiUSB.h"
#include "HistoryTransfer.h"
#include "LinkSettings.h"
#include "ScriptedDriver.h"
#include "SharedFlags.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

enum class Fault {
    None,
    AllInvalid,        ///< every slot answers INVALID
    Reply,             ///< the slot is answered with the row's reply line instead of its record
    NoReply,           ///< the slot is not answered (time-out)
    Stop,              ///< the stop button is down from the slot's record on
    StopAfterComplete, ///< the stop button goes down once every record is read
    Repeat,     ///< the slot repeats an earlier record: hourly the hour 0 of its date, else the one before
    Close,      ///< the window closes while the slot's reply is half received
    OnlyOne,    ///< every slot INVALID but this one
    FolderGone, ///< the folder is removed while the slot is requested
    WriteFails, ///< the request for the slot cannot be written (USB failure)
};

constexpr int kHourlyEmpty = 48; // the unit's oldest slots hold nothing yet
constexpr int kDailyEmpty = 3;

int kindOf(int slot) {
    return slot < 768 ? 0 : slot < 1171 ? 1 : 2;
}

// Plausible records: hourly 11 fields, daily 10, monthly 9, oldest first.
QByteArray record(int slot) {
    const auto values = [slot](int n) {
        QByteArray v;
        for (int k = 0; k < n; ++k)
            v += "," + QByteArray::number((slot * 7 + k * 13) % 100 / 10.0, 'f', 2);
        return v;
    };
    if (slot < 768) {
        if (slot < kHourlyEmpty) return "INVALID";
        const QDate d = QDate(2024, 1, 1).addDays(slot / 24);
        return QString::asprintf("%d,%d,%d,%d", d.year(), d.month(), d.day(), slot % 24).toLatin1() +
               values(7);
    }
    if (slot < 1171) {
        if (slot < 768 + kDailyEmpty) return "INVALID";
        const QDate d = QDate(2023, 1, 1).addDays(slot - 768);
        return QString::asprintf("%d,%d,%d", d.year(), d.month(), d.day()).toLatin1() + values(7);
    }
    const int n = slot - 1171;
    return QString::asprintf("%d,%d", 2014 + n / 12, n % 12 + 1).toLatin1() + values(7);
}

QByteArray request(int slot) {
    return QString::asprintf("N%03X", slot).toLatin1();
}

// The unit's side: answers what the job sends and keeps what it answered.
struct Responder {
    Fault fault = Fault::None;
    int slot = -1;
    QByteArray reply;
    QString folder;
    QList<QByteArray> commands;
    QList<QByteArray> answered[3]; ///< complete data lines sent, per kind
    int lastSlot = -1;
    bool stopDown = false;

    void onWrite(ScriptedDriver& drv, const QByteArray& bytes) {
        QByteArray cmd = bytes;
        if (cmd.startsWith(CommandPreamble)) cmd.remove(0, CommandPreambleLength);
        if (cmd.endsWith('\r')) cmd.chop(1);
        commands.append(cmd);
        if (cmd == "X") {
            drv.feed("OK\r\n");
            return;
        }
        if (cmd.size() != 4 || cmd[0] != 'N') return;
        const int i = cmd.mid(1).toInt(nullptr, 16);
        lastSlot = i;
        if (fault == Fault::WriteFails && i == slot - 1) drv.failWrite = true;
        QByteArray line = record(i);
        if (fault == Fault::AllInvalid || (fault == Fault::OnlyOne && i != slot)) line = "INVALID";
        if (i == slot) {
            switch (fault) {
            case Fault::Reply:
                line = reply;
                break;
            case Fault::NoReply:
                return;
            case Fault::Stop:
                stopDown = true;
                break;
            case Fault::Repeat:
                line = record(i < 768 ? i - i % 24 : i - 1);
                break;
            case Fault::Close:
                drv.feed(line.left(8)); // cut short: no CR arrives
                stopDown = true;
                ClosingFlag = 1;
                return;
            case Fault::FolderGone:
                QDir(folder).removeRecursively();
                break;
            default:
                break;
            }
        }
        if (line != "INVALID" && (line.size() > 1 || fault != Fault::Reply || i != slot))
            answered[kindOf(i)].append(line);
        drv.feed(line + "\r\n");
    }
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const char* const kSuffix[3] = {"日間", "月間", "年間"};

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestHistoryTransfer : public QObject {
    Q_OBJECT

    ScriptedDriver* drv = nullptr;
    std::unique_ptr<TFtdiUSB> usb;
    Responder unit;
    QTemporaryDir* dir = nullptr;
    QString folder;
    QStringList progress, captions;
    QList<int> percents;
    int offlineCalls = 0, todayCalls = 0;

    HistoryCallbacks callbacks() {
        HistoryCallbacks cb;
        cb.today = [this] { return ++todayCalls == 1 ? QDate(2024, 1, 31) : QDate(2024, 2, 1); };
        cb.progress = [this](int percent, const QString& text) {
            progress.append(text);
            percents.append(percent);
        };
        cb.stopPressed = [this] {
            return unit.stopDown || (unit.fault == Fault::StopAfterComplete && HistoryComplete == 1);
        };
        cb.setOffline = [this] { ++offlineCalls; };
        cb.complete = [this](const QString& caption) { captions.append(caption); };
        return cb;
    }

    QString path(int kind) const {
        return QDir(folder).filePath(QString("20240131") + kSuffix[kind] + ".csv");
    }

    // The file holds the CP932 header lines and exactly the data lines the unit sent, each ended by CR LF.
    void verifyFile(int kind, int dataLines) {
        const QByteArray bytes = readAll(path(kind));
        QByteArray expected;
        for (const QString& header : historyHeaderLines(HistoryKind(kind)))
            expected += *toCp932(header) + "\r\n";
        for (const QByteArray& line : unit.answered[kind])
            expected += line + "\r\n";
        QCOMPARE(bytes, expected);
        QCOMPARE(unit.answered[kind].size(), dataLines);
        QCOMPARE(bytes.count("\r\n"), dataLines + 2);
    }

private Q_SLOTS:
    void init() {
        resetSharedFlags();
        SkipRxPurge = 1; // as the worker thread runs the job
        linkSettings().replyTimeoutMs = 50;
        auto d = std::make_unique<ScriptedDriver>();
        drv = d.get();
        usb = std::make_unique<TFtdiUSB>(std::move(d));
        QCOMPARE(usb->OpenDevice(), 0);
        unit = Responder{};
        dir = new QTemporaryDir;
        QVERIFY(dir->isValid());
        folder = dir->filePath("out");
        QVERIFY(QDir().mkdir(folder));
        unit.folder = folder;
        drv->onWrite = [this](ScriptedDriver& d, const QByteArray& bytes) { unit.onWrite(d, bytes); };
        progress.clear();
        percents.clear();
        captions.clear();
        offlineCalls = todayCalls = 0;
    }

    void cleanup() {
        usb.reset();
        delete dir;
        dir = nullptr;
    }

    void fullTransfer() {
        const HistoryResult r = ReadHistory(*usb, folder, callbacks());

        QVERIFY(!r.failure && !r.WrongMode && !r.UnitInError && !r.UnitInDemo && !r.stopped && !r.fileError);
        QCOMPARE(todayCalls, 1);
        QCOMPARE(r.stamp, QString("20240131"));
        QCOMPARE(r.filesWritten, QStringList({path(0), path(1), path(2)}));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({"20240131年間.csv", "20240131日間.csv", "20240131月間.csv"}));

        // Every slot requested once, in order, three upper-case hex digits.
        QCOMPARE(unit.commands.size(), 1291);
        for (int i = 0; i < 1291; ++i)
            QCOMPARE(unit.commands[i], request(i));
        QVERIFY(unit.commands.contains("N2FF") && unit.commands.contains("N300") &&
                unit.commands.contains("N50A"));

        QCOMPARE(progress,
                 QStringList({"0 ％完了", "10 ％完了", "20 ％完了", "30 ％完了", "40 ％完了", "50 ％完了",
                              "60 ％完了", "70 ％完了", "80 ％完了", "90 ％完了", "100 ％完了"}));
        // The bar's numbers are the texts' numbers.
        QCOMPARE(percents, (QList<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
        QCOMPARE(captions, QStringList{"100 %完了"});
        QCOMPARE(int(HistoryComplete), 1);
        QCOMPARE(offlineCalls, 0);

        const int counts[3] = {720, 400, 120};
        const int columns[3] = {11, 10, 9};
        for (int kind = 0; kind < 3; ++kind) {
            verifyFile(kind, counts[kind]);
            // The file reads as CP932 text, and every line after the title has the kind's columns.
            const QByteArray bytes = readAll(path(kind));
            const QString text = fromCp932(bytes);
            QVERIFY(!text.contains(QChar::ReplacementCharacter));
            QCOMPARE(*toCp932(text), bytes);
            QStringList lines = text.split("\r\n");
            QCOMPARE(lines.takeLast(), QString());
            QCOMPARE(lines.size(), counts[kind] + 2);
            for (int i = 1; i < lines.size(); ++i)
                QCOMPARE(lines[i].split(',').size(), columns[kind]);
        }
    }

    void faults_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("flags");    // the result's set flags, in a fixed order
        QTest::addColumn<QList<int>>("lines"); // data lines per written file; -1: no file
        QTest::addColumn<int>("lastRequest");
        QTest::addColumn<bool>("xSent");
        QTest::addColumn<int>("offline");
        QTest::addColumn<bool>("completed");
        using L = QList<int>;
        const QByteArray none;
        // clang-format off
        QTest::newRow("all INVALID")              << Fault::AllInvalid << -1 << none << "" << L{-1, -1, -1} << 1290 << false << 0 << true;
        QTest::newRow("X at first hourly slot")   << Fault::Reply << 0 << QByteArray("X") << "WrongMode" << L{-1, -1, -1} << 0 << false << 0 << false;
        QTest::newRow("X after hourly data")      << Fault::Reply << 100 << QByteArray("X") << "WrongMode" << L{52, -1, -1} << 100 << false << 0 << false;
        QTest::newRow("X in daily stage")         << Fault::Reply << 800 << QByteArray("X") << "failure" << L{-1, -1, -1} << 800 << false << 2 << false;
        QTest::newRow("X in monthly stage")       << Fault::Reply << 1200 << QByteArray("X") << "failure" << L{-1, -1, -1} << 1200 << false << 2 << false;
        QTest::newRow("E in hourly stage")        << Fault::Reply << 300 << QByteArray("E") << "UnitInError failure" << L{-1, -1, -1} << 300 << false << 2 << false;
        QTest::newRow("S in daily stage")         << Fault::Reply << 1000 << QByteArray("S") << "UnitInDemo failure" << L{-1, -1, -1} << 1000 << false << 2 << false;
        QTest::newRow("W busy")                   << Fault::Reply << 5 << QByteArray("W") << "failure" << L{-1, -1, -1} << 5 << false << 2 << false;
        QTest::newRow("USB write failure")        << Fault::WriteFails << 400 << none << "failure" << L{-1, -1, -1} << 399 << false << 2 << false;
        QTest::newRow("time-out")                 << Fault::NoReply << 700 << none << "failure" << L{-1, -1, -1} << 700 << false << 2 << false;
        QTest::newRow("stop at first slot")       << Fault::Stop << 0 << none << "stopped" << L{-1, -1, -1} << 0 << true << 0 << false;
        QTest::newRow("stop in hourly stage")     << Fault::Stop << 100 << none << "stopped" << L{53, -1, -1} << 100 << true << 0 << false;
        QTest::newRow("stop in daily stage")      << Fault::Stop << 900 << none << "stopped" << L{720, 130, -1} << 900 << true << 0 << false;
        QTest::newRow("stop after last record")   << Fault::StopAfterComplete << -1 << none << "" << L{720, 400, 120} << 1290 << false << 0 << true;
        QTest::newRow("hourly hour 0 repeated")   << Fault::Repeat << 500 << none << "failure order0" << L{-1, -1, -1} << 1290 << false << 1 << true;
        QTest::newRow("daily record repeated")    << Fault::Repeat << 1000 << none << "failure order1" << L{720, -1, -1} << 1290 << false << 1 << true;
        QTest::newRow("monthly record repeated")  << Fault::Repeat << 1200 << none << "failure order2" << L{720, 400, -1} << 1290 << false << 1 << true;
        QTest::newRow("close in hourly stage")    << Fault::Close << 200 << none << "stopped" << L{152, -1, -1} << 200 << true << 0 << false;
        QTest::newRow("close in daily stage")     << Fault::Close << 1000 << none << "stopped" << L{720, 229, -1} << 1000 << true << 0 << false;
        QTest::newRow("one daily record")         << Fault::OnlyOne << 900 << none << "" << L{-1, 1, -1} << 1290 << false << 0 << true;
        QTest::newRow("folder removed")           << Fault::FolderGone << 1290 << none << "fileError" << L{-1, -1, -1} << 1290 << false << 0 << true;
        // clang-format on
    }

    void faults() {
        QFETCH(Fault, fault);
        QFETCH(int, slot);
        QFETCH(QByteArray, reply);
        QFETCH(QString, flags);
        QFETCH(QList<int>, lines);
        QFETCH(int, lastRequest);
        QFETCH(bool, xSent);
        QFETCH(int, offline);
        QFETCH(bool, completed);
        unit.fault = fault;
        unit.slot = slot;
        unit.reply = reply;

        const HistoryResult r = ReadHistory(*usb, folder, callbacks());

        QStringList set;
        if (r.WrongMode) set << "WrongMode";
        if (r.UnitInError) set << "UnitInError";
        if (r.UnitInDemo) set << "UnitInDemo";
        if (r.failure) set << "failure";
        if (r.badOrderKind >= 0) set << QString("order%1").arg(r.badOrderKind);
        if (r.stopped) set << "stopped";
        if (r.fileError) set << "fileError";
        QCOMPARE(set.join(' '), flags);

        QCOMPARE(unit.lastSlot, lastRequest);
        QCOMPARE(unit.commands.last(), xSent ? QByteArray("X") : request(lastRequest));
        QCOMPARE(unit.commands.count("X"), xSent ? 1 : 0);
        QCOMPARE(offlineCalls, offline);
        QCOMPARE(int(HistoryComplete), completed ? 1 : 0);
        QCOMPARE(captions.size(), completed ? 1 : 0);

        QStringList written;
        for (int kind = 0; kind < 3; ++kind) {
            QCOMPARE(QFile::exists(path(kind)), lines[kind] >= 0);
            if (lines[kind] < 0) continue;
            verifyFile(kind, lines[kind]);
            written << path(kind);
        }
        QCOMPARE(r.filesWritten, written);
        if (fault == Fault::FolderGone) {
            for (int kind = 0; kind < 3; ++kind)
                QVERIFY2(r.fileErrorText.contains(QString("20240131") + kSuffix[kind] + ".csv"),
                         qPrintable(r.fileErrorText));
        } else {
            QVERIFY(QDir(folder).entryList(QDir::Files | QDir::Hidden).size() == written.size());
        }
    }
    // Malformed records are counted and named by their request; the files keep them as the unit sent them,
    // and the transfer is still complete. allOrNone (the command line) writes the same files.
    void malformedRecordsCounted_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("allOrNone");
        QTest::addColumn<QString>("reason");
        QTest::newRow("hourly record run on by #")
            << 100 << record(100) + QByteArray(900, '#') << false << "N064: 11項目目が数値ではありません";
        QTest::newRow("daily record cut after a comma")
            << 900 << record(900).left(record(900).lastIndexOf(',') + 1) << true
            << "N384: 10項目目が数値ではありません";
        QTest::newRow("monthly record with a word")
            << 1200 << QByteArray("2016,6,1.00,abc,0.00,0.50,0.00,0.0,0.0") << false
            << "N4B0: 4項目目が数値ではありません: abc";
        QTest::newRow("hourly record missing fields")
            << 300 << record(300).left(record(300).indexOf(",", 12)) << true << "N12C: 項目の数が";
    }
    void malformedRecordsCounted() {
        QFETCH(int, slot);
        QFETCH(QByteArray, reply);
        QFETCH(bool, allOrNone);
        QFETCH(QString, reason);
        unit.fault = Fault::Reply;
        unit.slot = slot;
        unit.reply = reply;
        HistoryCallbacks cb = callbacks();
        cb.allOrNone = allOrNone;
        const HistoryResult r = ReadHistory(*usb, folder, cb);
        QVERIFY(r.complete && !r.failure && !r.fileError);
        QCOMPARE(r.malformedRecords.size(), 1);
        QVERIFY2(r.malformedRecords.first().startsWith(reason), qPrintable(r.malformedRecords.first()));
        for (int kind = 0; kind < 3; ++kind)
            QCOMPARE(r.malformed[kind], kind == kindOf(slot) ? 1 : 0);
        QCOMPARE(r.filesWritten.size(), 3);
        QVERIFY(readAll(path(kindOf(slot))).contains("\r\n" + reply + "\r\n"));
    }

    // The command line's all-or-none: a transfer that did not read every record in order writes nothing.
    void allOrNoneWritesNothingUnlessComplete_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("X after hourly data") << Fault::Reply << 100 << QByteArray("X");
        QTest::newRow("stop in daily stage") << Fault::Stop << 900 << QByteArray();
        QTest::newRow("daily record repeated") << Fault::Repeat << 1000 << QByteArray();
    }
    void allOrNoneWritesNothingUnlessComplete() {
        QFETCH(Fault, fault);
        QFETCH(int, slot);
        QFETCH(QByteArray, reply);
        unit.fault = fault;
        unit.slot = slot;
        unit.reply = reply;
        HistoryCallbacks cb = callbacks();
        cb.allOrNone = true;
        const HistoryResult r = ReadHistory(*usb, folder, cb);
        QVERIFY(!r.complete);
        QVERIFY(r.filesWritten.isEmpty());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
        if (fault == Fault::Repeat)
            QVERIFY2(r.orderProblem.contains("日間単位履歴の") && r.orderProblem.contains("と同じ日付です"),
                     qPrintable(r.orderProblem));
    }

    // What the order check found names the list, the record by its place among the kind's records and the
    // one before it; a record without a readable date is named as such.
    void orderProblemNamesTheRecord_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("what");
        const QByteArray values = ",1.00,0.50,0.00,0.50,0.00,0.0,0.0";
        const QString before = QString::fromLatin1(record(999).left(60));
        QTest::newRow("earlier date")
            << "2023,8,1" + values << QString("前の記録「%1」より前の日付です").arg(before);
        QTest::newRow("same date") << record(999) << QString("前の記録「%1」と同じ日付です").arg(before);
        QTest::newRow("no such day") << "2023,2,30" + values << QString("日付を読み取れません");
    }
    void orderProblemNamesTheRecord() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, what);
        unit.fault = Fault::Reply;
        unit.slot = 1000;
        unit.reply = reply;
        const HistoryResult r = ReadHistory(*usb, folder, callbacks());
        QCOMPARE(r.badOrderKind, int(HistoryDaily));
        // Slot 1000 is the daily list's 230th record (its first three slots are empty).
        QCOMPARE(r.orderProblem, QString("本体から受け取った日間単位履歴の%1件目の記録「%2」は%3")
                                     .arg(1000 - 768 - kDailyEmpty + 1)
                                     .arg(QString::fromLatin1(reply.left(60)), what));
        QCOMPARE(r.records[HistoryDaily].size(), r.lists[HistoryDaily].size());
        QCOMPARE(r.records[HistoryDaily].value(1000 - 768 - kDailyEmpty).line, reply);
    }
};

QTEST_GUILESS_MAIN(TestHistoryTransfer)
#include "tst_historytransfer.moc"
