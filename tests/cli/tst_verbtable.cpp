// The verb table against its readers: --help and the usage errors are made from each row's synopsis, and the
// manual page, which must stay a static file, heads each verb with that same synopsis and lists no other
// verb.
#include "Backends.h"
#include "Cli.h"
#include "SimBackend.h"
#include "SourceFiles.h"
#include "Verbs.h"

#include <QBuffer>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

namespace {

// A synopsis as the manual writes it: placeholders (upper-case words) in italics, the words to type in bold,
// brackets, bars, commas and "..." in roman, every hyphen escaped.
QString roff(const QString& synopsis) {
    QString out;
    static const QRegularExpression word(QStringLiteral("[A-Za-z0-9._-]+"));
    qsizetype at = 0;
    for (const QRegularExpressionMatch& m : word.globalMatch(synopsis)) {
        out += synopsis.mid(at, m.capturedStart() - at);
        QString w = m.captured();
        QString dots;
        if (w.endsWith(QLatin1String("..."))) {
            w.chop(3);
            dots = QStringLiteral("...");
        }
        const bool placeholder = w == w.toUpper() && w.contains(QRegularExpression(QStringLiteral("[A-Z]")));
        QString escaped = w;
        escaped.replace('-', QLatin1String("\\-"));
        out += (placeholder ? QLatin1String("\\fI") : QLatin1String("\\fB")) + escaped +
               QLatin1String("\\fR") + dots;
        at = m.capturedEnd();
    }
    return out + synopsis.mid(at);
}

QString section(const QString& page, const QString& name) {
    const qsizetype start = page.indexOf(QStringLiteral("\n.SH ") + name + QLatin1Char('\n'));
    if (start < 0) return {};
    const qsizetype end = page.indexOf(QStringLiteral("\n.SH "), start + 1);
    return page.mid(start, end - start);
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
        QCOMPARE(roff(QStringLiteral("N FILE")), QStringLiteral("\\fIN\\fR \\fIFILE\\fR"));
        QCOMPARE(roff(QStringLiteral("ADIR FILE... [--json] [--encoding cp932|utf-8]")),
                 QStringLiteral("\\fIADIR\\fR \\fIFILE\\fR... [\\fB\\-\\-json\\fR] [\\fB\\-\\-encoding\\fR "
                                "\\fBcp932\\fR|\\fButf\\-8\\fR]"));
    }

    // Under VERBS, each verb is headed ".TP" and its name and synopsis as the table has them; the page has
    // every verb and no other.
    void manualPageVerbs() {
        const QString verbs = section(sourceFileText(QStringLiteral("packaging/kestrova-cli.1")), "VERBS");
        QVERIFY(!verbs.isEmpty());
        QMap<QString, QString> heads; // name -> the heading line
        static const QRegularExpression tp(QStringLiteral("\n\\.TP\n([^\n]*)"));
        for (const QRegularExpressionMatch& m : tp.globalMatch(verbs)) {
            const QString line = m.captured(1);
            const QString name = QRegularExpression(QStringLiteral("^\\\\fB([^\\\\]*(\\\\-[^\\\\]*)*)\\\\fR"))
                                     .match(line)
                                     .captured(1)
                                     .replace(QLatin1String("\\-"), QLatin1String("-"));
            QVERIFY2(!name.isEmpty(), qPrintable(line));
            QVERIFY2(!heads.contains(name), qPrintable(name));
            heads.insert(name, line);
        }
        QStringList missing;
        for (const Verb& verb : cliVerbs()) {
            const QString expected = roff(QStringLiteral("%1 %2")
                                              .arg(QLatin1String(verb.name), QLatin1String(verb.synopsis))
                                              .trimmed());
            const QString name = QLatin1String(verb.name);
            if (heads.value(name) != expected) missing << QStringLiteral(".TP\n") + expected;
            heads.remove(name);
        }
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("\nthe page should have:\n") + missing.join('\n')));
        QVERIFY2(heads.isEmpty(), qPrintable(QStringLiteral("not verbs: ") + heads.keys().join(' ')));
    }

    // The page's synopsis and the first line of --help are one text.
    void manualPageSynopsis() {
        const QString synopsis =
            section(sourceFileText(QStringLiteral("packaging/kestrova-cli.1")), "SYNOPSIS");
        QVERIFY2(synopsis.contains(QLatin1Char('\n') + roff(QLatin1String(CliSynopsis)) + QLatin1Char('\n')),
                 qPrintable(roff(QLatin1String(CliSynopsis))));
        QVERIFY(cliUsage().startsWith(QStringLiteral("Usage: %1\n").arg(QLatin1String(CliSynopsis))));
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
