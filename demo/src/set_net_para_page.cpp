/*
 * Lists the reader network modules and edits one module's network and serial settings through the
 * module library. NetDevFunctions binds every library function by name, either when the page is
 * first shown or when it is first needed. functionsReady stops any action while a function is
 * missing and names it to the operator. Search fills the table and loads the first module;
 * selecting or double-clicking picks a row, and Modify reads that module's settings into the
 * members and controls. Set reads the controls back, writes each setting to the chosen module and
 * ends with setParam.
 */
#include "set_net_para_page.h"

#include "message_box.h"
#include "netdev_library.h"
#include "text_number.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <arpa/inet.h>

#include <type_traits>

namespace {

// Calls visit(function pointer, exported name) for each function the page binds.
template <typename Functions, typename Visit> void forEachFunction(Functions& f, Visit visit) {
    // One list serves both binding and checking, so a function added here is resolved and reported
    // alike; its order decides which missing name missingText gives first.
    visit(f.startSearchDev, "NDM_StartSearchDev");
    visit(f.getDevID, "NDM_GetDevID");
    visit(f.getIPMode, "NDM_GetIPMode");
    visit(f.getIP, "NDM_GetIP");
    visit(f.getPort, "NDM_GetPort");
    visit(f.getWorkMode, "NDM_GetWorkMode");
    visit(f.getNetMask, "NDM_GetNetMask");
    visit(f.getGateWay, "NDM_GetGateWay");
    visit(f.getDestName, "NDM_GetDestName");
    visit(f.getDestPort, "NDM_GetDestPort");
    visit(f.getBaudrateIndex, "NDM_GetBaudrateIndex");
    visit(f.getParity, "NDM_GetParity");
    visit(f.getDataBits, "NDM_GetDataBits");
    visit(f.setIPMode, "NDM_SetIPMode");
    visit(f.setIP, "NDM_SetIP");
    visit(f.setPort, "NDM_SetPort");
    visit(f.setWorkMode, "NDM_SetWorkMode");
    visit(f.setNetMask, "NDM_SetNetMask");
    visit(f.setGateWay, "NDM_SetGateWay");
    visit(f.setDestName, "NDM_SetDestName");
    visit(f.setDestPort, "NDM_SetDestPort");
    visit(f.setBaudrateIndex, "NDM_SetBaudrateIndex");
    visit(f.setParity, "NDM_SetParity");
    visit(f.setDataBits, "NDM_SetDataBits");
    visit(f.setParam, "NDM_SetParam");
}

// ColumnCount is the number of columns and sizes the header, the widths and the row text arrays.
enum Column { ColumnNumber, ColumnAddress, ColumnPort, ColumnDeviceId, ColumnCount };

// Only an item's position matters: it is what passes to and from the module library.
const char* const kWorkModes[] = {"TCP Server", "TCP Client", "UDP Group"};
const char* const kIPModes[] = {"Static", "Dynamic"};
// Default Params selects position 4 here, "9600".
const char* const kBaudrates[] = {"1200",  "2400",  "4800",  "7200",  "9600",   "14400", "19200",
                                  "28800", "38400", "57600", "76800", "115200", "230400"};
const char* const kParities[] = {"None", "Odd", "Even", "Mark", "Space"};
const char* const kDataBits[] = {"8", "7", "6", "5"};
// Shown only: no stop-bits value is read from or written to a module.
const char* const kStopBits[] = {"1"};

// Adds the items in array order, so positions match the module library's numbering, and leaves
// nothing selected until a module or the defaults set one.
template <std::size_t N> void fillList(QComboBox* list, const char* const (&items)[N]) {
    for (const char* item : items)
        list->addItem(QString::fromLatin1(item));
    list->setCurrentIndex(-1);
}

// A module may report a position the list does not have; the list then shows no selection.
void selectPosition(QComboBox* list, unsigned char position) {
    // A data-bits position of 4 is beyond the four items, so the list shows no selection.
    list->setCurrentIndex(position < list->count() ? position : -1);
}

// The library's texts are its own and may be null: copy them at once.
QString copied(const char* text) {
    return QString::fromLatin1(text ? text : "");
}

QString hostPortText(unsigned short portNetworkOrder) {
    // The library holds ports in network byte order; ntohs gives the number shown.
    return QString::number(ntohs(portNetworkOrder));
}

// Read like C's atoi; a number above 65535 keeps only its low 16 bits.
unsigned short networkPort(const QString& text) {
    // "70000" reads as 70000, keeps 4464 (70000 minus 65536), and is then put in network order for
    // the library.
    return htons(static_cast<quint16>(static_cast<unsigned>(leadingInt(text))));
}

QString applicationCaption() {
    const QString name = QCoreApplication::applicationName();
    // A fixed caption is used when the application has no name set.
    return name.isEmpty() ? QStringLiteral("TessuDemo") : name;
}

} // namespace

NetDevFunctions NetDevFunctions::fromLibrary() {
    NetDevFunctions functions;
    forEachFunction(functions, [](auto& function, const char* name) {
        // The parameter is a reference to the member, so the pointer is stored there, cast to the
        // member's own type.
        function = netdev::resolveAs<std::remove_reference_t<decltype(function)>>(name);
    });
    return functions;
}

QString NetDevFunctions::missingText() const {
    QString firstMissing;
    bool anyBound = false;
    // Here each pointer is taken by value; only whether it is null matters.
    forEachFunction(*this, [&](auto function, const char* name) {
        anyBound |= function != nullptr;
        if (!function && firstMissing.isEmpty())
            firstMissing = QString::fromLatin1(name);
    });
    if (firstMissing.isEmpty())
        return {};
    // When no function is bound at all, the library itself failed to load, since netdev::resolve
    // then returns nullptr for every name.
    if (!anyBound)
        return QObject::tr("The module library NetDevManage could not be loaded.");
    // Otherwise the first missing function in list order is named.
    return QObject::tr("The module library NetDevManage has no function %1.").arg(firstMissing);
}

CSetNetPara::CSetNetPara(QWidget* parent) : QWidget(parent) {
    buildControls();
    fillFixedLists();
    connectHandlers();
}

CSetNetPara::CSetNetPara(const NetDevFunctions& functions, QWidget* parent) : CSetNetPara(parent) {
    m_ndm = functions;
    // The given functions are kept as they are; showEvent does not load the library over them.
    m_bBound = true;
}

void CSetNetPara::showEvent(QShowEvent* event) {
    // The library is loaded when the page is first shown and stays loaded.
    if (!m_bBound) {
        m_ndm = NetDevFunctions::fromLibrary();
        m_bBound = true;
    }
    QWidget::showEvent(event);
}

void CSetNetPara::buildControls() {
    auto* page = new QVBoxLayout(this);

    auto* modulesBox = new QGroupBox(tr("Modules"));
    auto* modules = new QHBoxLayout(modulesBox);
    // Rows start empty; Search fills them.
    m_listModules = new QTableWidget(0, ColumnCount);
    m_listModules->setObjectName("moduleList");
    m_listModules->setHorizontalHeaderLabels(
        {tr("No."), tr("IP Address"), tr("Port"), tr("Device ID(MAC)")});
    m_listModules->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_listModules->horizontalHeader()->setStretchLastSection(true);
    const int widths[ColumnCount] = {40, 100, 50, 100};
    for (int column = 0; column < ColumnCount; ++column)
        m_listModules->setColumnWidth(column, widths[column]);
    m_listModules->verticalHeader()->hide();
    // Whole-row, single selection with no editing: the table only chooses a module.
    m_listModules->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listModules->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listModules->setEditTriggers(QAbstractItemView::NoEditTriggers);
    modules->addWidget(m_listModules, 1);
    auto* listButtons = new QVBoxLayout;
    m_btnSearch = new QPushButton(tr("Search"));
    // Object names let other code find controls by name; the screenshot helper clicks searchButton
    // this way.
    m_btnSearch->setObjectName("searchButton");
    m_btnModify = new QPushButton(tr("Modify "));
    listButtons->addWidget(m_btnSearch);
    listButtons->addWidget(m_btnModify);
    listButtons->addStretch();
    modules->addLayout(listButtons);
    page->addWidget(modulesBox, 1);

    auto addRow = [](QGridLayout* grid, const QString& label, QWidget* field) {
        // The label goes in column 0 and the field in column 1, on a new row below the grid's
        // existing ones.
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(label), row, 0);
        grid->addWidget(field, row, 1);
    };
    auto newList = [](const char* name) {
        auto* list = new QComboBox;
        list->setObjectName(name);
        return list;
    };
    auto newEdit = [](const char* name) {
        auto* edit = new QLineEdit;
        edit->setObjectName(name);
        return edit;
    };

    auto* settings = new QHBoxLayout;
    auto* networkBox = new QGroupBox(tr("Network"));
    auto* network = new QGridLayout(networkBox);
    addRow(network, tr("Work mode"), m_cbWorkMode = newList("workModeList"));
    addRow(network, tr("IP mode"), m_cbIPMode = newList("ipModeList"));
    addRow(network, tr("IP address"), m_editIP = newEdit("ipEdit"));
    addRow(network, tr("Network mask"), m_editNetMask = newEdit("netMaskEdit"));
    addRow(network, tr("Gateway"), m_editGateWay = newEdit("gatewayEdit"));
    addRow(network, tr("Port"), m_editPort = newEdit("portEdit"));
    addRow(network, tr("Destination IP"), m_editDestIP = newEdit("destIpEdit"));
    addRow(network, tr("Destination port"), m_editDestPort = newEdit("destPortEdit"));
    // A stretch row after the fields keeps them at the top of the box.
    network->setRowStretch(network->rowCount(), 1);
    // The network and serial boxes share the width 3 to 2.
    settings->addWidget(networkBox, 3);

    auto* serialBox = new QGroupBox(tr("Serial port"));
    auto* serial = new QGridLayout(serialBox);
    addRow(serial, tr("Baud rate"), m_cbBaudrate = newList("baudRateList"));
    addRow(serial, tr("Check bits"), m_cbParity = newList("checkBitsList"));
    addRow(serial, tr("Data bits"), m_cbDataBits = newList("dataBitsList"));
    addRow(serial, tr("Stop bits"), m_cbStopBits = newList("stopBitsList"));
    serial->setRowStretch(serial->rowCount(), 1);
    settings->addWidget(serialBox, 2);
    page->addLayout(settings);

    auto* writeButtons = new QHBoxLayout;
    writeButtons->addStretch();
    m_btnDefault = new QPushButton(tr("Default Params"));
    m_btnSet = new QPushButton(tr("Set Params"));
    writeButtons->addWidget(m_btnDefault);
    writeButtons->addWidget(m_btnSet);
    page->addLayout(writeButtons);
}

void CSetNetPara::fillFixedLists() {
    fillList(m_cbWorkMode, kWorkModes);
    fillList(m_cbIPMode, kIPModes);
    fillList(m_cbBaudrate, kBaudrates);
    fillList(m_cbParity, kParities);
    fillList(m_cbDataBits, kDataBits);
    fillList(m_cbStopBits, kStopBits);
}

void CSetNetPara::connectHandlers() {
    connect(m_btnSearch, &QPushButton::clicked, this, &CSetNetPara::OnBnClickedSearch);
    connect(m_btnModify, &QPushButton::clicked, this, &CSetNetPara::OnBnClickedModify);
    connect(m_btnDefault, &QPushButton::clicked, this, &CSetNetPara::OnBnClickedDefault);
    connect(m_btnSet, &QPushButton::clicked, this, &CSetNetPara::OnBnClickedSet);
    connect(m_listModules, &QTableWidget::itemSelectionChanged, this, &CSetNetPara::OnSelectModule);
    connect(m_listModules, &QTableWidget::cellDoubleClicked, this, &CSetNetPara::OnDblClickModule);
}

// storeControls and showMembers move only the six text fields; the lists are read and set
// directly.
void CSetNetPara::storeControls() {
    m_strIP = m_editIP->text();
    m_strNetMask = m_editNetMask->text();
    m_strPort = m_editPort->text();
    m_strGateWay = m_editGateWay->text();
    m_strDestIP = m_editDestIP->text();
    m_strDestPort = m_editDestPort->text();
}

void CSetNetPara::showMembers() {
    m_editIP->setText(m_strIP);
    m_editNetMask->setText(m_strNetMask);
    m_editPort->setText(m_strPort);
    m_editGateWay->setText(m_strGateWay);
    m_editDestIP->setText(m_strDestIP);
    m_editDestPort->setText(m_strDestPort);
}

bool CSetNetPara::functionsReady() {
    // Binds here too, so a handler that runs before the page is first shown still finds the
    // functions.
    if (!m_bBound) {
        m_ndm = NetDevFunctions::fromLibrary();
        m_bBound = true;
    }
    const QString missing = m_ndm.missingText();
    if (missing.isEmpty())
        return true;
    // A message box blocks until OK, and the caller then does nothing.
    tell(missing);
    return false;
}

void CSetNetPara::tell(const QString& text) {
    showMessage(this, applicationCaption(), text);
}

void CSetNetPara::OnBnClickedSearch() {
    if (!functionsReady())
        return;
    // The search blocks the window for its whole window, as the operator expects of it.
    m_nDevCount = static_cast<quint16>(m_ndm.startSearchDev());
    // Old rows are removed first; each row shows a 1-based number, the address, the port in host
    // order and the device ID.
    m_listModules->setRowCount(0);
    for (unsigned row = 0; row < m_nDevCount; ++row) {
        // The library addresses modules by an 8-bit index.
        const auto index = static_cast<unsigned char>(row);
        const QString texts[ColumnCount] = {QString::number(row + 1), copied(m_ndm.getIP(index)),
                                            hostPortText(m_ndm.getPort(index)),
                                            copied(m_ndm.getDevID(index))};
        m_listModules->insertRow(static_cast<int>(row));
        for (int column = 0; column < ColumnCount; ++column)
            m_listModules->setItem(static_cast<int>(row), column,
                                   new QTableWidgetItem(texts[column]));
    }
    // Row 0 is selected only when at least one module was found, and that selection runs
    // OnSelectModule.
    if (m_nDevCount >= 1) {
        m_listModules->setFocus();
        m_listModules->setCurrentCell(0, 0);
        m_listModules->selectRow(0);
    }
    // Set even when nothing was found; Modify's count test then loads nothing.
    m_nSelected = 0;
    OnBnClickedModify();
}

void CSetNetPara::OnSelectModule() {
    const QList<QTableWidgetSelectionRange> ranges = m_listModules->selectedRanges();
    // With single selection, the first range's top row is the chosen module; -1 when there is
    // none.
    m_nSelected = ranges.isEmpty() ? -1 : ranges.first().topRow();
}

void CSetNetPara::OnDblClickModule() {
    OnSelectModule();
    // A double-click picks the row and loads it in one step.
    OnBnClickedModify();
}

void CSetNetPara::OnBnClickedModify() {
    // -1 taken as unsigned is never below the count, so no selection loads nothing.
    if (static_cast<unsigned>(m_nSelected) >= m_nDevCount || !functionsReady())
        return;
    const auto index = static_cast<unsigned char>(m_nSelected);
    // The lists take the library's positions, while texts and ports go through the members and
    // reach the edits in showMembers.
    selectPosition(m_cbWorkMode, m_ndm.getWorkMode(index));
    selectPosition(m_cbIPMode, m_ndm.getIPMode(index));
    m_strIP = copied(m_ndm.getIP(index));
    m_strPort = hostPortText(m_ndm.getPort(index));
    m_strNetMask = copied(m_ndm.getNetMask(index));
    m_strDestIP = copied(m_ndm.getDestName(index));
    m_strDestPort = hostPortText(m_ndm.getDestPort(index));
    m_strGateWay = copied(m_ndm.getGateWay(index));
    selectPosition(m_cbBaudrate, m_ndm.getBaudrateIndex(index));
    selectPosition(m_cbDataBits, m_ndm.getDataBits(index));
    selectPosition(m_cbParity, m_ndm.getParity(index));
    // The single stop-bits item is always shown.
    m_cbStopBits->setCurrentIndex(0);
    showMembers();
}

void CSetNetPara::OnBnClickedDefault() {
    // Defaults go to the controls only; nothing reaches a module until Set Params.
    m_cbWorkMode->setCurrentIndex(0);
    m_cbIPMode->setCurrentIndex(0);
    m_strIP = QStringLiteral("192.168.1.200");
    m_strPort = QStringLiteral("4196");
    m_strNetMask = QStringLiteral("255.255.255.0");
    m_strDestIP = QStringLiteral("192.168.1.3");
    m_strDestPort = QStringLiteral("4196");
    m_strGateWay = QStringLiteral("192.168.1.3");
    m_cbBaudrate->setCurrentIndex(4);
    m_cbDataBits->setCurrentIndex(0);
    m_cbParity->setCurrentIndex(0);
    m_cbStopBits->setCurrentIndex(0);
    showMembers();
}

void CSetNetPara::OnBnClickedSet() {
    // The text fields are read before any check, so an early return still leaves the members
    // updated.
    storeControls();
    if (!functionsReady())
        return;
    // The same unsigned test as Modify refuses -1 and any row beyond the last search.
    if (static_cast<unsigned>(m_nSelected) >= m_nDevCount) {
        tell(tr("Select a module first."));
        return;
    }
    const auto index = static_cast<unsigned char>(m_nSelected);
    if (m_cbWorkMode->currentIndex() < 0) {
        tell(tr("请选择工作模式"));
        return;
    }
    // The work mode is written before the IP mode is checked, so a missing IP mode stops after one
    // setting has already gone to the module.
    m_ndm.setWorkMode(index, static_cast<unsigned char>(m_cbWorkMode->currentIndex()));
    if (m_cbIPMode->currentIndex() < 0) {
        tell(tr("请选择IP模式"));
        return;
    }
    m_ndm.setIPMode(index, static_cast<unsigned char>(m_cbIPMode->currentIndex()));
    // Each text goes as Latin-1 bytes that live only until that call returns.
    m_ndm.setIP(index, m_strIP.toLatin1().constData());
    m_ndm.setNetMask(index, m_strNetMask.toLatin1().constData());
    // Both ports go through networkPort, so only the low 16 bits of the typed number reach the
    // module.
    m_ndm.setPort(index, networkPort(m_strPort));
    m_ndm.setGateWay(index, m_strGateWay.toLatin1().constData());
    m_ndm.setDestName(index, m_strDestIP.toLatin1().constData());
    m_ndm.setDestPort(index, networkPort(m_strDestPort));
    // A list without a selection sends position 255, which the module refuses.
    m_ndm.setBaudrateIndex(index, static_cast<unsigned char>(m_cbBaudrate->currentIndex()));
    m_ndm.setParity(index, static_cast<unsigned char>(m_cbParity->currentIndex()));
    m_ndm.setDataBits(index, static_cast<unsigned char>(m_cbDataBits->currentIndex()));
    // Called once, after every setter for this module.
    m_ndm.setParam(index);
}
