// The General page: the link to the reader, the antennas, and the inventory view.
#ifndef TESSU_DEMO_MAIN_PAGE_H
#define TESSU_DEMO_MAIN_PAGE_H

#include "Tessu.h"
#include "tag_log_file.h"
#include "tag_report.h"

#include <QString>
#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QTimer;
class TagTableModel;

// The page's TagReportCallback. It runs on the library's reader thread, copies the record and
// queues it to the window thread; it never touches a widget. A report that arrives after the
// page is gone is dropped.
void TESSU_CALL OnTagReport(unsigned char code, void* record, int length);

// The reports counter counts up to 16,777,213 and then starts again at 0.
int nextReportCount(int reportCount);

class CMainPage : public QWidget {
    Q_OBJECT
  public:
    explicit CMainPage(QWidget* parent = nullptr);
    ~CMainPage() override;

    // The whole handling of one report on the window thread: counters, log line, list row.
    void handleTagReport(const TagReport& report);
    // Reports are taken while the page holds a link; later ones belong to a closed link.
    bool acceptsReports() const { return m_state != PageState::Disconnected; }

    const TagTableModel& tagTable() const { return *m_tagModel; }
    // Brings the list and the counters up to date now instead of at the next refresh tick.
    void refreshDisplays();

  private:
    enum class PageState { Disconnected, Connected, InventoryRunning };

    void buildControls();
    QWidget* buildConnectionPanel();
    QWidget* buildInventoryPanel();
    void connectHandlers();

    // The data exchange: store copies the controls into the members, show the reverse.
    void storeControls();
    void showMembers();
    void applyState(PageState state);
    void applyModeVisibility();
    void setStatus(const QString& text);

    void FillSerialPortList();
    void FillNetDeviceList();

    void OnSerialPortMode();
    void OnTcpMode();
    void OnUpdate();
    void OnNetDeviceChosen();
    void OnConnect();
    void OnDisconnect();
    void OnReset();
    void OnAntennaCheck(int antenna);
    void OnReadAnt();
    void OnSetAnt();

    void OnInvOnce();
    void OnStart();
    void OnStop();
    void OnClear();
    void OnSort(Qt::SortOrder order);
    void OnMultiRow();
    void scheduleRefresh();

    // The page that OnTagReport hands reports to.
    static void setReportTarget(CMainPage* page);
    static void clearReportTarget(CMainPage* page);

    // Members bound to controls.
    int m_nCommMode = 1; // 0 serial port, 1 TCP/IP
    std::array<int, 4> m_bAnt{};
    QString m_strPort;
    int m_bMultiRow = 0; // a read matches a row only on the same antenna too

    AntennaParams m_antParams{};
    quint16 m_deviceCount = 0;
    PageState m_state = PageState::Disconnected;

    int m_nTagCounts = 0; // distinct tags
    int m_nCounts = 0;    // reports
    TagTableModel* m_tagModel;
    TagLogFile m_logFile;
    QTimer* m_refreshTimer;

    // Communication mode and link.
    QRadioButton* m_serialRadio;
    QRadioButton* m_tcpRadio;
    QComboBox* m_serialPorts;
    QComboBox* m_netDevices;
    QLabel* m_portLabel;
    QLineEdit* m_portEdit;
    QPushButton* m_updateButton;
    QPushButton* m_connectButton;
    QPushButton* m_disconnectButton;
    QPushButton* m_resetButton;
    // Antennas.
    std::array<QCheckBox*, 4> m_antennaBoxes;
    std::array<QComboBox*, 4> m_workTimes;
    std::array<QComboBox*, 4> m_powers;
    QPushButton* m_readButton;
    QPushButton* m_setButton;
    QLabel* m_statusLine;
    // Inventory view.
    QTableView* m_tagList;
    QLabel* m_tagCountsLabel;
    QLabel* m_countsLabel;
    QRadioButton* m_ascending;
    QRadioButton* m_descending;
    QCheckBox* m_multiRowBox;
    QCheckBox* m_autoSave;
    QPushButton* m_invOnceButton;
    QPushButton* m_startButton;
    QPushButton* m_stopButton;
    QPushButton* m_clearButton;
};

#endif
