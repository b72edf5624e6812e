/*
 * Builds the main window: the General, Tag access and Communication Parameters pages go onto one
 * tab widget in a vertical layout, with General shown first. The window gets the fixed size
 * mainWindowSize() gives for its logical DPI and sits at kMainWindowPosition.
 */
#include "tessu_demo_dlg.h"

#include "main_page.h"
#include "set_net_para_page.h"
#include "tag_access_page.h"
#include "window_size.h"

#include <QTabWidget>
#include <QVBoxLayout>

CTessuDemoDlg::CTessuDemoDlg(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_mainPage(new CMainPage), m_tagAccess(new CTagAccess), m_setNetPara(new CSetNetPara),
      m_sheet(new QTabWidget(this)) {
    setWindowTitle(QStringLiteral("TessuDemo V1.3"));
    m_sheet->addTab(m_mainPage, tr("General"));
    m_sheet->addTab(m_tagAccess, tr("Tag access"));
    m_sheet->addTab(m_setNetPara, tr("Communication Parameters"));
    m_sheet->setCurrentIndex(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_sheet);

    setFixedSize(mainWindowSize(logicalDpiX(), runningOsVersion()));
    move(kMainWindowPosition);
}
