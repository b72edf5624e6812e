// The General page driven like an operator, against the reader simulator on loopback (TCP).
// The library serves one link per process, so the tests share one page and one simulator and
// connect only when a test needs a link and none is open.
#include "main_page.h"
#include "page_test_support.h"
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

using tessu::sim::AntennaBlock;
using tessu::sim::Epc;

// Request codes the simulator counts: the stop frame and the antenna-block write.
constexpr std::uint8_t kStopCode = 0x2B;
constexpr std::uint8_t kSetAntennasCode = 0x33;

// Tag A is seen on every antenna, tag B on antenna 1 only.
const Epc kTagA{0xE2, 0x00, 0x10, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
// Both tags are 12 bytes, a full EPC, so each report fills a record.
const Epc kTagB{0x30, 0x08, 0x33, 0xB2, 0xDD, 0xD9, 0x01, 0x40, 0x00, 0x00, 0x00, 0x01};
// The texts as epcText() spells them: two upper-case hex digits and a space per byte, so each ends
// in a space.
const QString kTagAText = QStringLiteral("E2 00 10 01 02 03 04 05 06 07 08 09 ");
const QString kTagBText = QStringLiteral("30 08 33 B2 DD D9 01 40 00 00 00 01 ");

// Controls usable only while no link is open.
const char* const kLinkChoiceControls[] = {"connectButton",  "serialRadio", "tcpRadio",
                                           "netDeviceCombo", "portLabel",   "portEdit",
                                           "serialPortCombo"};
// Off while a continuous inventory runs, on again after Stop.
const char* const kLockedWhileRunning[] = {"startButton", "invOnceButton", "disconnectButton",
                                           "readButton",  "setButton",     "autoSaveBox"};
// Controls usable only while a link is open.
const char* const kLinkCommandControls[] = {"disconnectButton", "resetButton", "readButton",
                                            "setButton",        "startButton", "invOnceButton"};

} // namespace

// QtTest runs the slots in their declared order on one shared page. startsInTcpModeWithoutModules
// therefore comes first, while the page is as built. The other tests set up the link state they
// need through ensureConnected() or ensureDisconnected().
class GeneralPageTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs once before every test.
    void initTestCase();
    void cleanupTestCase();

    void startsInTcpModeWithoutModules();
    void antennaBoxSelectsItsDefaults();
    void connectShowsFirmwareAndAntennas();
    void failedInitOrConnectShowsItsText_data();
    void failedInitOrConnectShowsItsText();
    void setSendsTheBlockTheFieldsSpell_data();
    void setSendsTheBlockTheFieldsSpell();
    void singleInventoryFillsRowsCountersAndLog();
    void singleInventoryRefusesCommandsUntilItEnds();
    void continuousInventoryLocksCommandsUntilStop();
    void resetSendsTenStopFrames();
    void disconnectClearsAndReenables();

  private:
    // Looks a control up by its object name anywhere below the page.
    template <typename T> T* control(const char* name) const {
        T* widget = m_page->findChild<T*>(QString::fromLatin1(name));
        Q_ASSERT(widget);
        return widget;
    }
    QString text(const char* labelName) const { return control<QLabel>(labelName)->text(); }
    bool enabled(const char* name) const { return control<QWidget>(name)->isEnabled(); }
    void ensureConnected();
    void ensureDisconnected();
    void startWithEmptyListAndLog();
    void aimAt(const QString& address, quint16 port);
    static QStringList logLines();

    // Declared first so it is destroyed last: the test folder is removed only after the page and
    // the simulator are gone.
    std::unique_ptr<page_test::TestFolder> m_folder;
    std::unique_ptr<tessu::sim::Simulator> m_reader;
    quint16 m_readerPort = 0;
    std::unique_ptr<CMainPage> m_page;
};

void GeneralPageTest::initTestCase() {
    // Made before the page, so the page sees the test folder as its current directory and the
    // quiet module search from its start.
    m_folder = std::make_unique<page_test::TestFolder>();
    tessu::sim::SimulatorConfig config;
    config.tags = {{kTagA, tessu::sim::kAllAntennas}, {kTagB, 0x01}};
    config.reportsPerSecond = 2000;
    m_reader = std::make_unique<tessu::sim::Simulator>(config);
    // Port 0 lets the simulator pick a free port and return it; a returned 0 fails the set-up.
    m_readerPort = m_reader->startTcp(0);
    QVERIFY(m_readerPort != 0);
    m_page = std::make_unique<CMainPage>();
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

void GeneralPageTest::cleanupTestCase() {
    // The link closes before the page goes, and the page goes before the simulator it talks to.
    ensureDisconnected();
    m_page.reset();
    m_reader.reset();
}

void GeneralPageTest::startsInTcpModeWithoutModules() {
    QVERIFY(control<QRadioButton>("tcpRadio")->isChecked());
    QVERIFY(control<QComboBox>("netDeviceCombo")->isVisible());
    QVERIFY(control<QLineEdit>("portEdit")->isVisible());
    QVERIFY(!control<QComboBox>("serialPortCombo")->isVisible());
    // The module search points at a port where nothing answers, so no module is listed.
    QCOMPARE(control<QComboBox>("netDeviceCombo")->count(), 0);
    QCOMPARE(control<QLineEdit>("portEdit")->text(), QStringLiteral("20058"));
    for (const char* name : kLinkCommandControls)
        QVERIFY2(!enabled(name), name);
    QVERIFY(!enabled("stopButton"));
    for (int i = 1; i <= 4; ++i) {
        const QByteArray n = QByteArray::number(i);
        QCOMPARE(control<QComboBox>("workTimeCombo" + n)->currentText(), QStringLiteral("2000"));
        QCOMPARE(control<QComboBox>("workTimeCombo" + n)->count(), 51);
        QCOMPARE(control<QComboBox>("powerCombo" + n)->currentText(), QStringLiteral("30"));
        QCOMPARE(control<QComboBox>("powerCombo" + n)->itemText(10), QStringLiteral("20"));
        QVERIFY(enabled("workTimeCombo" + n) && enabled("powerCombo" + n));
    }
}

void GeneralPageTest::antennaBoxSelectsItsDefaults() {
    auto* box = control<QCheckBox>("antennaBox3");
    auto* workTime = control<QComboBox>("workTimeCombo3");
    auto* power = control<QComboBox>("powerCombo3");
    workTime->setEditText(QStringLiteral("1234"));
    power->setEditText(QStringLiteral("22"));
    // Unticked first, so the click below is a tick whatever the box held before.
    box->setChecked(false);
    box->click();
    // Ticking replaces the typed texts with antenna 3's defaults.
    QCOMPARE(workTime->currentText(), QStringLiteral("1000"));
    QCOMPARE(power->currentText(), QStringLiteral("30"));
    QVERIFY(workTime->isEnabled() && power->isEnabled());
    workTime->setEditText(QStringLiteral("700"));
    box->click();
    QCOMPARE(workTime->currentText(), QStringLiteral("700")); // unticking keeps the texts
    QVERIFY(!workTime->isEnabled() && !power->isEnabled());
}

void GeneralPageTest::connectShowsFirmwareAndAntennas() {
    ensureDisconnected();
    // The block holds enables, work times and powers per antenna. The powers are in tenths of a
    // dBm.
    m_reader->setAntennas(AntennaBlock{{1, 0, 1, 0}, {100, 250, 0, 5000}, {300, 255, 200, 0}});
    aimAt(QStringLiteral("127.0.0.1"), m_readerPort);
    control<QPushButton>("connectButton")->click();

    QCOMPARE(text("statusLine"), QStringLiteral("Firmware:Tessu Sim v1.3.0"));
    const bool expectedBoxes[] = {true, false, true, false};
    const char* expectedTimes[] = {"100", "250", "0", "5000"};
    // 255 tenths show as 25, so the division truncates.
    const char* expectedPowers[] = {"30", "25", "20", "0"}; // tenths of a dBm, divided
    for (int i = 0; i < 4; ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        QCOMPARE(control<QCheckBox>("antennaBox" + n)->isChecked(), expectedBoxes[i]);
        QCOMPARE(control<QComboBox>("workTimeCombo" + n)->currentText(),
                 QString::fromLatin1(expectedTimes[i]));
        QCOMPARE(control<QComboBox>("powerCombo" + n)->currentText(),
                 QString::fromLatin1(expectedPowers[i]));
        // Each antenna's combos follow its box.
        QCOMPARE(enabled("workTimeCombo" + n), expectedBoxes[i]);
        QCOMPARE(enabled("powerCombo" + n), expectedBoxes[i]);
    }
    for (const char* name : kLinkChoiceControls)
        QVERIFY2(!enabled(name), name);
    for (const char* name : kLinkCommandControls)
        QVERIFY2(enabled(name), name);
    QVERIFY(!enabled("stopButton"));
    QVERIFY(enabled("updateButton"));
    QCOMPARE(CTessuDemoApp::instance().m_bConnected, 1);
}

void GeneralPageTest::failedInitOrConnectShowsItsText_data() {
    QTest::addColumn<bool>("serial");
    QTest::addColumn<QString>("address");
    // -1 picks a port just bound and released, so the connect itself fails rather than the init.
    QTest::addColumn<int>("port"); // -1: a loopback port where nothing listens
    QTest::addColumn<QString>("status");
    const QString initFailed = QStringLiteral("Failed to initialize device.");
    QTest::newRow("no address") << false << "" << 20058 << initFailed;
    QTest::newRow("port below the library's range") << false << "127.0.0.1" << 80 << initFailed;
    QTest::newRow("nothing listens")
        << false << "127.0.0.1" << -1 << QStringLiteral("Failed to connect device .");
    // Update finds no serial port here, so the combo is left with no choice.
    QTest::newRow("serial, no port chosen after Update") << true << "" << 0 << initFailed;
}

void GeneralPageTest::failedInitOrConnectShowsItsText() {
    QFETCH(bool, serial);
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(QString, status);
    // Each row starts from no link, so the failure is this row's own.
    ensureDisconnected();
    if (serial) {
        control<QRadioButton>("serialRadio")->click();
        control<QPushButton>("updateButton")->click();
        QCOMPARE(control<QComboBox>("serialPortCombo")->currentIndex(), -1);
    } else {
        aimAt(address, port < 0 ? page_test::unusedPort(SOCK_STREAM) : static_cast<quint16>(port));
    }
    control<QPushButton>("connectButton")->click();
    QCOMPARE(text("statusLine"), status);
    QVERIFY(enabled("connectButton"));
    QVERIFY(!enabled("disconnectButton"));
    QCOMPARE(CTessuDemoApp::instance().m_bConnected, 0);
    // Returns the page to TCP mode for the rows and tests that follow.
    control<QRadioButton>("tcpRadio")->click();
}

void GeneralPageTest::setSendsTheBlockTheFieldsSpell_data() {
    QTest::addColumn<QList<bool>>("boxes");
    QTest::addColumn<QStringList>("workTimes");
    QTest::addColumn<QStringList>("powers");
    QTest::addColumn<QString>("status");
    QTest::addColumn<AntennaBlock>("sent"); // the block the reader holds afterwards
    // Typed powers in dBm go out as tenths: "21" becomes 210.
    QTest::newRow("list values") << QList<bool>{true, true, false, true}
                                 << QStringList{"100", "2000", "0", "5000"}
                                 << QStringList{"30", "25", "20", "21"}
                                 << "Succeed to set ant parameters."
                                 << AntennaBlock{
                                        {1, 1, 0, 1}, {100, 2000, 0, 5000}, {300, 250, 200, 210}};
    // Read as leadingInt() reads them: "5.5" gives 50, "abc" and "x" give 0, " 300" skips its
    // space, "20dBm" gives 200, "1500ms" gives 1500.
    QTest::newRow("typed texts: leading digits count, letters give 0")
        << QList<bool>{false, true, false, false} << QStringList{"1500ms", "x", " 300", "0"}
        << QStringList{"5.5", "abc", "20dBm", "7"} << "Succeed to set ant parameters."
        << AntennaBlock{{0, 1, 0, 0}, {1500, 0, 300, 0}, {50, 0, 200, 70}};
    // 40 dBm is beyond what the reader takes: it refuses and keeps its block.
    QTest::newRow("refused") << QList<bool>{true, true, true, true}
                             << QStringList{"100", "100", "100", "100"}
                             << QStringList{"40", "30", "30", "30"}
                             << "Failed to set ant parameters."
                             << AntennaBlock{
                                    {1, 1, 1, 1}, {200, 200, 200, 200}, {300, 300, 300, 300}};
}

void GeneralPageTest::setSendsTheBlockTheFieldsSpell() {
    QFETCH(QList<bool>, boxes);
    QFETCH(QStringList, workTimes);
    QFETCH(QStringList, powers);
    QFETCH(QString, status);
    QFETCH(AntennaBlock, sent);
    ensureConnected();
    // Reset so the block compared afterwards comes from this Set alone, and a refusal leaves this
    // default block in place.
    m_reader->setAntennas(AntennaBlock{});
    // Clearing the counts makes the check below count only this Set's writes.
    m_reader->clearRequestCounts();
    for (int i = 0; i < 4; ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        control<QCheckBox>("antennaBox" + n)->setChecked(boxes[i]);
        control<QComboBox>("workTimeCombo" + n)->setEditText(workTimes[i]);
        control<QComboBox>("powerCombo" + n)->setEditText(powers[i]);
    }
    control<QPushButton>("setButton")->click();
    QCOMPARE(text("statusLine"), status);
    QVERIFY(m_reader->requestCount(kSetAntennasCode) >= 1);
    QCOMPARE(m_reader->antennas(), sent);
}

void GeneralPageTest::singleInventoryFillsRowsCountersAndLog() {
    ensureConnected();
    startWithEmptyListAndLog();
    // Antennas 1 and 2, each visit reading every tag there once: A, B, then A on antenna 2.
    m_reader->setAntennas(AntennaBlock{{1, 1, 0, 0}, {0, 0, 0, 0}, {300, 300, 300, 300}});
    m_reader->clearRequestCounts();

    control<QPushButton>("invOnceButton")->click();
    // The inventory ends by itself; its reader thread then sends five stop frames.
    QVERIFY(m_reader->waitForInventoryIdle());
    QVERIFY(m_reader->waitForRequests(kStopCode, 5));
    // The reports reach the page through the event loop; QTRY keeps processing events until the
    // text matches or times out.
    QTRY_COMPARE(text("countsLabel"), QStringLiteral("3"));
    // A keeps one row: its count grows to 2, its AntNo follows the latest read to 2, and its
    // device stays 1.
    QTRY_COMPARE(shownRows(m_page.get()),
                 (QStringList{"1|" + kTagAText + "|2|2|1", "2|" + kTagBText + "|1|1|1"}));
    // Two distinct tags against three reads in countsLabel.
    QCOMPARE(text("tagCountsLabel"), QStringLiteral("2"));
    // One log line per read, in the order the reads arrived.
    QCOMPARE(logLines(), (QStringList{kTagAText, kTagBText, kTagAText}));
    // Unticked so later tests leave the log alone.
    control<QCheckBox>("autoSaveBox")->setChecked(false);
}

void GeneralPageTest::singleInventoryRefusesCommandsUntilItEnds() {
    ensureConnected();
    // A 2000 work time on antenna 1 keeps the single inventory running while the Read and Set
    // clicks below happen.
    m_reader->setAntennas(AntennaBlock{{1, 0, 0, 0}, {2000, 0, 0, 0}, {300, 300, 300, 300}});
    m_reader->clearRequestCounts();
    control<QPushButton>("invOnceButton")->click();
    // The page cannot know when a single inventory ends; the library refuses meanwhile.
    QVERIFY(enabled("readButton"));
    control<QPushButton>("readButton")->click();
    QCOMPARE(text("statusLine"), QStringLiteral("Failed to get ant parameters."));
    control<QPushButton>("setButton")->click();
    QCOMPARE(text("statusLine"), QStringLiteral("Failed to set ant parameters."));
    QVERIFY(m_reader->waitForInventoryIdle());
    QVERIFY(m_reader->waitForRequests(kStopCode, 5));
    // After the stop frames the same Read succeeds, so the earlier failures came from the running
    // inventory.
    control<QPushButton>("readButton")->click();
    QCOMPARE(text("statusLine"), QStringLiteral("Succeed to get ant parameters."));
}

void GeneralPageTest::continuousInventoryLocksCommandsUntilStop() {
    ensureConnected();
    startWithEmptyListAndLog();
    m_reader->setAntennas(AntennaBlock{{1, 1, 1, 1}, {50, 50, 50, 50}, {300, 300, 300, 300}});

    control<QPushButton>("startButton")->click();
    // While the continuous inventory runs, Reset and Clear stay usable and Stop becomes so.
    for (const char* name : kLockedWhileRunning)
        QVERIFY2(!enabled(name), name);
    QVERIFY(enabled("stopButton"));
    QVERIFY(enabled("resetButton"));
    QVERIFY(enabled("clearButton"));
    // Two rows however many reads arrive: one per tag.
    QTRY_COMPARE(shownRows(m_page.get()).size(), 2);
    QTRY_VERIFY(text("countsLabel").toInt() > 10);

    // Cleared right before Stop, so the five stop frames counted below are Stop's.
    m_reader->clearRequestCounts();
    control<QPushButton>("stopButton")->click();
    for (const char* name : kLockedWhileRunning)
        QVERIFY2(enabled(name), name);
    QVERIFY(!enabled("stopButton"));
    QVERIFY(m_reader->waitForInventoryIdle());
    QVERIFY(m_reader->waitForRequests(kStopCode, 5));
    // Reports still queued when Stop was pressed are handled as usual, each one logged.
    QTest::qWait(100);
    // Brings the labels up to date with every report handled so far before they are compared with
    // the log.
    m_page->refreshDisplays();
    const QStringList lines = logLines();
    // Every handled report wrote one line, so the line count equals the reads counter.
    QCOMPARE(QString::number(lines.size()), text("countsLabel"));
    QCOMPARE(text("tagCountsLabel"), QStringLiteral("2"));
    for (const QString& line : lines)
        QVERIFY2(line == kTagAText || line == kTagBText, qPrintable(line));
    control<QCheckBox>("autoSaveBox")->setChecked(false);
}

void GeneralPageTest::resetSendsTenStopFrames() {
    ensureConnected();
    m_reader->clearRequestCounts();
    // Kept to show that Reset leaves the status line as it was.
    const QString status = text("statusLine");
    control<QPushButton>("resetButton")->click();
    QCOMPARE(text("statusLine"), status); // Reset shows nothing
    // The simulator serves one client at a time: it reads Reset's frames once the link closes.
    ensureDisconnected();
    QVERIFY(m_reader->waitForRequests(kStopCode, 10));
    QTest::qWait(200);
    // Exactly ten, even after the extra wait: no further stop frames follow.
    QCOMPARE(m_reader->requestCount(kStopCode), std::size_t{10});
}

void GeneralPageTest::disconnectClearsAndReenables() {
    ensureConnected();
    m_reader->setAntennas(AntennaBlock{{1, 1, 0, 0}, {0, 0, 0, 0}, {300, 300, 300, 300}});
    control<QPushButton>("readButton")->click();
    QCOMPARE(text("statusLine"), QStringLiteral("Succeed to get ant parameters."));
    for (int i = 0; i < 3; ++i) {
        // Bytes 2 to 15 are zero apart from the third, so the three records carry three distinct
        // EPCs. Their zero antenna byte reads as antenna 1 and their device number as 0.
        const unsigned char record[16] = {0x01, 0x02, static_cast<unsigned char>(i)};
        // Fed straight to the page, as if the library had reported them.
        m_page->handleTagReport(TagReport::copy(record, 16));
    }
    m_page->refreshDisplays();
    QCOMPARE(shownRows(m_page.get()).size(), 3);

    control<QPushButton>("disconnectButton")->click();
    // Disconnect empties the list, zeroes both counters and blanks the status line.
    QCOMPARE(shownRows(m_page.get()), QStringList{});
    QCOMPARE(text("tagCountsLabel"), QStringLiteral("0"));
    QCOMPARE(text("countsLabel"), QStringLiteral("0"));
    QCOMPARE(text("statusLine"), QString());
    for (int i = 1; i <= 4; ++i)
        QVERIFY(!control<QCheckBox>("antennaBox" + QByteArray::number(i))->isChecked());
    // The combos keep their texts and enable states.
    QCOMPARE(control<QComboBox>("workTimeCombo1")->currentText(), QStringLiteral("0"));
    QVERIFY(enabled("workTimeCombo1"));
    QVERIFY(!enabled("workTimeCombo3"));
    for (const char* name : kLinkChoiceControls)
        QVERIFY2(enabled(name), name);
    for (const char* name : kLinkCommandControls)
        QVERIFY2(!enabled(name), name);
    QVERIFY(!enabled("stopButton"));
    QCOMPARE(CTessuDemoApp::instance().m_bConnected, 0);
    // The simulator notices the closed link on its own time, so the check retries.
    QTRY_VERIFY(!m_reader->tcpClientConnected());
}

void GeneralPageTest::ensureConnected() {
    // An enabled Connect button means no link is open.
    if (!enabled("connectButton"))
        return;
    aimAt(QStringLiteral("127.0.0.1"), m_readerPort);
    control<QPushButton>("connectButton")->click();
    // A successful connect is recognised by the firmware line it shows.
    QVERIFY(text("statusLine").startsWith(QStringLiteral("Firmware:")));
}

void GeneralPageTest::ensureDisconnected() {
    if (enabled("disconnectButton"))
        control<QPushButton>("disconnectButton")->click();
}

// Clears the list, empties the log file and ticks "Auto save as file".
void GeneralPageTest::startWithEmptyListAndLog() {
    control<QPushButton>("clearButton")->click();
    control<QCheckBox>("autoSaveBox")->setChecked(true);
    // The path is relative to the test folder. A file opened for appending, as TagLogFile opens
    // it, writes at the current end, so the next line lands at offset 0.
    QFile::resize(QStringLiteral("epc.txt"), 0);
}

void GeneralPageTest::aimAt(const QString& address, quint16 port) {
    control<QComboBox>("netDeviceCombo")->setEditText(address);
    control<QLineEdit>("portEdit")->setText(QString::number(port));
}

QStringList GeneralPageTest::logLines() {
    QFile file(QStringLiteral("epc.txt"));
    // The marker makes a comparison fail with a readable value instead of an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing>")};
    const QByteArray content = file.readAll();
    // A last line without CR LF shows up as this marker rather than as a partial line.
    if (!content.isEmpty() && !content.endsWith("\r\n"))
        return {QStringLiteral("<unterminated>")};
    QStringList lines = QString::fromLatin1(content).split(QStringLiteral("\r\n"));
    // "a\r\nb\r\n" splits into "a", "b" and "", and an empty file into one "", so dropping the
    // last entry leaves exactly the written lines.
    lines.removeLast(); // after the last CR LF
    return lines;
}

// Creates the application object the widgets need and runs the test slots.
QTEST_MAIN(GeneralPageTest)
#include "tst_general_page.moc"
