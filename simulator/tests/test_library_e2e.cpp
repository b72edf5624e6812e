// The Tessu library against the simulated reader, one case table over TCP and the
// pseudo-terminal: inventories, tag memory flows, antennas and settings end to end.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "Tessu.h"
#include "tessu_sim/simulator.h"
#include "test_field.h"
#include "test_link.h"

namespace tessu::sim {
namespace {

using namespace std::chrono_literals;

using test::Link;
// COM number used both to create the pseudo-terminal and to point deviceInit at it.
constexpr int kComNumber = 130;
// Request code the library sends on connect and five times after an inventory ends. The tests
// count it to know those moments have passed.
constexpr std::uint8_t kStopCode = 0x2B;
// Device number the field starts with. Every report carries it in record byte 14 until SetDeviceNo
// changes it.
constexpr std::uint8_t kDeviceNumber = 5;
// Password passed with tag commands whose target needs none.
const unsigned char kZeroPassword[4] = {0, 0, 0, 0};

using test::epcNumber;

// One callback delivery: the report code and a copy of the 16-byte record. In the record, byte 11
// is the last EPC byte, 14 the device number and 15 the antenna index.
struct Report {
    unsigned char code;
    std::array<std::uint8_t, 16> record;
};

// What the library's callback delivered; it runs on the reader thread.
struct ReportLog {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Report> reports;

    void clear() {
        std::lock_guard lock(mutex);
        reports.clear();
    }
    // Returns a copy taken under the lock, so callers can iterate while the reader thread keeps
    // appending.
    std::vector<Report> snapshot() {
        std::lock_guard lock(mutex);
        return reports;
    }
    bool waitForCount(std::size_t count) {
        std::unique_lock lock(mutex);
        // Waits up to 5 s for at least count reports. It returns false on timeout instead of
        // blocking the test for good.
        return arrived.wait_for(lock, 5s, [&] { return reports.size() >= count; });
    }
    // (last EPC byte, antenna index) of every report
    std::set<std::pair<int, int>> tagsAndAntennas() {
        std::set<std::pair<int, int>> seen;
        for (const Report& report : snapshot())
            seen.insert({report.record[11], report.record[15]});
        return seen;
    }
} g_log;

void TESSU_CALL collectReport(unsigned char code, void* record, int length) {
    // An ASSERT inside a void callback only returns from this call. A record of another length is
    // marked as a failure and dropped from the log.
    ASSERT_EQ(length, 16);
    Report report{code, {}};
    // The record is copied into the log by value, so the log keeps no pointer into the caller's
    // memory.
    std::memcpy(report.record.data(), record, 16);
    {
        std::lock_guard lock(g_log.mutex);
        g_log.reports.push_back(report);
    }
    // Notifying after the lock is released lets a waiter in waitForCount take the mutex at once.
    g_log.arrived.notify_all();
}

SimulatorConfig field() {
    // 100 ms per antenna at 1000 reports per second and device number 5. Only antenna indexes 0
    // and 1 are enabled, so tag 3 is never read.
    return test::threeTagField(100, 1000, kDeviceNumber);
}

class LibraryAgainstSimulator : public ::testing::TestWithParam<Link> {
  protected:
    void SetUp() override {
        // g_log is global and shared by every case and both links, so it must be emptied before
        // each case.
        g_log.clear();
        if (GetParam() == Link::Tcp) {
            const std::uint16_t port = simulator.startTcp();
            ASSERT_NE(port, 0);
            // Over TCP, deviceInit takes the host and the port startTcp bound, with COM number 0.
            ASSERT_EQ(deviceInit("127.0.0.1", 0, port), 0);
        } else {
            ASSERT_FALSE(simulator.startPty(kComNumber).empty());
            // Over the serial link, deviceInit takes no host, the COM number and 115200 in its
            // third argument.
            ASSERT_EQ(deviceInit(nullptr, kComNumber, 115200), 0);
        }
        ASSERT_EQ(deviceConnect(), 0) << GetLastErrorMessage();
        // The library sends one stop frame on connect. Waiting for it proves the simulator answers
        // before the case starts.
        ASSERT_TRUE(simulator.waitForRequests(kStopCode, 1)) << "no stop frame on connect";
    }
    void TearDown() override {
        deviceDisconnect();
        deviceUnInit();
    }

    // A single inventory, waited for until the library's reader thread has sent its five
    // stop frames, which it does only after every enabled antenna reported finished.
    void runSingleInventory() {
        // Stop frames are counted before starting, because connect has already sent one. The wait
        // below needs five more than this, not five in all.
        const std::size_t stopsBefore = simulator.requestCount(kStopCode);
        ASSERT_EQ(BeginOnceInv(collectReport), 0) << GetLastErrorMessage();
        ASSERT_TRUE(simulator.waitForRequests(kStopCode, stopsBefore + 5))
            << "the single inventory did not end by itself";
    }

    Simulator simulator{field()};
};

TEST_P(LibraryAgainstSimulator, SingleInventoryEndsByItselfAndReportsEveryVisibleTag) {
    runSingleInventory();
    const std::set<std::pair<int, int>> expected{{1, 0}, {2, 0}, {2, 1}};
    EXPECT_EQ(g_log.tagsAndAntennas(), expected);
    for (const Report& report : g_log.snapshot()) {
        EXPECT_EQ(report.code, TESSU_REPORT_SINGLE);
        EXPECT_EQ(report.record[14], kDeviceNumber);
    }
    // The simulator's run ended without StopInv being called.
    EXPECT_FALSE(simulator.inventoryRunning());
}

TEST_P(LibraryAgainstSimulator, ContinuousInventoryRunsUntilStopInv) {
    ASSERT_EQ(BeginMultiInv(collectReport), 0) << GetLastErrorMessage();
    // 150 reports at 1000 per second take about 150 ms, past antenna 0's 100 ms, so antenna 1 has
    // reported as well.
    ASSERT_TRUE(g_log.waitForCount(150)); // past the first antenna's 100 ms at 1000 reads/s
    const std::size_t stopsBefore = simulator.requestCount(kStopCode);
    ASSERT_EQ(StopInv(), 0);
    ASSERT_TRUE(simulator.waitForRequests(kStopCode, stopsBefore + 5));
    // After the five stop frames the simulator must stop its inventory within 1 s.
    EXPECT_TRUE(simulator.waitForInventoryIdle(1s));

    const std::size_t afterStop = g_log.snapshot().size();
    // Any report still in flight after the stop would show up during this 300 ms.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(g_log.snapshot().size(), afterStop) << "reports after the inventory ended";
    for (const Report& report : g_log.snapshot())
        EXPECT_EQ(report.code, TESSU_REPORT_CONTINUOUS);
    const std::set<std::pair<int, int>> expected{{1, 0}, {2, 0}, {2, 1}};
    EXPECT_EQ(g_log.tagsAndAntennas(), expected);
}

TEST_P(LibraryAgainstSimulator, WriteUserBankThenReadItBack) {
    const unsigned char words[4] = {0xCA, 0xFE, 0x12, 0x34};
    // Bank 3, word 4, two words: 4 bytes written at byte offset 4 × 2 = 8, which is why the check
    // below reads user bytes 8 to 11.
    ASSERT_EQ(WriteTagData(3, 4, 2, words, kZeroPassword), 0) << GetLastErrorMessage();
    unsigned char readBack[4] = {};
    ASSERT_EQ(ReadTagData(3, 4, 2, readBack, kZeroPassword), 0) << GetLastErrorMessage();
    EXPECT_EQ(0, std::memcmp(readBack, words, 4));
    // Tag commands act on the first live tag of an enabled antenna. That is tag 1, on antenna
    // index 0.
    const Bytes user = simulator.readBank(epcNumber(1), Bank::User);
    EXPECT_EQ(Bytes(user.begin() + 8, user.begin() + 12), Bytes(words, words + 4))
        << "the first tag in the field holds the words";
}

TEST_P(LibraryAgainstSimulator, LockedEpcIsWritableOnlyWithTheAccessPassword) {
    const unsigned char access[4] = {0x12, 0x34, 0x56, 0x78};
    // Bank 0, word 2, two words: the value then given to LockTag as the access password.
    ASSERT_EQ(WriteTagData(0, 2, 2, access, kZeroPassword), 0) << GetLastErrorMessage();
    ASSERT_EQ(LockTag(2, 2, access), 0) << GetLastErrorMessage();

    const Epc renamed = epcNumber(0x99);
    // Bank 1 from word 2 for 6 words is 12 bytes, the whole Epc. The write is refused without the
    // access password, and the tag keeps its old EPC.
    EXPECT_EQ(WriteTagData(1, 2, 6, renamed.data(), kZeroPassword), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_REFUSED);
    EXPECT_FALSE(simulator.findTag(renamed).has_value());

    ASSERT_EQ(WriteTagData(1, 2, 6, renamed.data(), access), 0) << GetLastErrorMessage();
    const auto tag = simulator.findTag(renamed);
    ASSERT_TRUE(tag.has_value()) << "the written EPC is not the tag's EPC";
    // Finding the tag under its new EPC shows the write went through, and the lock state of the
    // EPC area stays Secured.
    EXPECT_EQ(tag->lock(LockArea::Epc), LockState::Secured);
}

TEST_P(LibraryAgainstSimulator, KilledTagIsNeverReportedAgain) {
    const unsigned char kill[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    // Bank 0, word 0, two words: the kill password. KillTag with a value differing in its last
    // byte is refused.
    ASSERT_EQ(WriteTagData(0, 0, 2, kill, kZeroPassword), 0) << GetLastErrorMessage();
    const unsigned char wrongKill[4] = {0xDE, 0xAD, 0xBE, 0xEE};
    EXPECT_EQ(KillTag(wrongKill, kZeroPassword), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_REFUSED);
    ASSERT_EQ(KillTag(kill, kZeroPassword), 0) << GetLastErrorMessage();
    ASSERT_TRUE(simulator.findTag(epcNumber(1))->killed);

    runSingleInventory();
    // Tag 1 is gone from every report. Tag 2 is still read on both antenna indexes.
    const std::set<std::pair<int, int>> expected{{2, 0}, {2, 1}};
    EXPECT_EQ(g_log.tagsAndAntennas(), expected);
}

TEST_P(LibraryAgainstSimulator, AntennasSetAndReadBack) {
    AntennaParams wanted{};
    wanted.enabled[0] = 1;
    wanted.enabled[3] = 1;
    for (int k = 0; k < 4; ++k) {
        // Work times of 250 to 1000 ms and powers of 200 to 203 differ per antenna, so a swapped
        // index would show in the checks below.
        wanted.workTimeMs[k] = 250 * (k + 1);
        wanted.powerDeciDbm[k] = 200 + k;
    }
    ASSERT_EQ(SetAnt(&wanted), 0) << GetLastErrorMessage();
    const AntennaBlock held = simulator.antennas();
    EXPECT_EQ(held.enabled, (std::array<std::uint8_t, 4>{1, 0, 0, 1}));
    EXPECT_EQ(held.workTimeMs[3], 1000);
    EXPECT_EQ(held.powerDeciDbm[1], 201);

    AntennaParams readBack{};
    ASSERT_EQ(GetAnt(&readBack), 0) << GetLastErrorMessage();
    // GetAnt must hand back the very bytes SetAnt was given, disabled antennas included.
    EXPECT_EQ(0, std::memcmp(&readBack, &wanted, sizeof wanted));
}

TEST_P(LibraryAgainstSimulator, DeviceNumberAppearsInLaterReports) {
    // The new number must appear in byte 14 of every report made after it was set.
    ASSERT_EQ(SetDeviceNo(42), 0) << GetLastErrorMessage();
    runSingleInventory();
    const auto reports = g_log.snapshot();
    ASSERT_FALSE(reports.empty());
    for (const Report& report : reports)
        EXPECT_EQ(report.record[14], 42);
}

TEST_P(LibraryAgainstSimulator, SettingsAreKeptByTheReader) {
    // The input levels are set on the simulator's side. GetDI must then report 1 and 0 in its
    // first two bytes.
    simulator.setDigitalInputs(1, 0);
    unsigned char inputs[4] = {9, 9, 9, 9};
    ASSERT_EQ(GetDI(inputs), 0) << GetLastErrorMessage();
    EXPECT_EQ(inputs[0], 1);
    EXPECT_EQ(inputs[1], 0);
    // Output 2 lands at index 1 of digitalOutputs, and output 1 stays 0.
    ASSERT_EQ(SetDO(2, 1), 0) << GetLastErrorMessage();
    // The clock is given as hyphen-separated hex pairs and held as those seven bytes.
    ASSERT_EQ(SetClock("0E-0C-1F-03-17-3B-3B"), 0) << GetLastErrorMessage();
    ASSERT_EQ(SetReadZone(3, 30, 2), 0) << GetLastErrorMessage();

    const ReaderSettings settings = simulator.settings();
    EXPECT_EQ(settings.digitalOutputs, (std::array<std::uint8_t, 2>{0, 1}));
    EXPECT_EQ(settings.clock,
              (std::array<std::uint8_t, 7>{0x0E, 0x0C, 0x1F, 0x03, 0x17, 0x3B, 0x3B}));
    EXPECT_EQ(settings.readZone, (ReadZone{3, 30, 2}));
}

TEST_P(LibraryAgainstSimulator, TagBufferHoldsEarlierReportsUntilReset) {
    runSingleInventory();
    g_log.clear();
    // ReadTagBuffer replays the buffered reports through the callback. The buffer holds one entry
    // per EPC, so tags 1 and 2 show up.
    ASSERT_EQ(ReadTagBuffer(collectReport), 0) << GetLastErrorMessage();
    std::set<int> epcs;
    for (const auto& [epc, antenna] : g_log.tagsAndAntennas())
        epcs.insert(epc);
    EXPECT_EQ(epcs, (std::set<int>{1, 2}));

    ASSERT_EQ(ResetTagBuffer(), 0) << GetLastErrorMessage();
    const std::size_t before = g_log.snapshot().size();
    ASSERT_EQ(ReadTagBuffer(collectReport), 0) << GetLastErrorMessage();
    // After the reset, the replay adds no report to the log.
    EXPECT_EQ(g_log.snapshot().size(), before) << "a reset buffer still held reports";
}

// Every case runs once over each link, and the test names end in Tcp or Serial.
INSTANTIATE_TEST_SUITE_P(BothLinks, LibraryAgainstSimulator,
                         ::testing::Values(Link::Tcp, Link::Serial), [](const auto& info) {
                             return test::linkName(info.param);
                         });

} // namespace
} // namespace tessu::sim
