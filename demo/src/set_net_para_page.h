// The "Communication Parameters" page: finds the reader's serial-to-Ethernet modules through
// the module library, shows one module's network and serial settings and writes new ones.
#ifndef TESSU_DEMO_SET_NET_PARA_PAGE_H
#define TESSU_DEMO_SET_NET_PARA_PAGE_H

#include "NetDevManage.h"

#include <QString>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The module library's functions that the page calls, bound by name.
struct NetDevFunctions {
    decltype(&NDM_StartSearchDev) startSearchDev = nullptr;
    decltype(&NDM_GetDevID) getDevID = nullptr;
    decltype(&NDM_GetIPMode) getIPMode = nullptr;
    decltype(&NDM_GetIP) getIP = nullptr;
    decltype(&NDM_GetPort) getPort = nullptr;
    decltype(&NDM_GetWorkMode) getWorkMode = nullptr;
    decltype(&NDM_GetNetMask) getNetMask = nullptr;
    decltype(&NDM_GetGateWay) getGateWay = nullptr;
    decltype(&NDM_GetDestName) getDestName = nullptr;
    decltype(&NDM_GetDestPort) getDestPort = nullptr;
    decltype(&NDM_GetBaudrateIndex) getBaudrateIndex = nullptr;
    decltype(&NDM_GetParity) getParity = nullptr;
    decltype(&NDM_GetDataBits) getDataBits = nullptr;
    decltype(&NDM_SetIPMode) setIPMode = nullptr;
    decltype(&NDM_SetIP) setIP = nullptr;
    decltype(&NDM_SetPort) setPort = nullptr;
    decltype(&NDM_SetWorkMode) setWorkMode = nullptr;
    decltype(&NDM_SetNetMask) setNetMask = nullptr;
    decltype(&NDM_SetGateWay) setGateWay = nullptr;
    decltype(&NDM_SetDestName) setDestName = nullptr;
    decltype(&NDM_SetDestPort) setDestPort = nullptr;
    decltype(&NDM_SetBaudrateIndex) setBaudrateIndex = nullptr;
    decltype(&NDM_SetParity) setParity = nullptr;
    decltype(&NDM_SetDataBits) setDataBits = nullptr;
    decltype(&NDM_SetParam) setParam = nullptr;

    // Binds every function from the module library (loading it on first use).
    static NetDevFunctions fromLibrary();

    // Empty when every function is bound; otherwise what to tell the operator.
    QString missingText() const;
};

class CSetNetPara : public QWidget {
    Q_OBJECT
  public:
    // Binds the module library's functions when the page is first shown.
    explicit CSetNetPara(QWidget* parent = nullptr);
    // Uses the given functions instead (tests stand in for the module library this way).
    explicit CSetNetPara(const NetDevFunctions& functions, QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void buildControls();
    void fillFixedLists();
    void connectHandlers();

    // The data exchange: store copies the edit fields into the members, show the reverse.
    void storeControls();
    void showMembers();

    // Binds the functions on first use; false (after telling the operator) when one is missing.
    bool functionsReady();
    void tell(const QString& text);

    void OnBnClickedSearch();
    void OnSelectModule();
    void OnDblClickModule();
    void OnBnClickedModify();
    void OnBnClickedDefault();
    void OnBnClickedSet();

    NetDevFunctions m_ndm;
    bool m_bBound = false;

    quint16 m_nDevCount = 0; // modules found by the last search
    int m_nSelected = 0;     // row of the selected module, -1 when a click selected none

    QString m_strIP;
    QString m_strNetMask;
    QString m_strPort;
    QString m_strGateWay;
    QString m_strDestIP;
    QString m_strDestPort;

    QTableWidget* m_listModules = nullptr;
    QComboBox* m_cbWorkMode = nullptr;
    QComboBox* m_cbIPMode = nullptr;
    QComboBox* m_cbBaudrate = nullptr;
    QComboBox* m_cbParity = nullptr;
    QComboBox* m_cbDataBits = nullptr;
    QComboBox* m_cbStopBits = nullptr;
    QLineEdit* m_editIP = nullptr;
    QLineEdit* m_editNetMask = nullptr;
    QLineEdit* m_editPort = nullptr;
    QLineEdit* m_editGateWay = nullptr;
    QLineEdit* m_editDestIP = nullptr;
    QLineEdit* m_editDestPort = nullptr;
    QPushButton* m_btnSearch = nullptr;
    QPushButton* m_btnModify = nullptr;
    QPushButton* m_btnDefault = nullptr;
    QPushButton* m_btnSet = nullptr;
};

#endif
