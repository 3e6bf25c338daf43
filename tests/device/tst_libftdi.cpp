// The libftdi backend's address and packet handling, and the "auto" fall-through when no unit is there.
// The USB transfers themselves are proven through an emulated chip in scripts/qemu-test.sh.
#include "AutoDriver.h"
#include "Backends.h"
#include "LibftdiDriver.h"

#include <QTest>
#include <vector>

class TestLibftdi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerLinkBackends(); }

    void addresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("serial");
        QTest::newRow("any") << "ftdi:" << true << "";
        QTest::newRow("serial") << "ftdi:A50285BI" << true << "A50285BI";
        QTest::newRow("dots and dashes") << "ftdi:FT-1_2.3" << true << "FT-1_2.3";
        QTest::newRow("blank") << "ftdi:A 1" << false << "";
        QTest::newRow("query") << "ftdi:A1?vid=1" << false << "";
        QTest::newRow("path") << "ftdi:../x" << false << "";
        QTest::newRow("65 characters") << "ftdi:" + QString(65, 'A') << false << "";
        QTest::newRow("no colon") << "ftdi" << false << "";
    }

    // A serial number goes no further than a comparison, but it is also shown in messages: nothing odd in it.
    void addresses() {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QFETCH(QString, serial);
        std::string error;
        const auto parsed = parseFtdiAddress(address.toStdString(), &error);
        QCOMPARE(parsed.has_value(), valid);
        if (valid) {
            QCOMPARE(QString::fromStdString(parsed->serial), serial);
            QVERIFY(!parsed->unclaimedOnly);
        } else {
            QVERIFY(QString::fromStdString(error).contains(address));
        }
        std::string createError;
        const bool created = createDriver(address.toStdString(), &createError) != nullptr;
        QCOMPARE(created, valid);
    }

    void payload_data() {
        QTest::addColumn<int>("packetSize");
        QTest::addColumn<std::vector<int>>("packets"); // lengths of the packets in one transfer
        QTest::newRow("status only") << 64 << std::vector<int>{2};
        QTest::newRow("one short packet") << 64 << std::vector<int>{7};
        QTest::newRow("full then short") << 64 << std::vector<int>{64, 64, 10};
        QTest::newRow("ends on a packet boundary") << 64 << std::vector<int>{64, 64};
        QTest::newRow("high speed") << 512 << std::vector<int>{512, 3};
    }

    // Every packet starts with the chip's two status bytes; the payload is the rest, in order.
    void payload() {
        QFETCH(int, packetSize);
        QFETCH(std::vector<int>, packets);
        std::vector<uint8_t> raw, expected;
        uint8_t next = 0;
        for (int len : packets) {
            raw.push_back(0x01); // modem status
            raw.push_back(0x60); // line status
            for (int i = 2; i < len; ++i) {
                raw.push_back(next);
                expected.push_back(next++);
            }
        }
        std::vector<uint8_t> out(raw.size() + 1, 0xEE);
        const uint32_t n =
            appendFtdiPayload(raw.data(), uint32_t(raw.size()), uint32_t(packetSize), out.data());
        QCOMPARE(n, uint32_t(expected.size()));
        QVERIFY(std::equal(expected.begin(), expected.end(), out.begin()));
        QCOMPARE(out[n], uint8_t(0xEE)); // nothing written past the payload
    }

    // No FTDI device carries this serial number, here or on any machine.
    void missingDevice() {
        std::string error;
        auto driver = createDriver("ftdi:no-such-unit-4711", &error);
        QVERIFY(driver);
        QCOMPARE(driver->open(0), FtStatus(FT_DEVICE_NOT_FOUND));
        QVERIFY2(QString::fromStdString(driver->lastError()).contains("no-such-unit-4711"),
                 driver->lastError().c_str());
        uint8_t b = 0;
        uint32_t got = 0;
        QCOMPARE(driver->read(&b, 1, &got), FtStatus(FT_INVALID_HANDLE));
    }

    void autoTakesNoArgument() {
        std::string error;
        QVERIFY(createDriver("auto", &error));
        QVERIFY(!createDriver("auto:x", &error));
        QVERIFY(QString::fromStdString(error).contains("auto:x"));
    }
};

QTEST_GUILESS_MAIN(TestLibftdi)
#include "tst_libftdi.moc"
