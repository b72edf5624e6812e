// The Communication Parameters page driven like an operator: against the simulated module on
// loopback through the real module library, and against a recording stand-in for the library
// where the exact calls matter.
#include "page_test_support.h"
#include "set_net_para_page.h"

#include "tessu_sim/module_responder.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <arpa/inet.h>

using tessu::sim::ModuleResponder;
using tessu::sim::ModuleSettings;

namespace {

// A module whose every setting differs from the page's defaults.
ModuleSettings loopbackModule() {
    // Port 20058 is what the list and the port box must show after Search; work mode 1, IP mode 1,
    // baud position 11, parity 2 and data bits 1 become the list positions the first test expects
    // after the load.
    ModuleSettings settings = ModuleResponder::simulatorModule(20058);
    settings.workMode = 1;
    settings.ipMode = 1;
    settings.baudrateIndex = 11;
    settings.parity = 2;
    settings.dataBits = 1;
    settings.destPort = 5000;
    return settings;
}

// What the recording stand-in reports for one module.
struct FakeModule {
    // A module's position in FakeLibrary::modules is the index the page passes to every getter and
    // setter.
    const char* ip;
    unsigned short port; // host order
    unsigned char workMode;
    unsigned char ipMode;
};

// The recording stand-in for the module library: plain functions over one record, as the page
// calls them through pointers.
struct FakeLibrary {
    // Each search reports modules.size() as the found count; the getters answer only for indexes
    // below it.
    QList<FakeModule> modules;
    // StartSearchDev and every setter append one line here in call order, so a test can compare
    // the exact sequence; tests clear it after setup to keep only the calls under test.
    QStringList calls;
};
// init() resets it before each test function, because the page reaches it only through plain
// function pointers that carry no state.
FakeLibrary g_fake;

void record(const QString& call) {
    g_fake.calls.append(call);
}
// Guards every getter: an index at or past the module count yields null or zero instead of reading
// past the list.
bool known(unsigned char index) {
    return index < g_fake.modules.size();
}
const char* fakeIp(unsigned char index) {
    return known(index) ? g_fake.modules[index].ip : nullptr;
}

// The number of stored modules is the found count, so an empty list makes the page see zero
// modules.
int fakeStartSearch() {
    record("StartSearchDev");
    return static_cast<int>(g_fake.modules.size());
}
// Every index gets the same device id, so no test tells modules apart by this column.
const char* fakeDevId(unsigned char) {
    return "02:00:00:00:00:01";
}
unsigned char fakeIpMode(unsigned char i) {
    return known(i) ? g_fake.modules[i].ipMode : 0;
}
// Converts the stored host-order port to network order; the tests still expect the host value in
// the boxes, for example 1003.
unsigned short fakePort(unsigned char i) {
    return known(i) ? htons(g_fake.modules[i].port) : 0;
}
unsigned char fakeWorkMode(unsigned char i) {
    return known(i) ? g_fake.modules[i].workMode : 0;
}
const char* fakeText(unsigned char) {
    return nullptr;
} // null texts show as empty fields
// The destination port is reported in network order like the port, and it is the same 4196 for
// every module.
unsigned short fakeDestPort(unsigned char) {
    return htons(4196);
}
// The baud, parity and data-bits getters all report position 0.
unsigned char fakePosition(unsigned char) {
    return 0;
}

// Each setter uses the comma operator: it records the call text first and then returns 0.
int fakeSetIPMode(unsigned char i, unsigned char p) {
    return record(QString("SetIPMode(%1,%2)").arg(i).arg(p)), 0;
}
int fakeSetWorkMode(unsigned char i, unsigned char p) {
    return record(QString("SetWorkMode(%1,%2)").arg(i).arg(p)), 0;
}
int fakeSetBaud(unsigned char i, unsigned char p) {
    return record(QString("SetBaudrateIndex(%1,%2)").arg(i).arg(p)), 0;
}
int fakeSetParity(unsigned char i, unsigned char p) {
    return record(QString("SetParity(%1,%2)").arg(i).arg(p)), 0;
}
int fakeSetDataBits(unsigned char i, unsigned char p) {
    return record(QString("SetDataBits(%1,%2)").arg(i).arg(p)), 0;
}
int fakeSetIP(unsigned char i, const char* t) {
    return record(QString("SetIP(%1,%2)").arg(i).arg(t)), 0;
}
int fakeSetNetMask(unsigned char i, const char* t) {
    return record(QString("SetNetMask(%1,%2)").arg(i).arg(t)), 0;
}
int fakeSetGateWay(unsigned char i, const char* t) {
    return record(QString("SetGateWay(%1,%2)").arg(i).arg(t)), 0;
}
int fakeSetDestName(unsigned char i, const char* t) {
    return record(QString("SetDestName(%1,%2)").arg(i).arg(t)), 0;
}
// Ports are recorded as they arrive, in network order.
int fakeSetPort(unsigned char i, unsigned short p) {
    return record(QString("SetPort(%1,%2)").arg(i).arg(p)), 0;
}
int fakeSetDestPort(unsigned char i, unsigned short p) {
    return record(QString("SetDestPort(%1,%2)").arg(i).arg(p)), 0;
}
// SetParam carries only the index; the ordering test expects it last, after every field setter.
int fakeSetParam(unsigned char i) {
    return record(QString("SetParam(%1)").arg(i)), 0;
}

// Fills every slot of the table, so none is null; the missing-library test clears slots
// afterwards.
NetDevFunctions fakeFunctions() {
    NetDevFunctions f;
    f.startSearchDev = fakeStartSearch;
    f.getDevID = fakeDevId;
    f.getIPMode = fakeIpMode;
    f.getIP = fakeIp;
    f.getPort = fakePort;
    f.getWorkMode = fakeWorkMode;
    f.getNetMask = fakeText;
    f.getGateWay = fakeText;
    f.getDestName = fakeText;
    f.getDestPort = fakeDestPort;
    f.getBaudrateIndex = fakePosition;
    f.getParity = fakePosition;
    f.getDataBits = fakePosition;
    f.setIPMode = fakeSetIPMode;
    f.setIP = fakeSetIP;
    f.setPort = fakeSetPort;
    f.setWorkMode = fakeSetWorkMode;
    f.setNetMask = fakeSetNetMask;
    f.setGateWay = fakeSetGateWay;
    f.setDestName = fakeSetDestName;
    f.setDestPort = fakeSetDestPort;
    f.setBaudrateIndex = fakeSetBaud;
    f.setParity = fakeSetParity;
    f.setDataBits = fakeSetDataBits;
    f.setParam = fakeSetParam;
    return f;
}

// Looks a control up by object name among the page's descendants; qFatal ends the run at once, so
// a renamed control fails loudly instead of being dereferenced as null.
template <typename Widget> Widget* child(QWidget& page, const char* name) {
    auto* widget = page.findChild<Widget*>(name);
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// Matches by exact visible text, so the trailing space in "Modify " has to be kept; if two buttons
// share a text, the first one found wins.
QPushButton* button(QWidget& page, const QString& text) {
    for (auto* candidate : page.findChildren<QPushButton*>())
        if (candidate->text() == text)
            return candidate;
    qFatal("no button %s", qPrintable(text));
}

void click(QWidget& page, const QString& text) {
    QTest::mouseClick(button(page, text), Qt::LeftButton);
}

QString field(QWidget& page, const char* name) {
    return child<QLineEdit>(page, name)->text();
}
int position(QWidget& page, const char* name) {
    return child<QComboBox>(page, name)->currentIndex();
}

// Aims at the centre of the row's column-1 cell in viewport coordinates, which only holds once the
// page is shown and laid out. With twice set it sends a click and then a double click, the pair
// the last test uses to tell selecting from loading.
void clickRow(QTableWidget* list, int row, bool twice = false) {
    const QPoint centre = list->visualItemRect(list->item(row, 1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    if (twice)
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
}

} // namespace

class TestSetNetParaPage : public QObject {
    Q_OBJECT

  private:
    page_test::TestFolder m_folder; // also points searches at a port where nobody answers

    // Starts the simulated module and points the library's search at it.
    static void searchAt(ModuleResponder& module) {
        const quint16 port = module.start();
        QVERIFY(port != 0);
        // Points the library's search at the simulator's port for the rest of the process, in
        // place of the unanswered port set up through m_folder.
        qputenv("NETDEV_SEARCH_PORT", QByteArray::number(port));
    }

  private slots:
    // Clears the fake's modules and call log before each test function, so neither leaks into the
    // next.
    void init() { g_fake = {}; }

    void findsTheModuleLoadsItAndWritesTheDefaults() {
        ModuleResponder module(loopbackModule());
        searchAt(module);
        CSetNetPara page;
        page.show();
        page_test::MessageBoxCatcher messages;

        // Search lists the one simulated module and, as the field checks show, loads it into the
        // form without any click on the row.
        click(page, "Search");
        auto* list = child<QTableWidget>(page, "moduleList");
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(list->item(0, 0)->text(), QString("1"));
        QCOMPARE(list->item(0, 1)->text(), QString("127.0.0.1"));
        QCOMPARE(list->item(0, 2)->text(), QString("20058"));
        QCOMPARE(list->item(0, 3)->text(), QString("02:54:45:53:53:55"));
        QVERIFY(list->item(0, 0)->isSelected());
        QCOMPARE(position(page, "workModeList"), 1);
        QCOMPARE(position(page, "ipModeList"), 1);
        QCOMPARE(field(page, "ipEdit"), QString("127.0.0.1"));
        QCOMPARE(field(page, "portEdit"), QString("20058"));
        QCOMPARE(field(page, "netMaskEdit"), QString("255.0.0.0"));
        QCOMPARE(field(page, "gatewayEdit"), QString("127.0.0.1"));
        QCOMPARE(field(page, "destIpEdit"), QString("127.0.0.1"));
        QCOMPARE(field(page, "destPortEdit"), QString("5000"));
        QCOMPARE(position(page, "baudRateList"), 11);
        QCOMPARE(position(page, "checkBitsList"), 2);
        QCOMPARE(position(page, "dataBitsList"), 1);
        QCOMPARE(position(page, "stopBitsList"), 0);

        // Default Params and then Set Params send the page's defaults; one applied write shows a
        // single commit reached the simulator.
        click(page, "Default Params");
        click(page, "Set Params");

        const ModuleSettings held = module.settings();
        QCOMPARE(module.appliedWrites(), 1u);
        QCOMPARE(held.workMode, 0);
        QCOMPARE(held.ipMode, 0);
        QCOMPARE(QString::fromLatin1(held.ip.c_str()), QString("192.168.1.200"));
        QCOMPARE(held.port, 4196);
        QCOMPARE(QString::fromLatin1(held.netMask.c_str()), QString("255.255.255.0"));
        QCOMPARE(QString::fromLatin1(held.destName.c_str()), QString("192.168.1.3"));
        QCOMPARE(held.destPort, 4196);
        QCOMPARE(QString::fromLatin1(held.gateway.c_str()), QString("192.168.1.3"));
        QCOMPARE(held.baudrateIndex, 4);
        QCOMPARE(held.dataBits, 0);
        QCOMPARE(held.parity, 0);
        // No message box appeared at any step: search, load and write all succeeded.
        QVERIFY(messages.shown().isEmpty());
    }

    // Each expected value is the text read as a leading integer and then cut to 16 bits: 70000 −
    // 65536 = 4464, 65536 gives 0, −1 gives 65535 and −65535 gives 1. Text with no leading digits
    // gives 0, a leading space or sign is accepted, and reading stops at the first non-digit.
    void portTextIsReadLikeAtoiAndKeepsItsLow16Bits_data() {
        QTest::addColumn<QString>("portText");
        QTest::addColumn<QString>("destPortText");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("destPort");
        QTest::newRow("above 65535") << "70000"
                                     << "65536" << 4464 << 0;
        QTest::newRow("not a number") << "port"
                                      << "" << 0 << 0;
        QTest::newRow("digits then text") << " 4197x"
                                          << "+21" << 4197 << 21;
        QTest::newRow("negative") << "-1"
                                  << "-65535" << 65535 << 1;
        // These rows expect the low 16 bits of INT_MAX (0x7FFFFFFF, so 65535) and of INT_MIN
        // (0x80000000, so 0).
        QTest::newRow("beyond int") << "99999999999"
                                    << "-99999999999" << 65535 << 0;
    }
    void portTextIsReadLikeAtoiAndKeepsItsLow16Bits() {
        QFETCH(QString, portText);
        QFETCH(QString, destPortText);
        QFETCH(int, port);
        QFETCH(int, destPort);
        ModuleResponder module(loopbackModule());
        searchAt(module);
        CSetNetPara page;
        click(page, "Search");
        // Defaults first, so every other field holds a valid value and only the two port boxes
        // vary between rows.
        click(page, "Default Params");
        child<QLineEdit>(page, "portEdit")->setText(portText);
        child<QLineEdit>(page, "destPortEdit")->setText(destPortText);

        click(page, "Set Params");

        QCOMPARE(module.appliedWrites(), 1u);
        QCOMPARE(int(module.settings().port), port);
        QCOMPARE(int(module.settings().destPort), destPort);
    }

    // Each reported position is put into the simulated module, and a list shows -1 when it has no
    // item there. Work mode 2 is kept but 3 is not, and baud 12 is kept but 13 is not.
    void positionOutsideAListLeavesItWithoutSelection_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("reported");
        QTest::addColumn<int>("shown");
        QTest::newRow("work mode 3") << "workModeList" << 3 << -1;
        QTest::newRow("work mode 2") << "workModeList" << 2 << 2;
        QTest::newRow("IP mode 2") << "ipModeList" << 2 << -1;
        QTest::newRow("baud rate 13") << "baudRateList" << 13 << -1;
        QTest::newRow("baud rate 12") << "baudRateList" << 12 << 12;
        QTest::newRow("check bits 5") << "checkBitsList" << 5 << -1;
        QTest::newRow("data bits 4") << "dataBitsList" << 4 << -1;
        QTest::newRow("data bits 255") << "dataBitsList" << 255 << -1;
    }
    void positionOutsideAListLeavesItWithoutSelection() {
        QFETCH(QString, list);
        QFETCH(int, reported);
        QFETCH(int, shown);
        ModuleSettings settings = loopbackModule();
        // Narrowed to the byte the settings hold; 255 stays 255.
        const auto value = static_cast<std::uint8_t>(reported);
        // Any list name other than the first four falls through to data bits, which covers both
        // dataBitsList rows.
        if (list == "workModeList")
            settings.workMode = value;
        else if (list == "ipModeList")
            settings.ipMode = value;
        else if (list == "baudRateList")
            settings.baudrateIndex = value;
        else if (list == "checkBitsList")
            settings.parity = value;
        else
            settings.dataBits = value;
        ModuleResponder module(settings);
        searchAt(module);
        CSetNetPara page;
        click(page, "Default Params"); // every list has a selection before the load

        click(page, "Search");

        // -1 shows the load cleared the selection that Default Params had set, instead of keeping
        // the old item.
        QCOMPARE(position(page, qPrintable(list)), shown);
    }

    void defaultsAreWrittenWithTheseCallsInThisOrder() {
        // One module at index 0 with both modes off zero, so the default writes differ from what
        // was loaded.
        g_fake.modules = {{"10.0.0.1", 20058, 1, 1}};
        CSetNetPara page(fakeFunctions());
        click(page, "Search");
        click(page, "Default Params");
        // Drops StartSearchDev from the log, so only the write sequence is compared.
        g_fake.calls.clear();

        click(page, "Set Params");

        // The port arrives in network order, so the expected text uses the converted value; on a
        // little-endian host 4196 (0x1064) is recorded as 25616 (0x6410).
        const QString port = QString::number(htons(4196));
        QCOMPARE(g_fake.calls,
                 QStringList({"SetWorkMode(0,0)", "SetIPMode(0,0)", "SetIP(0,192.168.1.200)",
                              "SetNetMask(0,255.255.255.0)", "SetPort(0," + port + ")",
                              "SetGateWay(0,192.168.1.3)", "SetDestName(0,192.168.1.3)",
                              "SetDestPort(0," + port + ")", "SetBaudrateIndex(0,4)",
                              "SetParity(0,0)", "SetDataBits(0,0)", "SetParam(0)"}));
    }

    // Work mode 9 and IP mode 7 lie outside their lists, so the load leaves those lists
    // unselected. Work mode is checked first; in the second row work mode 2 is selected and its
    // setter already runs before the IP-mode check stops the write, which is the one recorded
    // call.
    void missingModeStopsTheWrite_data() {
        QTest::addColumn<bool>("workModeChosen");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("no work mode")
            << false << QString::fromUtf8("请选择工作模式") << QStringList();
        QTest::newRow("no IP mode")
            << true << QString::fromUtf8("请选择IP模式") << QStringList({"SetWorkMode(0,2)"});
    }
    void missingModeStopsTheWrite() {
        QFETCH(bool, workModeChosen);
        QFETCH(QString, message);
        QFETCH(QStringList, calls);
        // The module reports positions the lists do not have, so the load leaves them empty.
        g_fake.modules = {
            {"10.0.0.1", 20058, static_cast<unsigned char>(workModeChosen ? 2 : 9), 7}};
        CSetNetPara page(fakeFunctions());
        click(page, "Search");
        g_fake.calls.clear();
        page_test::MessageBoxCatcher messages;

        click(page, "Set Params");

        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().text, message);
        // The box caption is the application name, not a fixed title.
        QCOMPARE(messages.shown().first().caption, QCoreApplication::applicationName());
        QCOMPARE(g_fake.calls, calls);
    }

    void writeWithoutASelectedModuleCallsNothing_data() {
        QTest::addColumn<int>("modules");
        QTest::newRow("no module found") << 0;
        // Two modules are found and then the selection is cleared by hand, so the write depends on
        // the table's selection and not on whether a search found anything.
        QTest::newRow("selection cleared") << 2;
    }
    void writeWithoutASelectedModuleCallsNothing() {
        QFETCH(int, modules);
        for (int i = 0; i < modules; ++i)
            g_fake.modules.append({"10.0.0.1", 1, 0, 0});
        CSetNetPara page(fakeFunctions());
        click(page, "Search");
        click(page, "Default Params");
        child<QTableWidget>(page, "moduleList")->clearSelection();
        g_fake.calls.clear();
        page_test::MessageBoxCatcher messages;

        click(page, "Set Params");

        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().text, QString("Select a module first."));
        // The warning comes before any setter runs, so the log stays empty.
        QVERIFY(g_fake.calls.isEmpty());
    }

    void missingLibraryOrFunctionIsToldAndNothingIsCalled_data() {
        QTest::addColumn<QString>("missing"); // empty: the whole library
        QTest::addColumn<QString>("message");
        QTest::newRow("library") << QString()
                                 << "The module library NetDevManage could not be loaded.";
        QTest::newRow("one function")
            << "setParam"
            << "The module library NetDevManage has no function NDM_SetParam.";
    }
    void missingLibraryOrFunctionIsToldAndNothingIsCalled() {
        QFETCH(QString, missing);
        QFETCH(QString, message);
        g_fake.modules = {{"10.0.0.1", 1, 0, 0}};
        // An empty table stands for an unloaded library; otherwise only setParam is taken away.
        // Both rows null setParam, which changes nothing for the library row.
        NetDevFunctions functions = missing.isEmpty() ? NetDevFunctions{} : fakeFunctions();
        functions.setParam = nullptr;
        CSetNetPara page(functions);
        page_test::MessageBoxCatcher messages;

        // Every library action is tried. The gap is reported before any library call, so not even
        // StartSearchDev is recorded, and Modify shows nothing because no row exists.
        for (const char* action : {"Search", "Modify ", "Set Params"})
            click(page, action);
        click(page, "Default Params"); // needs no library

        QCOMPARE(messages.shown().size(), 2); // Search and Set Params; nothing to load yet
        for (const auto& shown : messages.shown())
            QCOMPARE(shown.text, message);
        QVERIFY(g_fake.calls.isEmpty());
        // Default Params still filled the form even though the library cannot be used.
        QCOMPARE(field(page, "ipEdit"), QString("192.168.1.200"));
    }

    void searchFindingNothingEmptiesTheListAndKeepsTheForm() {
        g_fake.modules = {{"10.0.0.1", 20058, 1, 1}};
        CSetNetPara page(fakeFunctions());
        click(page, "Search");
        QCOMPARE(field(page, "ipEdit"), QString("10.0.0.1"));
        // With the list emptied, the second search finds nothing.
        g_fake.modules.clear();

        click(page, "Search");

        auto* list = child<QTableWidget>(page, "moduleList");
        QCOMPARE(list->rowCount(), 0);
        QVERIFY(list->selectedItems().isEmpty());
        // The form keeps the first module's values although its row is gone.
        QCOMPARE(field(page, "ipEdit"), QString("10.0.0.1"));
        QCOMPARE(position(page, "workModeList"), 1);
    }

    void clickSelectsModifyLoadsAndDoubleClickDoesBoth() {
        g_fake.modules = {
            {"10.0.0.1", 1001, 0, 0}, {"10.0.0.2", 1002, 1, 0}, {"10.0.0.3", 1003, 2, 1}};
        CSetNetPara page(fakeFunctions());
        page.show();
        // Waits until the window is on screen, so the row rectangles clickRow uses are real.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        click(page, "Search");
        auto* list = child<QTableWidget>(page, "moduleList");
        QCOMPARE(list->rowCount(), 3);
        QCOMPARE(list->item(2, 0)->text(), QString("3"));
        QCOMPARE(field(page, "ipEdit"), QString("10.0.0.1"));

        clickRow(list, 2);
        // A single click only changes the selection; the form still shows row 0.
        QCOMPARE(field(page, "ipEdit"), QString("10.0.0.1"));
        // Modify loads the selected row: module 3 with port 1003 and work mode 2.
        click(page, "Modify ");
        QCOMPARE(field(page, "ipEdit"), QString("10.0.0.3"));
        QCOMPARE(field(page, "portEdit"), QString("1003"));
        QCOMPARE(position(page, "workModeList"), 2);

        clickRow(list, 1, true);
        QCOMPARE(field(page, "ipEdit"), QString("10.0.0.2"));
        QCOMPARE(field(page, "portEdit"), QString("1002"));
        // fakeText returns null for the net mask, which shows as an empty box.
        QCOMPARE(field(page, "netMaskEdit"), QString());
    }
};

QTEST_MAIN(TestSetNetParaPage)
#include "tst_set_net_para_page.moc"
