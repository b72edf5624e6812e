// The General page's inventory view: the inventory buttons and the handling of tag reports.
#include "main_page.h"

#include "tag_table_model.h"
#include "wait_cursor.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

#include <atomic>

namespace {

// The page that receives reports; the reader thread reads it, the window thread writes it.
std::atomic<CMainPage*> g_pMainPage{nullptr};

constexpr int kReportCountWrap = 0xFFFFFE; // 16,777,214 shows as 0

} // namespace

int nextReportCount(int reportCount) {
    const int next = reportCount + 1;
    return next >= kReportCountWrap ? 0 : next;
}

void TESSU_CALL OnTagReport(unsigned char /*code*/, void* record, int length) {
    if (!record || !TagReport::acceptsLength(length) || !g_pMainPage.load())
        return;
    // The record is the library's and only valid during this call.
    const TagReport report = TagReport::copy(record, length);
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    // The page is looked up again on the window thread, where it is destroyed, so a report
    // queued just before the window closed finds no page and is dropped.
    QMetaObject::invokeMethod(
        application,
        [report] {
            CMainPage* page = g_pMainPage.load();
            if (page && page->acceptsReports())
                page->handleTagReport(report);
        },
        Qt::QueuedConnection);
}

void CMainPage::setReportTarget(CMainPage* page) {
    g_pMainPage.store(page);
}

void CMainPage::clearReportTarget(CMainPage* page) {
    g_pMainPage.compare_exchange_strong(page, nullptr);
}

void CMainPage::handleTagReport(const TagReport& report) {
    m_nCounts = nextReportCount(m_nCounts);
    const Epc epc = report.epc();
    if (m_logFile.isOpen() && m_autoSave->isChecked())
        m_logFile.appendLine(epcText(epc));
    if (m_tagModel->countRead(epc, report.antennaNumber(), report.deviceNumber(), m_bMultiRow != 0))
        ++m_nTagCounts;
    scheduleRefresh();
}

void CMainPage::scheduleRefresh() {
    if (!m_refreshTimer->isActive())
        m_refreshTimer->start();
}

void CMainPage::refreshDisplays() {
    m_refreshTimer->stop();
    m_countsLabel->setText(QString::number(m_nCounts));
    m_tagCountsLabel->setText(QString::number(m_nTagCounts));
    m_tagModel->publishPending();
}

void CMainPage::OnInvOnce() {
    WaitCursor wait;
    BeginOnceInv(OnTagReport);
}

void CMainPage::OnStart() {
    {
        WaitCursor wait;
        BeginMultiInv(OnTagReport);
    }
    applyState(PageState::InventoryRunning);
}

void CMainPage::OnStop() {
    StopInv();
    applyState(PageState::Connected);
}

void CMainPage::OnClear() {
    m_tagModel->clear();
    m_nTagCounts = 0;
    m_nCounts = 0;
    refreshDisplays();
}

void CMainPage::OnSort(Qt::SortOrder order) {
    m_tagModel->sortByData(order);
    refreshDisplays();
}

void CMainPage::OnMultiRow() {
    storeControls();
}
