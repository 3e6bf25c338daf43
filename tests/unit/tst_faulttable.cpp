// The fault table against its readers: kestrova-unit's --help and the panel's fault list are made from it,
// and the manual page, which must stay a static file, describes every fault of it and no other.
#include "SourceFiles.h"
#include "UnitFaults.h"
#include "UnitPanel.h"
#include "VirtualUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

class TestFaultTable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each fault has its own name and label, and its name finds it.
    void rows() {
        QSet<QString> names, labels;
        for (UnitFault f : allUnitFaults()) {
            const QString name = unitFaultName(f), label = unitFaultLabel(f);
            QVERIFY(!name.isEmpty() && !label.isEmpty());
            QVERIFY2(!names.contains(name) && !labels.contains(label), qPrintable(name));
            names << name;
            labels << label;
            QCOMPARE(unitFaultFromName(name), std::optional<UnitFault>(f));
        }
        QCOMPARE(unitFaultNameList().split(QStringLiteral(", ")).size(), qsizetype(allUnitFaults().size()));
    }

    // The manual's --fault entry has one item for each fault (history-x, -e and -s share one), and only
    // those.
    void manualPage() {
        const QString page = sourceFileText(QStringLiteral("packaging/kestrova-unit.1"));
        const qsizetype start = page.indexOf(QStringLiteral("\n.BI \\-\\-fault "));
        QVERIFY(start >= 0);
        const qsizetype open = page.indexOf(QStringLiteral("\n.RS\n"), start);
        const qsizetype close = page.indexOf(QStringLiteral("\n.RE\n"), open);
        QVERIFY(open > start && close > open);
        const QString block = page.mid(open, close - open);
        QStringList described;
        static const QRegularExpression item(QStringLiteral("\n\\.TP\n\\.BR? ([^\n]*)"));
        for (const QRegularExpressionMatch& m : item.globalMatch(block))
            for (QString name : m.captured(1).split(QStringLiteral(" \", \" "))) {
                name.replace(QLatin1String("\\-"), QLatin1String("-"));
                described << name.trimmed();
            }
        QStringList names;
        for (UnitFault f : allUnitFaults())
            names << unitFaultName(f);
        std::sort(described.begin(), described.end());
        std::sort(names.begin(), names.end());
        QCOMPARE(described, names);
    }

    // kestrova-unit --help names every fault, in the table's order.
    void help() {
        QProcess unit;
        unit.start(QCoreApplication::applicationDirPath() + "/../unit/kestrova-unit", {"--help"});
        QVERIFY(unit.waitForFinished(10000));
        QCOMPARE(unit.exitCode(), 0);
        // The help is wrapped to the terminal's width: words, not lines.
        const QString text = QString::fromUtf8(unit.readAllStandardOutput()).simplified();
        QVERIFY2(
            text.contains(
                QStringLiteral("Inject a fault, NAME[=PARAM] (repeatable): %1.").arg(unitFaultNameList())),
            qPrintable(text));
    }

    // The panel offers every fault, in the table's order, by its label.
    void panelList() {
        VirtualUnit unit;
        UnitPanel panel(&unit);
        const auto* list = panel.findChild<QComboBox*>(QStringLiteral("cmbFault"));
        QVERIFY(list);
        QCOMPARE(list->count(), int(allUnitFaults().size()));
        for (int i = 0; i < list->count(); ++i) {
            QCOMPARE(list->itemText(i), unitFaultLabel(allUnitFaults()[size_t(i)]));
            QCOMPARE(list->itemData(i).toInt(), int(allUnitFaults()[size_t(i)]));
        }
    }
};

QTEST_MAIN(TestFaultTable)
#include "tst_faulttable.moc"
