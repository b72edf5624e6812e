// The General page's inventory view fed with tag reports as the window thread receives them:
// rows, counters, sorting, clearing and the tag log file; and a page closed while reports
// stream in from the simulator.
#include "main_page.h"
#include "page_test_support.h"
#include "tag_table_model.h"
#include "tessu_demo_app.h"

#include <tessu_sim/simulator.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

namespace {

using page_test::shownRows;

using EpcBytes = QList<int>;

// Builds a full-length record. The EPC bytes go at the start, capped at Epc::kMaxBytes, and the
// device number and antenna index go at their fixed offsets; every other byte is 0. The antenna
// index is zero-based, and the view shows it plus one, so index 3 appears as AntNo 4.
TagReport reportOf(const EpcBytes& epc, int antennaIndex, int deviceNumber = 1) {
    std::array<unsigned char, TagReport::kRecordBytes> record{};
    for (int i = 0; i < epc.size() && i < Epc::kMaxBytes; ++i)
        record[static_cast<size_t>(i)] = static_cast<unsigned char>(epc[i]);
    record[TagReport::kDeviceNumberOffset] = static_cast<unsigned char>(deviceNumber);
    record[TagReport::kAntennaIndexOffset] = static_cast<unsigned char>(antennaIndex);
    return TagReport::copy(record.data(), TagReport::kRecordBytes);
}

// A 12-byte EPC that starts with the given byte and is otherwise fixed.
EpcBytes epcStartingWith(int firstByte) {
    return {firstByte, 0x00, 0x10, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
}

} // namespace

class InventoryViewTest : public QObject {
    Q_OBJECT
  private slots:
    // One folder serves every slot and lives until the test object is destroyed.
    void initTestCase() { m_folder = std::make_unique<page_test::TestFolder>(); }
    // Each slot starts with no epc.txt and a fresh page, so log lines, rows and counters never
    // carry over between slots or data rows.
    void init() {
        QFile::remove(QStringLiteral("epc.txt"));
        m_page = std::make_unique<CMainPage>();
    }
    // The page is released before the next init builds a new one; while a page lives it holds
    // epc.txt open.
    void cleanup() { m_page.reset(); }

    // tagCounts is the number of distinct tags and counts the number of reports handled. A
    // repeated EPC adds to its row and takes the latest antenna but keeps its first device: a on
    // index 0 with device 5, then a on index 3 with device 9, gives count 2, AntNo 4, DeviceNo 5.
    void reportsBecomeRowsAndCounts_data() {
        QTest::addColumn<QList<TagReport>>("reports");
        QTest::addColumn<QStringList>("rows"); // "No.|Data|Counts|AntNo|DeviceNo"
        QTest::addColumn<QString>("tagCounts");
        QTest::addColumn<QString>("counts");
        const EpcBytes a = epcStartingWith(0xE2);
        const EpcBytes b = epcStartingWith(0x30);
        const QString aText = QStringLiteral("E2 00 10 01 02 03 04 05 06 07 08 09 ");
        const QString bText = QStringLiteral("30 00 10 01 02 03 04 05 06 07 08 09 ");
        QTest::newRow("first report creates row 1")
            << QList<TagReport>{reportOf(a, 0, 5)} << QStringList{"1|" + aText + "|1|1|5"} << "1"
            << "1";
        QTest::newRow("same EPC on another antenna counts and moves, keeps its device")
            << QList<TagReport>{reportOf(a, 0, 5), reportOf(a, 3, 9)}
            << QStringList{"1|" + aText + "|2|4|5"} << "1"
            << "2";
        // Tag a is read three times, last on index 2 (AntNo 3), and tag b once on index 1 (AntNo
        // 2): two tags, four reads.
        QTest::newRow("two tags, repeats")
            << QList<TagReport>{reportOf(a, 0), reportOf(b, 1), reportOf(a, 1), reportOf(a, 2)}
            << QStringList{"1|" + aText + "|3|3|1", "2|" + bText + "|1|2|1"} << "2"
            << "4";
    }
    void reportsBecomeRowsAndCounts() {
        QFETCH(QList<TagReport>, reports);
        QFETCH(QStringList, rows);
        QFETCH(QString, tagCounts);
        QFETCH(QString, counts);
        for (const TagReport& report : reports)
            m_page->handleTagReport(report);
        // Rows and labels are read right away, so the displays are brought up to date here instead
        // of waiting for the page to refresh them itself.
        m_page->refreshDisplays();
        QCOMPARE(shownRows(m_page.get()), rows);
        QCOMPARE(label("tagCountsLabel"), tagCounts);
        QCOMPARE(label("countsLabel"), counts);
    }

    // With no refreshDisplays call the page still updates on its own after a while; QTRY polls
    // until it has.
    void displaysCatchUpWithoutBeingAsked() {
        m_page->handleTagReport(reportOf(epcStartingWith(0x01), 0));
        QTRY_COMPARE(label("countsLabel"), QStringLiteral("1"));
        QTRY_COMPARE(shownRows(m_page.get()).size(), 1);
    }

    // Short records carry a shorter EPC; bytes the record does not have read as zero.
    void shortRecordsKeepToTheirBytes_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("row");
        // The EPC is the record's length minus four bytes, so 8 bytes give a 4-byte EPC and 15
        // give 11. At 4 bytes or fewer the EPC is empty. With no antenna byte the index reads 0
        // (AntNo 1), and with no device byte DeviceNo is 0. In the 15-byte row, byte 14 of the
        // record gives DeviceNo 14.
        QTest::newRow("8 bytes: 4-byte EPC") << 8 << "1|11 22 33 44 |1|1|0";
        QTest::newRow("4 bytes: empty EPC") << 4 << "1||1|1|0";
        QTest::newRow("2 bytes") << 2 << "1||1|1|0";
        QTest::newRow("15 bytes: device byte, no antenna byte")
            << 15 << QStringLiteral("1|11 22 33 44 55 66 77 88 99 AA BB |1|1|14");
    }
    void shortRecordsKeepToTheirBytes() {
        QFETCH(int, length);
        QFETCH(QString, row);
        const unsigned char record[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                          0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 14,   3};
        m_page->handleTagReport(TagReport::copy(record, length));
        m_page->refreshDisplays();
        QCOMPARE(shownRows(m_page.get()), QStringList{row});
    }

    // The counter returns to 0 instead of reaching 16777214, so 16777213 is followed by 0.
    void reportCounterWrapsBefore16777214_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("start") << 0 << 1;
        QTest::newRow("below the wrap") << 16777212 << 16777213;
        QTest::newRow("wraps to zero") << 16777213 << 0;
    }
    void reportCounterWrapsBefore16777214() {
        QFETCH(int, before);
        QFETCH(int, after);
        QCOMPARE(nextReportCount(before), after);
    }

    // Three reads of two tags, then Clear. Rows and both counters return to 0 and numbering
    // restarts, so the tag read again becomes row 1 with a tag count of 1.
    void clearEmptiesListAndCounters() {
        for (int first : {0x10, 0x20, 0x10})
            m_page->handleTagReport(reportOf(epcStartingWith(first), 0));
        click("clearButton");
        QCOMPARE(shownRows(m_page.get()), QStringList{});
        QCOMPARE(label("tagCountsLabel"), QStringLiteral("0"));
        QCOMPARE(label("countsLabel"), QStringLiteral("0"));
        m_page->handleTagReport(reportOf(epcStartingWith(0x10), 1));
        m_page->refreshDisplays();
        QCOMPARE(shownRows(m_page.get()).size(), 1);
        QVERIFY(shownRows(m_page.get()).first().startsWith(QStringLiteral("1|10 00")));
        QCOMPARE(label("tagCountsLabel"), QStringLiteral("1"));
    }

    // Sorting compares the EPC text, so rows are ordered by the hex of their first byte: 0A, 10,
    // 9F, E2. placeOf01 is where the EPC starting with 01 lands after the second sort: the top row
    // when ascending, the fifth and last row when descending.
    void sortOrdersByEpcText_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<int>>("firstBytes"); // of the rows, top to bottom
        QTest::addColumn<int>("placeOf01");         // after sorting again with EPC 01...
        QTest::newRow("ascending: 0A before 10")
            << "ascendingRadio" << QList<int>{0x0A, 0x10, 0x9F, 0xE2} << 0;
        QTest::newRow("descending") << "descendingRadio" << QList<int>{0xE2, 0x9F, 0x10, 0x0A} << 4;
    }
    void sortOrdersByEpcText() {
        QFETCH(QString, button);
        QFETCH(QList<int>, firstBytes);
        QFETCH(int, placeOf01);
        for (int first : {0x10, 0xE2, 0x0A, 0x9F})
            m_page->handleTagReport(reportOf(epcStartingWith(first), 0));
        m_page->handleTagReport(reportOf(epcStartingWith(0x9F), 2)); // a count travels along
        // The rows are read with no refreshDisplays call, so clicking a sort button updates the
        // view by itself.
        click(button);
        const QStringList rows = shownRows(m_page.get());
        QCOMPARE(rows.size(), firstBytes.size());
        for (int i = 0; i < rows.size(); ++i) {
            const QStringList cells = rows[i].split(u'|');
            // Row numbers are rewritten 1 to n after sorting, and each count stays with its EPC:
            // 9F keeps its 2.
            QCOMPARE(cells[0], QString::number(i + 1));
            QCOMPARE(cells[1].left(2).toInt(nullptr, 16), firstBytes[i]);
            QCOMPARE(cells[2], firstBytes[i] == 0x9F ? QStringLiteral("2") : QStringLiteral("1"));
        }
        // Clicking the selected button sorts again; later rows go to the bottom, unsorted.
        m_page->handleTagReport(reportOf(epcStartingWith(0x01), 0));
        m_page->refreshDisplays();
        // A tag first seen after a sort is appended as row 5, not placed in order.
        QVERIFY(shownRows(m_page.get()).last().startsWith(QStringLiteral("5|01 ")));
        click(button);
        QCOMPARE(shownRows(m_page.get()).size(), 5);
        QCOMPARE(shownRows(m_page.get())[placeOf01].section(u'|', 0, 1),
                 QStringLiteral("%1|01 00 10 01 02 03 04 05 06 07 08 09 ").arg(placeOf01 + 1));
        // The index follows the rows: a repeat after sorting counts on its own row.
        m_page->handleTagReport(reportOf(epcStartingWith(0x10), 3));
        m_page->refreshDisplays();
        // EPC 10 already has a row, so the tag count stays 5. Its row, wherever sorting put it,
        // becomes count 2 on AntNo 4.
        QCOMPARE(label("tagCountsLabel"), QStringLiteral("5"));
        for (const QString& row : shownRows(m_page.get()))
            if (row.section(u'|', 1, 1).startsWith(QStringLiteral("10 ")))
                QCOMPARE(row.section(u'|', 2, 3), QStringLiteral("2|4"));
    }

    // The box is hidden yet still acts when clicked: while set, each pair of EPC and antenna gets
    // its own row. Indexes 0, 1, 0, 2, 1 give rows in first-seen order for AntNo 1 (two reads),
    // AntNo 2 (two reads) and AntNo 3 (one read).
    void hiddenMultiRowBoxSplitsRowsByAntenna() {
        auto* multiRow = m_page->findChild<QCheckBox*>(QStringLiteral("multiRowBox"));
        QVERIFY(multiRow && multiRow->isHidden());
        multiRow->click();
        const EpcBytes a = epcStartingWith(0xE2);
        for (int antenna : {0, 1, 0, 2, 1})
            m_page->handleTagReport(reportOf(a, antenna));
        m_page->refreshDisplays();
        const QStringList rows = shownRows(m_page.get());
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].section(u'|', 2, 3), QStringLiteral("2|1"));
        QCOMPARE(rows[1].section(u'|', 2, 3), QStringLiteral("2|2"));
        QCOMPARE(rows[2].section(u'|', 2, 3), QStringLiteral("1|3"));
        QCOMPARE(label("tagCountsLabel"), QStringLiteral("1")); // one tag, three rows
        // Back to one row per EPC: the first row with the EPC takes the read.
        multiRow->click();
        m_page->handleTagReport(reportOf(a, 3));
        m_page->refreshDisplays();
        // The first row had two reads, so the new read makes it 3 on AntNo 4.
        QCOMPARE(shownRows(m_page.get())[0].section(u'|', 2, 3), QStringLiteral("3|4"));
    }

    // Every handled report writes its EPC as the displayed text, trailing space included, then
    // CRLF, even when the EPC repeats.
    void autoSaveWritesOneLinePerReport_data() {
        QTest::addColumn<bool>("autoSave");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray line = "E2 00 10 01 02 03 04 05 06 07 08 09 \r\n";
        QTest::newRow("checked: three reads, three lines") << true << line + line + line;
        QTest::newRow("unchecked: nothing") << false << QByteArray();
    }
    void autoSaveWritesOneLinePerReport() {
        QFETCH(bool, autoSave);
        QFETCH(QByteArray, expected);
        m_page->findChild<QCheckBox*>(QStringLiteral("autoSaveBox"))->setChecked(autoSave);
        for (int antenna : {0, 1, 0})
            m_page->handleTagReport(reportOf(epcStartingWith(0xE2), antenna));
        // Each line is in the file as soon as its report is handled.
        QCOMPARE(fileContent(), expected);
    }

    void logFileKeepsEarlierContent() {
        // The page is dropped first so the file can be written while no page holds it. The new
        // page then adds to the existing content instead of replacing it.
        m_page.reset();
        {
            QFile file(QStringLiteral("epc.txt"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("earlier\r\n");
        }
        m_page = std::make_unique<CMainPage>();
        m_page->findChild<QCheckBox*>(QStringLiteral("autoSaveBox"))->setChecked(true);
        m_page->handleTagReport(reportOf({0xAB, 0xCD, 0, 0}, 0));
        // The record is full length, so the EPC has twelve bytes and the ten that were not given
        // are written as 00.
        QCOMPARE(fileContent(), QByteArray("earlier\r\nAB CD 00 00 00 00 00 00 00 00 00 00 \r\n"));
    }

    void secondHolderOfTheLogFileIsRefused() {
        // Collects the message boxes shown while it exists, so the error can be checked.
        page_test::MessageBoxCatcher messages;
        // The page built in init already holds epc.txt, so this second page cannot open it and
        // shows exactly one error.
        CMainPage second;
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown()[0].caption, QStringLiteral("Error"));
        QCOMPARE(messages.shown()[0].text, QStringLiteral("Failed to open data file"));
        // The second page never logs, whatever its box says; the first one still does.
        second.findChild<QCheckBox*>(QStringLiteral("autoSaveBox"))->setChecked(true);
        second.handleTagReport(reportOf(epcStartingWith(0x11), 0));
        QCOMPARE(fileContent(), QByteArray());
        m_page->findChild<QCheckBox*>(QStringLiteral("autoSaveBox"))->setChecked(true);
        m_page->handleTagReport(reportOf(epcStartingWith(0x22), 0));
        QCOMPARE(fileContent(), QByteArray("22 00 10 01 02 03 04 05 06 07 08 09 \r\n"));
    }

    void reportsReachNoPageWithoutALink() {
        const unsigned char record[16] = {0xE2};
        // The callback is called directly with no link set up. The wait lets any queued delivery
        // run, and a counter still at 0 shows the report reached no page.
        OnTagReport(0x2A, const_cast<unsigned char*>(record), 16);
        QTest::qWait(100);
        m_page->refreshDisplays();
        QCOMPARE(label("countsLabel"), QStringLiteral("0"));
    }

    // Closing the window while reports stream in: those already queued, and those the reader
    // thread delivers afterwards, find no page and are dropped.
    void reportsAfterThePageIsGoneAreDropped() {
        tessu::sim::SimulatorConfig config;
        config.reportsPerSecond = 0; // as fast as the link takes them
        tessu::sim::Simulator reader(config);
        const std::uint16_t port = reader.startTcp(0);
        QVERIFY(port != 0);
        // The device text and portEdit name the simulator's loopback address and port for Connect.
        m_page->findChild<QComboBox*>(QStringLiteral("netDeviceCombo"))
            ->setEditText(QStringLiteral("127.0.0.1"));
        m_page->findChild<QLineEdit*>(QStringLiteral("portEdit"))->setText(QString::number(port));
        m_page->findChild<QPushButton*>(QStringLiteral("connectButton"))->click();
        m_page->findChild<QPushButton*>(QStringLiteral("startButton"))->click();
        // More than 1000 reports must reach the page first, so some are still queued when the page
        // is destroyed.
        QTRY_VERIFY(label("countsLabel").toInt() > 1000);
        m_page.reset();
        const std::size_t sentAtClose = reader.reportsSent();
        // The reader thread keeps delivering over 1000 further reports with no page to receive
        // them; the slot passes only if the process survives them.
        QTRY_VERIFY(reader.reportsSent() > sentAtClose + 1000);
        QTest::qWait(50); // handle whatever was queued
        // The stream is stopped, the device released and the connected flag reset by hand, because
        // no page is left to do it on Disconnect.
        QCOMPARE(StopInv(), 0);
        deviceUnInit();
        CTessuDemoApp::instance().m_bConnected = 0;
    }

  private:
    // The named label must exist on the page, since the result of the lookup is used without a
    // check.
    QString label(const char* name) const {
        return m_page->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    // A failed QVERIFY returns only from this helper, not from the calling slot, though the
    // failure is still recorded.
    void click(const QString& name) {
        auto* button = m_page->findChild<QAbstractButton*>(name);
        QVERIFY(button);
        button->click();
    }
    static QByteArray fileContent() {
        QFile file(QStringLiteral("epc.txt"));
        // A missing file reads as "<missing>", not as empty, so the unchecked autosave row shows
        // the file exists and holds nothing.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    std::unique_ptr<page_test::TestFolder> m_folder;
    std::unique_ptr<CMainPage> m_page;
};

QTEST_MAIN(InventoryViewTest)
#include "tst_inventory_view.moc"
