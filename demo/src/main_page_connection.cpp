// The General page's link and antenna handlers.
#include "main_page.h"

#include "net_device_search.h"
#include "reader_reset.h"
#include "serial_port_list.h"
#include "tessu_demo_app.h"
#include "text_number.h"
#include "wait_cursor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <cstring>

namespace {

// Passed as the third argument of deviceInit only on a serial link; on TCP that argument carries
// the port number instead.
constexpr unsigned kSerialBaudRate = 115200;
// These two are positions in the work-time and power lists, set when an antenna box is checked, so
// reordering those lists changes what gets preselected.
constexpr int kAntennaCheckWorkTimeItem = 10; // "1000"
constexpr int kAntennaCheckPowerItem = 0;     // "30"
constexpr int kVersionBufferBytes = 20;       // the library fills 16
// Power travels to and from the library in tenths of a dBm, while the lists show whole dBm: 300
// shows as 30, and 30 is sent as 300.
constexpr int kDeciDbmPerDbm = 10;
// The port text shown when a search finds no module.
const QString kNoModulePort = QStringLiteral("20058");

} // namespace

void CMainPage::FillSerialPortList() {
    m_serialPorts->clear();
    // Replaces every item; each caller then sets the selection itself.
    m_serialPorts->addItems(systemSerialPortItems());
}

void CMainPage::FillNetDeviceList() {
    QList<NetDevice> devices;
    {
        // The wait cursor covers only the search, which blocks for the module library's search
        // window.
        WaitCursor wait;
        devices = searchNetDevices();
    }
    m_deviceCount = static_cast<quint16>(devices.size());
    m_netDevices->clear();
    for (const NetDevice& device : devices)
        m_netDevices->addItem(device.address, device.port);
    m_netDevices->setCurrentIndex(0);
    // With no module found, any typed address is cleared as well.
    if (m_deviceCount == 0)
        m_netDevices->clearEditText();
    // The first module's port when any was found, else the fixed fallback; showMembers then writes
    // it into the port field.
    m_strPort =
        m_deviceCount != 0 ? QString::number(m_netDevices->itemData(0).toUInt()) : kNoModulePort;
    showMembers();
}

void CMainPage::OnSerialPortMode() {
    // Storing first gives m_nCommMode the new radio state before the visibility follows it.
    storeControls();
    FillSerialPortList();
    // The second item is selected only when there are at least two; with zero or one item nothing
    // is selected.
    m_serialPorts->setCurrentIndex(m_serialPorts->count() > 1 ? 1 : -1);
    applyModeVisibility();
}

void CMainPage::OnTcpMode() {
    storeControls();
    applyModeVisibility();
}

void CMainPage::OnUpdate() {
    // A nonzero mode is TCP/IP and runs a new module search; serial mode lists the ports again and
    // selects none.
    if (m_nCommMode != 0) {
        FillNetDeviceList();
    } else {
        FillSerialPortList();
        m_serialPorts->setCurrentIndex(-1);
    }
}

void CMainPage::OnNetDeviceChosen() {
    m_strPort = QString::number(m_netDevices->currentData().toUInt());
    showMembers();
}

void CMainPage::OnConnect() {
    // The controls are read first so that the mode and the port text are current.
    storeControls();
    WaitCursor wait;
    int initResult;
    if (m_nCommMode != 0) {
        // The address is the combo's text, found or typed, and the port is the leading number of
        // the port text.
        const QByteArray address = m_netDevices->currentText().toLatin1();
        initResult =
            deviceInit(address.constData(), 0, static_cast<unsigned>(leadingInt(m_strPort)));
    } else {
        // The COM number comes from the item text, so "COM3 (...)" gives 3; with nothing selected,
        // 0 is passed.
        const int comNumber =
            m_serialPorts->currentIndex() >= 0 ? comNumberOfItem(m_serialPorts->currentText()) : 0;
        initResult = deviceInit("", comNumber, kSerialBaudRate);
    }
    // Each failure only sets the status line; the page stays Disconnected.
    if (initResult != 0) {
        setStatus(tr("Failed to initialize device."));
        return;
    }
    if (deviceConnect() != 0) {
        setStatus(tr("Failed to connect device ."));
        return;
    }
    // Fills the antenna controls before the state change; on success the firmware text below
    // replaces its status text.
    OnReadAnt();
    // The buffer is zero-filled and strnlen bounds the read, so a version without a terminator
    // shows at most 20 characters.
    char version[kVersionBufferBytes] = {};
    if (GetDevVersion(version) == 0)
        setStatus(tr("Firmware:") + QString::fromLatin1(version, static_cast<qsizetype>(strnlen(
                                                                     version, sizeof version))));
    applyState(PageState::Connected);
    CTessuDemoApp::instance().m_bConnected = 1;
}

void CMainPage::OnDisconnect() {
    // The list and the counters are emptied before the link is closed.
    OnClear();
    {
        WaitCursor wait;
        deviceDisconnect();
        deviceUnInit();
    }
    m_bAnt.fill(0);
    showMembers();
    setStatus(QString());
    applyState(PageState::Disconnected);
    CTessuDemoApp::instance().m_bConnected = 0;
}

void CMainPage::OnReset() {
    storeControls();
    WaitCursor wait;
    // Uses a TCP connection of its own to the module's address and port; an unanswered address
    // costs at most the default three-second wait.
    sendStopFramesOverTcp(m_netDevices->currentText(), static_cast<quint16>(leadingInt(m_strPort)));
}

void CMainPage::OnAntennaCheck(int antenna) {
    storeControls();
    // m_bAnt already holds the box just clicked, because storeControls ran first.
    const bool enabled = m_bAnt[antenna] != 0;
    // Checking resets that antenna's lists to fixed items; unchecking keeps their values but
    // disables them.
    if (enabled) {
        m_workTimes[antenna]->setCurrentIndex(kAntennaCheckWorkTimeItem);
        m_powers[antenna]->setCurrentIndex(kAntennaCheckPowerItem);
    }
    m_workTimes[antenna]->setEnabled(enabled);
    m_powers[antenna]->setEnabled(enabled);
}

void CMainPage::OnReadAnt() {
    WaitCursor wait;
    // On failure the controls are left as they were.
    if (GetAnt(&m_antParams) != 0) {
        setStatus(tr("Failed to get ant parameters."));
        return;
    }
    for (int i = 0; i < 4; ++i) {
        const bool enabled = m_antParams.enabled[i] != 0;
        m_bAnt[i] = m_antParams.enabled[i];
        m_workTimes[i]->setEditText(QString::number(m_antParams.workTimeMs[i]));
        // Deci-dBm become dBm by integer division: 305 shows as 30.
        m_powers[i]->setEditText(QString::number(m_antParams.powerDeciDbm[i] / kDeciDbmPerDbm));
        m_workTimes[i]->setEnabled(enabled);
        m_powers[i]->setEnabled(enabled);
    }
    setStatus(tr("Succeed to get ant parameters."));
    // showMembers pushes m_bAnt into the check boxes.
    showMembers();
}

void CMainPage::OnSetAnt() {
    storeControls();
    for (int i = 0; i < 4; ++i) {
        m_antParams.enabled[i] = static_cast<unsigned char>(m_bAnt[i]);
        // The work time is the leading number of the list text, as leadingInt reads it.
        m_antParams.workTimeMs[i] = leadingInt(m_workTimes[i]->currentText());
        // Any typed number is sent, unchecked; the product wraps as a 32-bit value would.
        m_antParams.powerDeciDbm[i] = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(leadingInt(m_powers[i]->currentText())) * kDeciDbmPerDbm);
    }
    WaitCursor wait;
    setStatus(SetAnt(&m_antParams) == 0 ? tr("Succeed to set ant parameters.")
                                        : tr("Failed to set ant parameters."));
}
