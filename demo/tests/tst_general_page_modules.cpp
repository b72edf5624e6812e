// The General page's device list filled by a module search on loopback: the simulator's
// network module is offered with its port, and Connect reaches the reader behind it.
#include "main_page.h"
#include "page_test_support.h"

#include <tessu_sim/module_responder.h>
#include <tessu_sim/simulator.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class GeneralPageModulesTest : public QObject {
    Q_OBJECT

  private slots:
    void updateOffersTheFoundModuleAndConnectUsesIt();

  private:
    page_test::TestFolder m_folder;
};

void GeneralPageModulesTest::updateOffersTheFoundModuleAndConnectUsesIt() {
    tessu::sim::Simulator simulator;
    // Port 0 lets the system pick a free port; the bound port is returned, and 0 means the reader
    // could not start.
    const quint16 readerPort = simulator.startTcp(0);
    QVERIFY(readerPort != 0);
    // The responder is built around the reader's port, so any search that reaches it is offered
    // readerPort.
    tessu::sim::ModuleResponder module(tessu::sim::ModuleResponder::simulatorModule(readerPort));
    const quint16 modulePort = module.start(0);
    QVERIFY(modulePort != 0);
    // The page searches on the port named by this variable, so it must be set before Update is
    // clicked. It stays set for the rest of the process.
    qputenv("NETDEV_SEARCH_PORT", QByteArray::number(modulePort));

    CMainPage page;
    page.show();
    auto* devices = page.findChild<QComboBox*>(QStringLiteral("netDeviceCombo"));
    auto* portEdit = page.findChild<QLineEdit*>(QStringLiteral("portEdit"));
    page.findChild<QPushButton*>(QStringLiteral("updateButton"))->click();
    // One module answered, so the list holds one device. Its address becomes the current text and
    // the port it offered fills portEdit.
    QCOMPARE(devices->count(), 1);
    QCOMPARE(devices->currentText(), QStringLiteral("127.0.0.1"));
    QCOMPARE(portEdit->text(), QString::number(readerPort));

    page.findChild<QPushButton*>(QStringLiteral("connectButton"))->click();
    // An enabled Disconnect is taken as proof of a live link. Clicking it closes the link while
    // the simulator still exists, since the page is destroyed before it.
    QVERIFY(page.findChild<QPushButton*>(QStringLiteral("disconnectButton"))->isEnabled());
    page.findChild<QPushButton*>(QStringLiteral("disconnectButton"))->click();
}

QTEST_MAIN(GeneralPageModulesTest)
#include "tst_general_page_modules.moc"
