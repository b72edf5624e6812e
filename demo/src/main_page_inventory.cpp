// The General page's inventory view: the inventory buttons and the handling of tag reports.
#include "main_page.h"

#include "tag_table_model.h"
#include "wait_cursor.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// The page that receives reports; the reader thread reads it, the window thread writes it.
std::atomic<CMainPage*> g_pMainPage{nullptr};

// Reports copied on the reader thread and waiting for the window thread. Only the report that
// finds the list empty posts an event, so a burst costs one event, not one per report.
std::mutex g_pendingMutex;
std::vector<TagReport> g_pendingReports;

// Runs on the window thread, where the page is destroyed: a batch queued just before the
// window closed finds no page and is dropped. Each report is still handled as one unit.
void deliverPendingReports() {
    std::vector<TagReport> reports;
    {
        std::lock_guard<std::mutex> lock(g_pendingMutex);
        reports.swap(g_pendingReports);
    }
    CMainPage* page = g_pMainPage.load();
    if (!page || !page->acceptsReports())
        return;
    for (const TagReport& report : reports)
        page->handleTagReport(report);
}

constexpr int kReportCountWrap = 0xFFFFFE; // 16,777,214 shows as 0

} // namespace

int nextReportCount(int reportCount) {
    const int next = reportCount + 1;
    return next >= kReportCountWrap ? 0 : next;
}

void TESSU_CALL OnTagReport(unsigned char /*code*/, void* record, int length) {
    if (!record || !TagReport::acceptsLength(length) || !g_pMainPage.load())
        return;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    bool firstWaiting = false;
    {
        std::lock_guard<std::mutex> lock(g_pendingMutex);
        firstWaiting = g_pendingReports.empty();
        // The record is the library's and only valid during this call.
        g_pendingReports.push_back(TagReport::copy(record, length));
    }
    if (firstWaiting)
        QMetaObject::invokeMethod(application, deliverPendingReports, Qt::QueuedConnection);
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
