// Inventories: start requests, the reader thread, report dispatch, markers, stop frames, the
// tag buffer, and the rule that no other command shares the link with a running inventory.
#include "Tessu.h"
#include "command_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace tessu::test {
namespace {

using namespace std::chrono_literals;
using tessu::test::PrintTo;  // case tables print by name

// Stop code. The tests expect five such frames each time an inventory's reader thread ends, and a
// single one from a ForceStop with no inventory running.
constexpr std::uint8_t kStop = 0x2B;
constexpr std::uint8_t kGetAnt = 0x32;
constexpr std::uint8_t kReadBuffer = 0x3A;
constexpr std::uint8_t kResetBuffer = 0x3B;

// One callback call. It holds the code and length the library passed, plus a copy of at most the
// first 16 record bytes.
struct Report {
    unsigned char code;
    std::array<std::uint8_t, 16> record;
    int length;
};

// What the callback saw; the callback runs on the reader thread.
struct ReportLog {
    // Guards reports and lastRecord, which the reader thread writes while the test thread reads.
    std::mutex mutex;
    std::vector<Report> reports;
    // The library's own record pointer from the latest call, kept so a test can read that buffer
    // after the callback has returned.
    const void* lastRecord = nullptr;
    // Atomic so that waitForCount can poll it without taking the mutex.
    std::atomic<int> count{0};

    // g_log is one global shared by every test in the process, so SetUp calls this before each
    // test connects.
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        reports.clear();
        lastRecord = nullptr;
        count = 0;
    }
    // Returns a copy taken under the lock, so the reader thread can keep appending while the test
    // inspects the result.
    std::vector<Report> snapshot() {
        std::lock_guard<std::mutex> lock(mutex);
        return reports;
    }
    // Polls every 5 ms until count reaches wanted or the timeout passes. It then reads count once
    // more, so a report that lands at the deadline still counts.
    bool waitForCount(int wanted, std::chrono::milliseconds timeout = 5s) {
        const auto end = Clock::now() + timeout;
        while (count.load() < wanted && Clock::now() < end)
            std::this_thread::sleep_for(5ms);
        return count.load() >= wanted;
    }
} g_log;

// The callback for every test. Copying min(length, 16) bytes keeps a longer length from
// overrunning record; a 15-byte report leaves the last byte zero. count rises under the lock after
// the push, so a waiter that sees count n gets at least n reports from snapshot.
void collect(unsigned char code, void* record, int length) {
    Report report{code, {}, length};
    std::memcpy(report.record.data(), record, std::min(length, 16));
    std::lock_guard<std::mutex> lock(g_log.mutex);
    g_log.reports.push_back(report);
    g_log.lastRecord = record;
    ++g_log.count;
}

// Builds a 16-byte record. Bytes 0–11 count up from tag (tag 0x10 gives 0x10 to 0x1B), bytes 12–13
// stay zero, and bytes 14 and 15 hold the device number and the antenna. Tests identify a record
// by record[0].
Bytes tagRecord(std::uint8_t tag, std::uint8_t antenna) {
    Bytes record(16, 0);
    for (int i = 0; i < 12; ++i)
        record[i] = static_cast<std::uint8_t>(tag + i);
    record[14] = 7;  // device number
    record[15] = antenna;
    return record;
}

// Builds a 36-byte GetAnt reply whose first four bytes are the per-antenna enable flags; the rest
// are zero.
Bytes antennaBlock(std::array<std::uint8_t, 4> enabled) {
    Bytes block(36, 0);
    std::copy(enabled.begin(), enabled.end(), block.begin());
    return block;
}

// Runs every test once per link kind in kBothLinks.
class InventoryTest : public ConnectedReaderTest, public ::testing::WithParamInterface<LinkKind> {
protected:
    void SetUp() override {
        g_log.clear();
        connectOver(GetParam());
    }

    // Bytes the library wrote after the first frame with this code.
    Bytes bytesAfterFirst(std::uint8_t code) {
        // Rebuilds each later request into its wire bytes and concatenates them. seen is set after
        // the check, so the first frame with the code is itself left out. If that code was never
        // sent, the result is empty.
        const auto frames = reader().requests();
        Bytes after;
        bool seen = false;
        for (const auto& frame : frames) {
            if (seen) {
                const Bytes bytes = reader().frame(frame.code, frame.data);
                after.insert(after.end(), bytes.begin(), bytes.end());
            }
            seen = seen || frame.code == code;
        }
        return after;
    }
};

TEST_P(InventoryTest, SingleInventoryEndsWhenEveryEnabledAntennaHasFinished) {
    // Antennas 0 and 1 are enabled. The 0x25 answer interleaves their records with the one-byte
    // replies 0xF0 and 0xF1, and the inventory must end only after both have arrived.
    reader().answer(kGetAnt, {reader().reply(kGetAnt, antennaBlock({1, 1, 0, 0}))});
    reader().answer(0x25, {reader().reply(0x25, tagRecord(0x10, 0)), reader().reply(0x25, {0xF0}),
                         reader().reply(0x25, tagRecord(0x20, 1)), reader().reply(0x25, {0xF1})});
    ASSERT_EQ(BeginOnceInv(collect), 0);

    ASSERT_TRUE(reader().waitForRequests(kStop, 5));
    // The extra 200 ms would expose a sixth stop frame or any other late write.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(reader().requestCount(kStop), 5u) << "exactly five stop frames";
    const Bytes stopFrame = reader().frame(kStop, {});
    Bytes fiveStops;
    for (int i = 0; i < 5; ++i)
        fiveStops.insert(fiveStops.end(), stopFrame.begin(), stopFrame.end());
    EXPECT_EQ(bytesAfterFirst(0x25), fiveStops);  // 35 bytes, nothing else

    const auto reports = g_log.snapshot();
    // The one-byte marker replies never reach the callback; only the two 16-byte records do, in
    // order.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].code, 0x25);
    EXPECT_EQ(reports[0].length, 16);
    EXPECT_EQ(Bytes(reports[0].record.begin(), reports[0].record.end()), tagRecord(0x10, 0));
    EXPECT_EQ(Bytes(reports[1].record.begin(), reports[1].record.end()), tagRecord(0x20, 1));
}

TEST_P(InventoryTest, UnknownMarkerAndDisabledAntennasDoNotEndTheInventory) {
    // No antenna is enabled and 0xF4 is not a recognised marker, so neither may end the inventory.
    // The record after the marker must still be delivered.
    reader().answer(kGetAnt, {reader().reply(kGetAnt, antennaBlock({0, 0, 0, 0}))});
    reader().answer(0x25, {reader().reply(0x25, {0xF4}), reader().reply(0x25, tagRecord(0x30, 2))});
    ASSERT_EQ(BeginOnceInv(collect), 0);
    ASSERT_TRUE(g_log.waitForCount(1));
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(reader().requestCount(kStop), 0u) << "still running";

    // The inventory is ended by StopInv, which still produces the usual five stop frames.
    EXPECT_EQ(StopInv(), 0);
    EXPECT_TRUE(reader().waitForRequests(kStop, 5, 1s));
}

TEST_P(InventoryTest, OnlySixteenByteReportsReachTheCallback) {
    ASSERT_EQ(BeginMultiInv(collect), 0);
    ASSERT_TRUE(reader().waitForRequests(0x2A, 1));
    Bytes stream;
    // Only the 0x2A record tagged 0x40 and the 0x25 record tagged 0x70 may pass. The payloads of
    // 15 and 17 bytes, the 16-byte record under code 0x31 and the frame with a bad check are all
    // dropped.
    for (const Bytes& frame : {reader().frame(0x2A, Bytes(15, 1)), reader().frame(0x2A, Bytes(17, 2)),
                               reader().frame(0x2A, tagRecord(0x40, 3)),
                               reader().frame(0x31, tagRecord(0x50, 3)),
                               reader().frameWithBadCheck(0x2A, tagRecord(0x60, 3)),
                               reader().frame(0x25, tagRecord(0x70, 0))})
        stream.insert(stream.end(), frame.begin(), frame.end());
    // The frames go out as one write, so the library must split them itself.
    reader().sendNow(stream);
    ASSERT_TRUE(g_log.waitForCount(2));
    std::this_thread::sleep_for(200ms);
    const auto reports = g_log.snapshot();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].code, 0x2A);
    EXPECT_EQ(reports[0].record[0], 0x40);
    EXPECT_EQ(reports[1].code, 0x25);
    EXPECT_EQ(reports[1].record[0], 0x70);
    EXPECT_EQ(StopInv(), 0);
}

// lastRecord still points at the library's buffer. The test expects that buffer to read as zeros
// after the callback returned, so a callback must copy what it keeps.
TEST_P(InventoryTest, RecordReadsAsZerosOnceTheCallbackHasReturned) {
    ASSERT_EQ(BeginMultiInv(collect), 0);
    ASSERT_TRUE(reader().waitForRequests(0x2A, 1));
    reader().sendFrameNow(0x2A, tagRecord(0x11, 1));
    ASSERT_TRUE(g_log.waitForCount(1));
    ASSERT_EQ(StopInv(), 0);
    deviceDisconnect();  // joins the reader thread, so its writes are visible here
    std::uint8_t record[16];
    std::memcpy(record, g_log.lastRecord, sizeof record);
    EXPECT_EQ(Bytes(record, record + 16), Bytes(16, 0));
}

// The reader never answers the 0x2A request, yet StopInv must return within a second and the five
// stop frames must follow within another.
TEST_P(InventoryTest, StopInvReturnsAtOnceAndTheStopFramesFollowPromptly) {
    ASSERT_EQ(BeginMultiInv(collect), 0);
    ASSERT_TRUE(reader().waitForRequests(0x2A, 1));
    const auto before = Clock::now();
    EXPECT_EQ(StopInv(), 0);
    EXPECT_LT(Clock::now() - before, 1s) << "StopInv only clears the run flag";
    EXPECT_TRUE(reader().waitForRequests(kStop, 5, 1s)) << "a silent reader does not delay them";
}

// All 500 frames arrive in one write. The final check confirms that exactly 500 reports were
// delivered, with none lost or duplicated.
TEST_P(InventoryTest, ContinuousStreamIsDeliveredCompletely) {
    ASSERT_EQ(BeginMultiInv(collect), 0);
    ASSERT_TRUE(reader().waitForRequests(0x2A, 1));
    Bytes stream;
    constexpr int kReports = 500;
    for (int i = 0; i < kReports; ++i) {
        // The tag byte wraps at 256, and i % 4 cycles through antennas 0 to 3.
        const Bytes frame = reader().frame(0x2A, tagRecord(static_cast<std::uint8_t>(i), i % 4));
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    reader().sendNow(stream);
    EXPECT_TRUE(g_log.waitForCount(kReports));
    EXPECT_EQ(StopInv(), 0);
    EXPECT_TRUE(reader().waitForRequests(kStop, 5));
    EXPECT_EQ(g_log.count.load(), kReports);
}

TEST_P(InventoryTest, BeginOnceInvFailsWhenTheAntennasCannotBeRead) {
    std::vector<Action> wrongLength;
    for (int i = 0; i < 10; ++i) {
        // Each GetAnt reply carries 16 bytes instead of the 36 of antennaBlock, so none of them is
        // accepted. The start fails with a serial timeout and never sends 0x25.
        wrongLength.push_back(FakeReader::delay(550ms));  // one reply per wait
        wrongLength.push_back(reader().reply(kGetAnt, Bytes(16, 0)));
    }
    reader().answer(kGetAnt, wrongLength);
    EXPECT_EQ(BeginOnceInv(collect), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_SERIAL_TIMEOUTS);
    EXPECT_EQ(reader().requestCount(0x25), 0u);
}

// The null callback is reported while the link is still connected, so it is checked before the
// connection. Once disconnected, both starts and StopInv report not connected, and nothing reaches
// the reader.
TEST_P(InventoryTest, StartChecksComeBeforeAnythingIsSent) {
    EXPECT_EQ(BeginOnceInv(nullptr), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_NULL_ARGUMENT);
    EXPECT_EQ(BeginMultiInv(nullptr), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_NULL_ARGUMENT);
    deviceDisconnect();
    EXPECT_EQ(BeginMultiInv(collect), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_NOT_CONNECTED);
    EXPECT_EQ(StopInv(), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_NOT_CONNECTED);
    EXPECT_TRUE(reader().received().empty());
}

// Every command that returns int refuses, without sending, while the reader thread runs.
TEST_P(InventoryTest, CommandsRefuseWhileAnInventoryRuns) {
    ASSERT_EQ(BeginMultiInv(collect), 0);
    ASSERT_TRUE(reader().waitForRequests(0x2A, 1));
    // Clears the record after the 0x2A request, so the final emptiness check covers only what the
    // listed commands wrote.
    reader().clearRecord();
    char version[16];
    AntennaParams block{};
    unsigned char data[8] = {};
    const unsigned char password[4] = {};
    // The names label failures. The two inventory starts are listed too, so starting a second
    // inventory is refused like any other command.
    const std::pair<const char*, std::function<int()>> commands[] = {
        {"GetDevVersion", [&] { return GetDevVersion(version); }},
        {"GetAnt", [&] { return GetAnt(&block); }},
        {"SetAnt", [&] { return SetAnt(&block); }},
        {"ResetTagBuffer", [] { return ResetTagBuffer(); }},
        {"ReadTagBuffer", [] { return ReadTagBuffer(collect); }},
        {"BeginOnceInv", [] { return BeginOnceInv(collect); }},
        {"BeginMultiInv", [] { return BeginMultiInv(collect); }},
        {"ReadTagData", [&] { return ReadTagData(1, 2, 2, data, password); }},
        {"WriteTagData", [&] { return WriteTagData(3, 0, 2, data, password); }},
        {"LockTag", [&] { return LockTag(0, 2, password); }},
        {"KillTag", [&] { return KillTag(password, password); }},
        {"SetAlive", [] { return SetAlive(5); }},
        {"GetDI", [&] { return GetDI(data); }},
        {"SetDO", [] { return SetDO(1, 1); }},
        {"SetDefaultZone", [] { return SetDefaultZone(true); }},
        {"SetReadZone", [] { return SetReadZone(1, 2, 6); }},
        {"SetNeighJudgeTime", [] { return SetNeighJudgeTime(3); }},
        {"SetABMode", [] { return SetABMode(1); }},
        {"SetReadPassword", [] { return SetReadPassword("11,22,33,44"); }},
        {"SetClock", [] { return SetClock("0E-0C-1F-03-17-3B-3B"); }},
    };
    for (const auto& [name, command] : commands) {
        EXPECT_EQ(command(), -1) << name;
        EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_INVENTORY_RUNNING) << name;
    }
    EXPECT_TRUE(reader().received().empty()) << "nothing may compete with the reader thread";
    EXPECT_EQ(StopInv(), 0);
}

// After StopInv a command waits for the thread's stop frames, then runs.
TEST_P(InventoryTest, CommandAfterStopInvRunsAfterTheStopFrames) {
    // The version reply is queued before the inventory starts.
    reader().answer(0x31, {reader().reply(0x31, Bytes(16, 'v'))});
    ASSERT_EQ(BeginMultiInv(collect), 0);
    ASSERT_TRUE(reader().waitForRequests(0x2A, 1));
    ASSERT_EQ(StopInv(), 0);
    char version[16];
    EXPECT_EQ(GetDevVersion(version), 0);
    const auto frames = reader().requests();
    // Seven requests are expected: the 0x2A start, five stop frames, then GetDevVersion's 0x31,
    // which therefore waits for every stop frame.
    ASSERT_GE(frames.size(), 7u);
    EXPECT_EQ(frames[0].code, 0x2A);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(frames[i].code, kStop);
    EXPECT_EQ(frames[6].code, 0x31);
}

// During an inventory, ForceStop adds no frame of its own. The count stays at five 100 ms after
// the thread's stop frames.
TEST_P(InventoryTest, ForceStopDuringAnInventoryOnlyAsksTheThreadToStop) {
    ASSERT_EQ(BeginMultiInv(collect), 0);
    ASSERT_TRUE(reader().waitForRequests(0x2A, 1));
    ForceStop();
    EXPECT_TRUE(reader().waitForRequests(kStop, 5, 1s));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(reader().requestCount(kStop), 5u);
    ForceStop();  // no inventory now: one stop frame of its own
    EXPECT_TRUE(reader().waitForRequests(kStop, 6, 1s));
}

// deviceUnInit ends the reader thread, and exactly five stop frames are sent.
TEST_P(InventoryTest, DeviceUnInitEndsARunningInventory) {
    ASSERT_EQ(BeginMultiInv(collect), 0);
    ASSERT_TRUE(reader().waitForRequests(0x2A, 1));
    deviceUnInit();
    EXPECT_TRUE(reader().waitForRequests(kStop, 5, 1s)) << "its stop frames went out before the close";
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(reader().requestCount(kStop), 5u);
}

// An inventory left running on a disconnected link ends with the next deviceInit, so the new
// link is not refused with -22.
TEST_P(InventoryTest, DeviceInitEndsAnInventoryLeftOnADisconnectedLink) {
    reader().answer(0x31, {reader().reply(0x31, Bytes(16, 'v'))});
    ASSERT_EQ(BeginMultiInv(collect), 0);
    ASSERT_TRUE(reader().waitForRequests(0x2A, 1));
    deviceDisconnect();
    // Re-initialises and reconnects. The GetDevVersion that follows must succeed; on failure its
    // message prints the stored error code.
    ASSERT_EQ(reader().connectLibrary(), 0);
    char version[16];
    EXPECT_EQ(GetDevVersion(version), 0) << GetLastErrorMessage();
}

// With the reader side closed, StopInv, deviceDisconnect and deviceUnInit together must finish
// within two seconds.
TEST_P(InventoryTest, ReaderGoneMidInventoryEverythingStillReturnsPromptly) {
    ASSERT_EQ(BeginMultiInv(collect), 0);
    ASSERT_TRUE(reader().waitForRequests(0x2A, 1));
    reader().closeNow();
    std::this_thread::sleep_for(100ms);
    const auto before = Clock::now();
    EXPECT_EQ(StopInv(), 0);
    deviceDisconnect();
    deviceUnInit();
    EXPECT_LT(Clock::now() - before, 2s);
}

TEST_P(InventoryTest, ReadTagBufferDeliversTheReportsOfOneChunk) {
    Bytes dump;
    // The buffer dump holds a 0x25 record, a 0x3A frame with the single byte 0x00, and a 0x2A
    // record, all sent in one write. Only the two records become reports.
    for (const Bytes& frame : {reader().frame(0x25, tagRecord(0x01, 0)), reader().frame(0x3A, {0x00}),
                               reader().frame(0x2A, tagRecord(0x02, 1))})
        dump.insert(dump.end(), frame.begin(), frame.end());
    reader().answer(kReadBuffer, {FakeReader::send(dump)});
    EXPECT_EQ(ReadTagBuffer(collect), 0);
    const auto reports = g_log.snapshot();  // called on this thread, before the return
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].code, 0x25);
    EXPECT_EQ(reports[1].code, 0x2A);
    EXPECT_EQ(reports[1].record[0], 0x02);
}

// The null callback is reported even on a disconnected link, so the callback is checked first.
TEST_P(InventoryTest, ReadTagBufferChecksTheCallbackBeforeTheLink) {
    deviceDisconnect();
    EXPECT_EQ(ReadTagBuffer(nullptr), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_NULL_ARGUMENT);
    EXPECT_EQ(ReadTagBuffer(collect), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_NOT_CONNECTED);
}

// When the reader stays silent, ReadTagBuffer still returns 0. It sends exactly one 0x3A request
// and never calls the callback.
TEST_P(InventoryTest, ReadTagBufferOfASilentReaderCallsNothing) {
    EXPECT_EQ(ReadTagBuffer(collect), 0);
    EXPECT_EQ(g_log.count.load(), 0);
    EXPECT_EQ(reader().requestCount(kReadBuffer), 1u);
}

struct ResetCase {
    const char* name;
    // An empty reply means the reader does not answer at all.
    std::vector<int> reply;  // empty: silent
    int result;
    int lastError;
};

// Status 0x00 succeeds, 0x80 fails with TESSU_ERR_REFUSED, and silence fails with
// TESSU_ERR_NO_REPLY.
const ResetCase kResetCases[] = {
    {"Accepted", {0x00}, 0, 0},
    {"Refused", {0x80}, -1, TESSU_ERR_REFUSED},
    {"Silent", {}, -1, TESSU_ERR_NO_REPLY},
};

using ResetTagBufferTest = CommandCaseTest<ResetCase>;

// The last error is checked only on failure. Exactly one request goes out in every case, so a
// refusal or silence is not retried.
TEST_P(ResetTagBufferTest, JudgesTheStatusByte) {
    const ResetCase& c = testCase();
    if (!c.reply.empty())
        reader().answer(kResetBuffer, {reader().reply(kResetBuffer, Bytes(c.reply.begin(), c.reply.end()))});
    EXPECT_EQ(ResetTagBuffer(), c.result);
    if (c.result != 0) {
        EXPECT_EQ(GetLastErrorMessage(), c.lastError);
    }
    EXPECT_EQ(reader().requestCount(kResetBuffer), 1u);
}

// Combine crosses both link kinds with the three cases, giving six tests.
INSTANTIATE_TEST_SUITE_P(BothLinks, ResetTagBufferTest,
                         ::testing::Combine(::testing::ValuesIn(kBothLinks),
                                            ::testing::ValuesIn(kResetCases)),
                         LinkParamName());

INSTANTIATE_TEST_SUITE_P(BothLinks, InventoryTest, ::testing::ValuesIn(kBothLinks),
                         LinkParamName());

// ForceStop on a serial link whose port is not open writes nothing and stores -21.
TEST(ForceStopTest, ClosedSerialPortStoresNotConnected) {
    FakeReader reader(LinkKind::Serial);
    // initLibrary without a connect leaves the serial port closed. ForceStop then stores not
    // connected, and the reader still has nothing 100 ms later.
    ASSERT_EQ(reader.initLibrary(), 0);
    ForceStop();
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_NOT_CONNECTED);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(reader.received().empty());
    deviceUnInit();
}

} // namespace
} // namespace tessu::test
