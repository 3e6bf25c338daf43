// The verb table against its readers: --help and the usage errors are made from each row's synopsis, and the
// build writes the manual page's headings and synopsis from the same rows (kestrova-doc-lists).
#include "Backends.h"
#include "Cli.h"
#include "ManualText.h"
#include "SimBackend.h"
#include "SourceFiles.h"
#include "Verbs.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString section(const QString& page, const QString& name) {
    const qsizetype start = page.indexOf(QStringLiteral("\n.SH ") + name + QLatin1Char('\n'));
    if (start < 0) return {};
    const qsizetype end = page.indexOf(QStringLiteral("\n.SH "), start + 1);
    return page.mid(start, end - start);
}

// The manual page as the build writes it: the generator run on the template.
QString generatedPage() {
    QTemporaryDir dir;
    if (!dir.isValid()) return {};
    const QString out = dir.filePath(QStringLiteral("kestrova-cli.1"));
    QProcess lists;
    lists.start(QStringLiteral(KESTROVA_DOC_LISTS),
                {QStringLiteral(KESTROVA_SOURCE_DIR "/packaging/kestrova-cli.1.in"), out});
    if (!lists.waitForFinished(30000) || lists.exitCode() != 0) {
        qWarning("kestrova-doc-lists: %s", lists.readAllStandardError().constData());
        return {};
    }
    QFile made(out);
    return made.open(QIODevice::ReadOnly) ? QString::fromUtf8(made.readAll()) : QString();
}

int run(const QStringList& args, QByteArray* err) {
    QBuffer out, errors;
    out.open(QIODevice::WriteOnly);
    errors.open(QIODevice::WriteOnly);
    const int rc = runCli(args, CliOutput{&out, &errors, false});
    *err = errors.data();
    return rc;
}

} // namespace

class TestVerbTable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        registerLinkBackends();
        registerSimBackend();
    }

    // The converter the checks below rely on.
    void roffOfASynopsis() {
        QCOMPARE(roffSynopsis(QStringLiteral("N FILE")), QStringLiteral("\\fIN\\fR \\fIFILE\\fR"));
        QCOMPARE(roffSynopsis(QStringLiteral("ADIR FILE... [--json] [--encoding cp932|utf-8]")),
                 QStringLiteral("\\fIADIR\\fR \\fIFILE\\fR... [\\fB\\-\\-json\\fR] [\\fB\\-\\-encoding\\fR "
                                "\\fBcp932\\fR|\\fButf\\-8\\fR]"));
    }

    // The manual page is written from its template at build time: under VERBS each verb is headed ".TP" and
    // "@VERB name@", which becomes its name and synopsis as the table has them; no heading is typed by hand.
    void manualPageVerbs() {
        const QString source = sourceFileText(QStringLiteral("packaging/kestrova-cli.1.in"));
        const QString verbs = section(source, "VERBS");
        QVERIFY(!verbs.isEmpty());
        static const QRegularExpression tp(QStringLiteral("\n\\.TP\n([^\n]*)"));
        QStringList typed;
        for (const QRegularExpressionMatch& m : tp.globalMatch(verbs))
            for (const Verb& verb : cliVerbs())
                if (m.captured(1).startsWith(
                        QStringLiteral("\\fB") +
                        QString::fromLatin1(verb.name).replace('-', QLatin1String("\\-")) +
                        QStringLiteral("\\fR")))
                    typed << m.captured(1);
        QVERIFY2(typed.isEmpty(), qPrintable(QStringLiteral("headings typed by hand: ") + typed.join('\n')));

        const QString page = generatedPage();
        QVERIFY(!page.isEmpty());
        const QString made = section(page, "VERBS");
        QStringList missing;
        for (const Verb& verb : cliVerbs()) {
            const QString heading =
                QStringLiteral("\n.TP\n") +
                roffSynopsis(QStringLiteral("%1 %2")
                                 .arg(QLatin1String(verb.name), QLatin1String(verb.synopsis))
                                 .trimmed()) +
                QLatin1Char('\n');
            if (made.count(heading) != 1) missing << heading;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QString())));
        QVERIFY(!page.contains(QStringLiteral("@VERB")));
    }

    // The page's synopsis and the first line of --help are one text.
    void manualPageSynopsis() {
        const QString synopsis = section(generatedPage(), "SYNOPSIS");
        QVERIFY2(synopsis.contains(QLatin1Char('\n') + roffSynopsis(QLatin1String(CliSynopsis)) +
                                   QLatin1Char('\n')),
                 qPrintable(roffSynopsis(QLatin1String(CliSynopsis))));
        QVERIFY(cliUsage().startsWith(QStringLiteral("Usage: %1\n").arg(QLatin1String(CliSynopsis))));
    }

    // The generator refuses a template that names a verb the table lacks, heads a verb twice or leaves one
    // out: the page would lie about the program.
    void templateFaults_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QString all;
        for (const Verb& verb : cliVerbs())
            if (QLatin1String(verb.name) != QLatin1String("send"))
                all += QStringLiteral("@VERB %1@\n").arg(verb.name);
        QTest::newRow("unknown verb") << all + "@VERB send@\n@VERB fly@\n"
                                      << "@VERB fly@: no such verb";
        QTest::newRow("verb twice") << all + "@VERB send@\n@VERB send@\n"
                                    << "@VERB send@: a second heading";
        QTest::newRow("verb left out") << all << "no heading @VERB send@";
        QTest::newRow("unknown placeholder") << "@CLI_SYNOPSYS@"
                                             << "@CLI_SYNOPSYS@: unknown placeholder";
    }
    void templateFaults() {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QString filled, why;
        QVERIFY(!fillManualTemplate(text, &filled, &why));
        QCOMPARE(why, error);
    }

    // --help lists each verb with its synopsis, in the table's order.
    void helpListsTheTable() {
        const QString help = cliUsage();
        qsizetype at = 0;
        for (const Verb& verb : cliVerbs()) {
            const QString line =
                QStringLiteral("\n  %1 %2").arg(QLatin1String(verb.name), QLatin1String(verb.synopsis));
            const qsizetype next = help.indexOf(line, at);
            QVERIFY2(next > at, verb.name);
            QVERIFY(help.indexOf(QLatin1String(verb.summary), next) > next);
            at = next;
        }
    }

    // A wrong number of words, or words the verb itself refuses, is answered with the row's synopsis.
    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("verb");
        QTest::newRow("status with a word") << QStringList{"status", "now"} << "status";
        QTest::newRow("show without a slot") << QStringList{"show"} << "show";
        QTest::newRow("write-part with one word") << QStringList{"write-part", "3"} << "write-part";
        QTest::newRow("photo without a file") << QStringList{"photo", "1"} << "photo";
        QTest::newRow("photo with an unknown option")
            << QStringList{"photo", "1", "f.jpg", "--fram", "0,0"} << "photo";
        QTest::newRow("photo in slot 5") << QStringList{"photo", "5", "f.jpg"} << "photo";
        QTest::newRow("history with two folders") << QStringList{"history", "D", "E"} << "history";
        QTest::newRow("archive without files") << QStringList{"archive", "A"} << "archive";
    }
    void usageErrors() {
        QFETCH(QStringList, args);
        QFETCH(QString, verb);
        QByteArray err;
        QCOMPARE(run(QStringList{"--device", "sim"} + args, &err), int(ExitUsage));
        const QString expected = verbUsage(verb.toLatin1().constData());
        QVERIFY(expected.startsWith(QStringLiteral("usage: kestrova-cli [--device ADDR] ") + verb));
        // The same two lines whether the dispatch or the verb itself found the words wrong.
        QCOMPARE(QString::fromUtf8(err), usageErrorText(expected) + QLatin1Char('\n'));
    }
};

QTEST_GUILESS_MAIN(TestVerbTable)
#include "tst_verbtable.moc"
