// The main window: the three pages on tabs, at a fixed place and size.
#ifndef TESSU_DEMO_DLG_H
#define TESSU_DEMO_DLG_H

#include <QDialog>

class CMainPage;
class CSetNetPara;
class CTagAccess;
class QTabWidget;

class CTessuDemoDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CTessuDemoDlg(QWidget* parent = nullptr);

    QTabWidget* sheet() const { return m_sheet; }

  private:
    CMainPage* m_mainPage;
    CTagAccess* m_tagAccess;
    CSetNetPara* m_setNetPara;
    QTabWidget* m_sheet;
};

#endif
