// The General page over a serial port: the simulator behind a pseudo-terminal named by
// TESSU_COM<n>, listed, chosen and connected like a machine's own port.
#include "main_page.h"
#include "page_test_support.h"
#include "tessu_demo_app.h"

#include <tessu_sim/simulator.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {
// COM number the pseudo-terminal is registered under; the port list shows it as COM87 with the
// slave path in brackets.
constexpr int kComNumber = 87;
}

class GeneralPageSerialTest : public QObject {
    Q_OBJECT
  private slots:
    // Made once for all slots and kept until the test object is destroyed.
    void initTestCase() { m_folder = std::make_unique<page_test::TestFolder>(); }

    void connectsThroughAListedPort() {
        tessu::sim::SimulatorConfig config;
        config.tagCount = 3;
        tessu::sim::Simulator reader(config);
        // Opens a pseudo-terminal served by the reader; an empty path means none could be made.
        const std::string slavePath = reader.startPty(kComNumber);
        QVERIFY(!slavePath.empty());
        CMainPage page;

        // Choosing serial shows the port list and hides the network device list, as the next two
        // checks require.
        page.findChild<QRadioButton*>(QStringLiteral("serialRadio"))->click();
        auto* ports = page.findChild<QComboBox*>(QStringLiteral("serialPortCombo"));
        QVERIFY(ports->isVisibleTo(&page));
        QVERIFY(!page.findChild<QComboBox*>(QStringLiteral("netDeviceCombo"))->isVisibleTo(&page));
        const QString item =
            QStringLiteral("COM%1 (%2)").arg(kComNumber).arg(QString::fromStdString(slavePath));
        const int index = ports->findText(item);
        QVERIFY2(index >= 0, qPrintable(item));
        // Item 1 is chosen after the switch when there are two items or more.
        QCOMPARE(ports->currentIndex(), ports->count() > 1 ? 1 : -1);
        // Selects the simulator's own entry, whatever index the switch chose.
        ports->setCurrentIndex(index);

        page.findChild<QPushButton*>(QStringLiteral("connectButton"))->click();
        auto* status = page.findChild<QLabel*>(QStringLiteral("statusLine"));
        // The firmware string can only come from the simulator, so the serial link carries a
        // command and its answer.
        QCOMPARE(status->text(), QStringLiteral("Firmware:Tessu Sim v1.3.0"));
        QCOMPARE(CTessuDemoApp::instance().m_bConnected, 1);

        page.findChild<QPushButton*>(QStringLiteral("invOnceButton"))->click();
        // The reader is idle once the single inventory round is over. The label may still lag
        // behind, so QTRY polls until it shows the three configured tags.
        QVERIFY(reader.waitForInventoryIdle());
        QTRY_COMPARE(page.findChild<QLabel*>(QStringLiteral("tagCountsLabel"))->text(),
                     QStringLiteral("3"));

        page.findChild<QPushButton*>(QStringLiteral("disconnectButton"))->click();
        // Disconnect clears the connected flag and the tag list, and enables the port list again
        // for another choice.
        QCOMPARE(CTessuDemoApp::instance().m_bConnected, 0);
        QCOMPARE(page.findChild<QTableView*>(QStringLiteral("tagList"))->model()->rowCount(), 0);
        QVERIFY(ports->isEnabled());
    }

  private:
    std::unique_ptr<page_test::TestFolder> m_folder;
};

QTEST_MAIN(GeneralPageSerialTest)
#include "tst_general_page_serial.moc"
