/*
 * The General page: the connection choice, antenna parameters, and the tag list with its counters.
 * The constructor builds the controls, wires their handlers, copies the stored m_ members into the
 * controls, and registers the page as the report target until the destructor clears it.
 * showMembers and storeControls move values between the members and the controls in opposite
 * directions. applyState sets which buttons are enabled for each page state. A single-shot timer
 * lets the list and counters catch up with reports in batches.
 */
#include "main_page.h"

#include "message_box.h"
#include "tag_table_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The work-time lists run from 0 to 5000 ms in steps of 100, which gives 51 items. Item 20 is
// 2000.
constexpr int kWorkTimeStepMs = 100;
constexpr int kWorkTimeMaxMs = 5000;
constexpr int kWorkTimeStartItem = 20; // "2000"
// The power lists run down from 30 to 20 dBm, 11 items, so item 0 is 30.
constexpr int kPowerMaxDbm = 30;
constexpr int kPowerMinDbm = 20;
// Five characters are enough for any TCP port up to 65535.
constexpr int kPortTextLimit = 5;
// Counter and list refreshes while reports stream in: often enough to look live, seldom
// enough that a thousand reports a second cost a few repaints.
constexpr int kRefreshIntervalMs = 50;

// Short editable lists, sized for their few digits as in the dialog's design.
void makeCompactEditable(QComboBox* combo, int characters) {
    combo->setEditable(true);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(characters);
}

template <typename Widget, typename... Args> Widget* named(const char* objectName, Args&&... args) {
    // Each control is given an object name, so it can be found by name apart from its translated
    // text.
    auto* widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(QString::fromLatin1(objectName));
    return widget;
}

} // namespace

// buildControls must run before connectHandlers and showMembers, because both use the control
// pointers it fills in.
CMainPage::CMainPage(QWidget* parent)
    : QWidget(parent), m_tagModel(new TagTableModel(this)), m_refreshTimer(new QTimer(this)) {
    buildControls();
    connectHandlers();
    // Single shot: each start gives one refreshDisplays 50 ms later, and the timer must be started
    // again for the next one.
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(kRefreshIntervalMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &CMainPage::refreshDisplays);

    showMembers();
    setReportTarget(this);
    FillSerialPortList();
    FillNetDeviceList();
    // Item 1 is selected when the list has more than one entry; otherwise nothing is selected.
    m_serialPorts->setCurrentIndex(m_serialPorts->count() > 1 ? 1 : -1);
    for (QComboBox* workTime : m_workTimes) {
        for (int ms = 0; ms <= kWorkTimeMaxMs; ms += kWorkTimeStepMs)
            workTime->addItem(QString::number(ms));
        workTime->setCurrentIndex(kWorkTimeStartItem);
    }
    for (QComboBox* power : m_powers) {
        for (int dbm = kPowerMaxDbm; dbm >= kPowerMinDbm; --dbm)
            power->addItem(QString::number(dbm));
        power->setCurrentIndex(0);
    }
    applyModeVisibility();
    applyState(PageState::Disconnected);
    // A log file that fails to open only shows a message; the page is still built.
    if (!m_logFile.open())
        showMessage(this, tr("Error"), tr("Failed to open data file"));
}

CMainPage::~CMainPage() {
    // Unregisters the page so reports no longer reach it once it is destroyed.
    clearReportTarget(this);
}

void CMainPage::buildControls() {
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(buildConnectionPanel());
    layout->addWidget(buildInventoryPanel(), 1);
}

QWidget* CMainPage::buildConnectionPanel() {
    auto* panel = new QWidget;
    // A Maximum horizontal policy keeps this panel at its preferred width. The inventory panel,
    // added with stretch 1, takes the extra width.
    panel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);

    auto* modeBox = new QGroupBox(tr("Communication mode"));
    auto* mode = new QGridLayout(modeBox);
    m_serialRadio = named<QRadioButton>("serialRadio", tr("SerialPort"));
    m_tcpRadio = named<QRadioButton>("tcpRadio", tr("TCP/IP"));
    m_netDevices = named<QComboBox>("netDeviceCombo");
    makeCompactEditable(m_netDevices, 15); // a dotted IPv4 address
    m_serialPorts = named<QComboBox>("serialPortCombo");
    m_updateButton = named<QPushButton>("updateButton", tr("Update"));
    m_portLabel = named<QLabel>("portLabel", tr("Port"));
    m_portEdit = named<QLineEdit>("portEdit");
    m_portEdit->setMaxLength(kPortTextLimit);
    // Seven digit widths hold the five allowed digits plus room for the frame.
    m_portEdit->setMaximumWidth(
        m_portEdit->fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
    m_portEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_portEdit));
    mode->addWidget(m_serialRadio, 0, 0);
    mode->addWidget(m_tcpRadio, 0, 1);
    // The two lists share one place; the mode shows one of them.
    mode->addWidget(m_netDevices, 1, 0, 1, 2);
    mode->addWidget(m_serialPorts, 1, 0, 1, 2);
    mode->addWidget(m_updateButton, 1, 2, 2, 1);
    mode->addWidget(m_portLabel, 2, 0);
    mode->addWidget(m_portEdit, 2, 1);
    column->addWidget(modeBox);

    auto* linkButtons = new QHBoxLayout;
    m_connectButton = named<QPushButton>("connectButton", tr("Connect"));
    m_disconnectButton = named<QPushButton>("disconnectButton", tr("Disconnect"));
    m_resetButton = named<QPushButton>("resetButton", tr("Reset"));
    linkButtons->addWidget(m_connectButton);
    linkButtons->addWidget(m_disconnectButton);
    linkButtons->addWidget(m_resetButton);
    column->addLayout(linkButtons);

    auto* antennaBox = new QGroupBox(tr("Antenna parameters"));
    auto* antennas = new QGridLayout(antennaBox);
    antennas->addWidget(new QLabel(tr("Work time(ms) Power(dbm)")), 0, 1, 1, 2);
    // Control indices run from 0 to 3, while names and labels run from 1 to 4, for example
    // antennaBox1 and workTimeCombo1.
    for (int i = 0; i < 4; ++i) {
        const QByteArray suffix = QByteArray::number(i + 1);
        m_antennaBoxes[i] = named<QCheckBox>("antennaBox" + suffix, QString::number(i + 1));
        m_workTimes[i] = named<QComboBox>("workTimeCombo" + suffix);
        makeCompactEditable(m_workTimes[i], 4);
        m_powers[i] = named<QComboBox>("powerCombo" + suffix);
        makeCompactEditable(m_powers[i], 2);
        antennas->addWidget(m_antennaBoxes[i], i + 1, 0);
        antennas->addWidget(m_workTimes[i], i + 1, 1);
        antennas->addWidget(m_powers[i], i + 1, 2);
    }
    auto* antennaButtons = new QHBoxLayout;
    m_readButton = named<QPushButton>("readButton", tr("Read"));
    m_setButton = named<QPushButton>("setButton", tr("Set"));
    antennaButtons->addWidget(m_readButton);
    antennaButtons->addWidget(m_setButton);
    antennas->addLayout(antennaButtons, 5, 0, 1, 3);
    column->addWidget(antennaBox);

    m_statusLine = named<QLabel>("statusLine");
    column->addWidget(m_statusLine);
    column->addStretch();
    return panel;
}

QWidget* CMainPage::buildInventoryPanel() {
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);

    auto* counters = new QHBoxLayout;
    m_tagCountsLabel = named<QLabel>("tagCountsLabel", QStringLiteral("0"));
    m_countsLabel = named<QLabel>("countsLabel", QStringLiteral("0"));
    counters->addStretch();
    counters->addWidget(new QLabel(tr("Tag counts：")));
    counters->addWidget(m_tagCountsLabel, 1);
    counters->addWidget(new QLabel(tr("Counts：")));
    counters->addWidget(m_countsLabel, 1);
    column->addLayout(counters);

    m_tagList = named<QTableView>("tagList");
    m_tagList->setModel(m_tagModel);
    m_tagList->verticalHeader()->hide();
    // Rows of one text line, all of one height, so long lists scroll without measuring rows.
    m_tagList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Six pixels above the font height leave padding around the single text line.
    m_tagList->verticalHeader()->setDefaultSectionSize(m_tagList->fontMetrics().height() + 6);
    m_tagList->horizontalHeader()->setSectionsClickable(false);
    m_tagList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tagList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tagList->setWordWrap(false);
    for (int c = 0; c < TagTableModel::ColumnCount; ++c)
        m_tagList->setColumnWidth(c, TagTableModel::columnWidth(c));
    column->addWidget(m_tagList, 1);

    auto* optionsBox = new QGroupBox;
    auto* options = new QHBoxLayout(optionsBox);
    m_ascending = named<QRadioButton>("ascendingRadio", tr("Ascending"));
    m_descending = named<QRadioButton>("descendingRadio", tr("Descending"));
    // Although hidden, the box's checked state is still stored by storeControls and restored by
    // showMembers.
    m_multiRowBox = named<QCheckBox>("multiRowBox", QStringLiteral("不同天线显示多行"));
    m_multiRowBox->hide(); // kept for its behaviour; the operator cannot reach it
    m_autoSave = named<QCheckBox>("autoSaveBox", tr("Auto save as file"));
    options->addWidget(m_ascending);
    options->addWidget(m_descending);
    options->addWidget(m_multiRowBox);
    options->addStretch();
    options->addWidget(m_autoSave);
    column->addWidget(optionsBox);

    auto* inventoryButtons = new QHBoxLayout;
    m_invOnceButton = named<QPushButton>("invOnceButton", tr("Inv Once"));
    m_startButton = named<QPushButton>("startButton", tr("Start"));
    m_stopButton = named<QPushButton>("stopButton", tr("Stop"));
    m_clearButton = named<QPushButton>("clearButton", tr("Clear"));
    for (QPushButton* button : {m_invOnceButton, m_startButton, m_stopButton, m_clearButton})
        inventoryButtons->addWidget(button);
    column->addLayout(inventoryButtons);
    return panel;
}

void CMainPage::connectHandlers() {
    connect(m_serialRadio, &QRadioButton::clicked, this, &CMainPage::OnSerialPortMode);
    connect(m_tcpRadio, &QRadioButton::clicked, this, &CMainPage::OnTcpMode);
    connect(m_updateButton, &QPushButton::clicked, this, &CMainPage::OnUpdate);
    connect(m_netDevices, &QComboBox::activated, this, &CMainPage::OnNetDeviceChosen);
    connect(m_connectButton, &QPushButton::clicked, this, &CMainPage::OnConnect);
    connect(m_disconnectButton, &QPushButton::clicked, this, &CMainPage::OnDisconnect);
    connect(m_resetButton, &QPushButton::clicked, this, &CMainPage::OnReset);
    for (int i = 0; i < 4; ++i)
        connect(m_antennaBoxes[i], &QCheckBox::clicked, this, [this, i] { OnAntennaCheck(i); });
    connect(m_readButton, &QPushButton::clicked, this, &CMainPage::OnReadAnt);
    connect(m_setButton, &QPushButton::clicked, this, &CMainPage::OnSetAnt);
    connect(m_invOnceButton, &QPushButton::clicked, this, &CMainPage::OnInvOnce);
    connect(m_startButton, &QPushButton::clicked, this, &CMainPage::OnStart);
    connect(m_stopButton, &QPushButton::clicked, this, &CMainPage::OnStop);
    connect(m_clearButton, &QPushButton::clicked, this, &CMainPage::OnClear);
    connect(m_ascending, &QRadioButton::clicked, this, [this] { OnSort(Qt::AscendingOrder); });
    connect(m_descending, &QRadioButton::clicked, this, [this] { OnSort(Qt::DescendingOrder); });
    connect(m_multiRowBox, &QCheckBox::clicked, this, &CMainPage::OnMultiRow);
}

// Copies the controls into the members as 0 or 1 flags and the port text. This is the reverse of
// showMembers.
void CMainPage::storeControls() {
    m_nCommMode = m_tcpRadio->isChecked() ? 1 : 0;
    for (int i = 0; i < 4; ++i)
        m_bAnt[i] = m_antennaBoxes[i]->isChecked() ? 1 : 0;
    m_bMultiRow = m_multiRowBox->isChecked() ? 1 : 0;
    m_strPort = m_portEdit->text();
}

void CMainPage::showMembers() {
    (m_nCommMode != 0 ? m_tcpRadio : m_serialRadio)->setChecked(true);
    for (int i = 0; i < 4; ++i)
        m_antennaBoxes[i]->setChecked(m_bAnt[i] != 0);
    m_multiRowBox->setChecked(m_bMultiRow != 0);
    // A stored port longer than the edit's limit is cut to its first five characters.
    m_portEdit->setText(m_strPort.left(kPortTextLimit));
}

// Enable states by page state. Update, the antenna boxes, Clear and the sort buttons are always
// on; the antenna combos follow their boxes and Read. Read and Set stay off while a continuous
// inventory runs, because the library refuses every command then.
void CMainPage::applyState(PageState state) {
    // For example, in Connected the link choices are off, while Disconnect, Reset, Read, Set, Inv
    // Once and Start are on and Stop is off. In InventoryRunning only Stop and Reset of these stay
    // on, and auto save is locked.
    m_state = state;
    const bool disconnected = state == PageState::Disconnected;
    const bool connected = state == PageState::Connected;
    const bool running = state == PageState::InventoryRunning;
    for (QWidget* linkChoice :
         std::initializer_list<QWidget*>{m_connectButton, m_serialRadio, m_tcpRadio, m_netDevices,
                                         m_portLabel, m_portEdit, m_serialPorts})
        linkChoice->setEnabled(disconnected);
    m_disconnectButton->setEnabled(connected);
    m_resetButton->setEnabled(!disconnected);
    m_readButton->setEnabled(connected);
    m_setButton->setEnabled(connected);
    m_invOnceButton->setEnabled(connected);
    m_startButton->setEnabled(connected);
    m_stopButton->setEnabled(running);
    m_autoSave->setEnabled(!running);
}

void CMainPage::applyModeVisibility() {
    // Follows m_nCommMode rather than the radio buttons, so the members must be current before
    // this is called.
    const bool tcp = m_nCommMode != 0;
    m_netDevices->setVisible(tcp);
    m_portLabel->setVisible(tcp);
    m_portEdit->setVisible(tcp);
    m_serialPorts->setVisible(!tcp);
}

void CMainPage::setStatus(const QString& text) {
    m_statusLine->setText(text);
}
