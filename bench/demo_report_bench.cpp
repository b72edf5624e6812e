// The General page's handling of tag reports on the window thread, with 100,000 distinct tags
// already listed: reports per second for repeats and for new tags, with and without the view
// catching up, and the memory the 100,000 rows take.
#include "main_page.h"
#include "tag_report.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kListedTags = 100'000;
// The view catches up once per this many reports: about every 50 ms at 20,000 reports/s.
constexpr int kReportsPerRefresh = 1'000;

CMainPage* g_page = nullptr;

TagReport reportFor(std::uint32_t tagNumber, int antennaIndex) {
    std::array<unsigned char, TagReport::kRecordBytes> record{0xE2, 0x00, 0x68, 0x16};
    for (int i = 0; i < 4; ++i)
        record[static_cast<size_t>(8 + i)] = static_cast<unsigned char>(tagNumber >> (24 - 8 * i));
    record[TagReport::kDeviceNumberOffset] = 1;
    record[TagReport::kAntennaIndexOffset] = static_cast<unsigned char>(antennaIndex);
    return TagReport::copy(record.data(), TagReport::kRecordBytes);
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Reads of tags already listed: a count and an antenna change per report.
void BM_RepeatOfListedTag(benchmark::State& state) {
    std::uint32_t next = 0;
    for (auto _ : state) {
        g_page->handleTagReport(reportFor(next, static_cast<int>(next & 3)));
        next = (next + 7919) % kListedTags;
    }
    g_page->refreshDisplays();
    state.SetItemsProcessed(state.iterations());
}

// The same, with the list and counters brought up to date as the refresh timer would.
void BM_RepeatWithViewRefresh(benchmark::State& state) {
    std::uint32_t next = 0;
    int sinceRefresh = 0;
    for (auto _ : state) {
        g_page->handleTagReport(reportFor(next, static_cast<int>(next & 3)));
        next = (next + 7919) % kListedTags;
        if (++sinceRefresh == kReportsPerRefresh) {
            g_page->refreshDisplays();
            QApplication::processEvents();
            sinceRefresh = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Tags not yet listed: a new row per report, the view catching up as above.
void BM_NewTagWithViewRefresh(benchmark::State& state) {
    static std::uint32_t next = kListedTags;
    int sinceRefresh = 0;
    for (auto _ : state) {
        g_page->handleTagReport(reportFor(next++, 0));
        if (++sinceRefresh == kReportsPerRefresh) {
            g_page->refreshDisplays();
            QApplication::processEvents();
            sinceRefresh = 0;
        }
    }
    g_page->refreshDisplays();
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RepeatOfListedTag);
BENCHMARK(BM_RepeatWithViewRefresh);
BENCHMARK(BM_NewTagWithViewRefresh);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // No module search beyond loopback, and none that waits for answers from a real module.
    qputenv("NETDEV_SEARCH_ADDR", "127.0.0.1");
    QApplication application(argc, argv);
    QTemporaryDir folder; // the page's log file goes here
    QDir::setCurrent(folder.path());

    const long beforePage = residentKiB();
    auto page = std::make_unique<CMainPage>();
    page->resize(800, 600);
    page->show();
    QApplication::processEvents();
    g_page = page.get();
    const long emptyPage = residentKiB();
    for (std::uint32_t tag = 0; tag < kListedTags; ++tag)
        g_page->handleTagReport(reportFor(tag, 0));
    g_page->refreshDisplays();
    QApplication::processEvents();
    const long fullPage = residentKiB();
    std::printf("Resident memory: %ld KiB before the page, %ld KiB with the empty page, "
                "%ld KiB with %d tags listed (%.1f bytes per tag)\n",
                beforePage, emptyPage, fullPage, kListedTags,
                1024.0 * static_cast<double>(fullPage - emptyPage) / kListedTags);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_page = nullptr;
    return 0;
}
