// SetAnt and GetAnt: the 36-byte block on the wire, the status rounds and the exact-length wait.
#include "Tessu.h"
#include "command_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tessu::test {
namespace {

using namespace std::chrono_literals;
using tessu::test::PrintTo;  // case tables print by name

constexpr std::uint8_t kGetAnt = 0x32;
constexpr std::uint8_t kSetAnt = 0x33;

// Only antenna 1 enabled, every work time 1000 ms, every power 30.0 dBm.
AntennaParams exampleBlock() {
    // Value-initialised, so antennas 2 to 4 stay disabled.
    AntennaParams block{};
    block.enabled[0] = 1;
    for (int k = 0; k < 4; ++k) {
        block.workTimeMs[k] = 1000;
        block.powerDeciDbm[k] = 300;
    }
    return block;
}

Bytes blockBytes(const AntennaParams& block) {
    // Copies the struct's memory as it lies; the tests take this as the exact 36 data bytes of a
    // GetAnt reply and of a SetAnt request.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&block);
    return Bytes(bytes, bytes + sizeof block);
}

class AntennaTest : public ConnectedReaderTest, public ::testing::WithParamInterface<LinkKind> {
protected:
    void SetUp() override { connectOver(GetParam()); }
};

TEST_P(AntennaTest, SetAntSendsTheBlockByteForByte) {
    reader().answer(kSetAnt, {reader().reply(kSetAnt, {0x00})});
    const AntennaParams block = exampleBlock();
    EXPECT_EQ(SetAnt(&block), 0);

    // Four enabled bytes, then four work times of 1000 = 0x03E8 and four powers of 300 = 0x012C,
    // each as four little-endian bytes.
    const Bytes expectedData = {0x01, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00, 0xE8, 0x03,
                                0x00, 0x00, 0xE8, 0x03, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00,
                                0x2C, 0x01, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00, 0x2C, 0x01,
                                0x00, 0x00, 0x2C, 0x01, 0x00, 0x00};
    const Bytes wire = reader().received();
    // 6 header bytes, 36 data bytes and one check byte make 43.
    ASSERT_EQ(wire.size(), 43u);  // accepted at once: exactly one frame
    EXPECT_EQ(Bytes(wire.begin() + 6, wire.end() - 1), expectedData);
    // E8, 03 and 2C each occur four times and cancel out; 01 occurs five times (enabled[0] and the
    // four powers), so the XOR is 0x01.
    EXPECT_EQ(wire.back(), 0x01);  // XOR of the data
    // The two links put different headers before the same data; both end in 0x24 0x00, and 0x24 is
    // 36.
    const Bytes header = GetParam() == LinkKind::Serial ? Bytes{0x1B, 0x33, 0x00, 0x00, 0x24, 0x00}
                                                        : Bytes{0x43, 0x4D, 0x33, 0x00, 0x24, 0x00};
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 6), header);
}

TEST_P(AntennaTest, ValuesAreNotRangeChecked) {
    reader().answer(kSetAnt, {reader().reply(kSetAnt, {0x00})});
    AntennaParams block = exampleBlock();
    block.workTimeMs[1] = -1;
    EXPECT_EQ(SetAnt(&block), 0);
    const auto sent = reader().requests(kSetAnt);
    ASSERT_EQ(sent.size(), 1u);
    // Data bytes 8 to 11 are workTimeMs[1], after the four enabled bytes and workTimeMs[0]; -1
    // goes out as FF FF FF FF.
    EXPECT_EQ(Bytes(sent[0].data.begin() + 8, sent[0].data.begin() + 12),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

// The status of the last reply counts; only status 0 is success.
struct StatusCase {
    const char* name;
    std::vector<int> statuses;  // the n-th request's reply status; -1 = no reply
    int result;
    int lastError;
    // Number of SetAnt frames the reader must have recorded.
    std::size_t frames;
};

// Worked example: statuses 0x01, 0x01, 0x00 give three frames and success. A nonzero status
// repeated ten times, whether 0x80 or 0x05, gives ten frames and a refusal.
const StatusCase kStatusCases[] = {
    {"AcceptedAtOnce", {0x00}, 0, 0, 1},
    {"AcceptedOnThirdAttempt", {0x01, 0x01, 0x00}, 0, 0, 3},
    {"RefusedEveryTime", std::vector<int>(10, 0x80), -1, TESSU_ERR_REFUSED, 10},
    {"NotYetToTheEnd", std::vector<int>(10, 0x05), -1, TESSU_ERR_REFUSED, 10},
};

using SetAntStatusTest = CommandCaseTest<StatusCase>;

TEST_P(SetAntStatusTest, RoundsUntilAcceptedAtMostTenTimes) {
    const StatusCase& c = testCase();
    // A request past the status list, or one with status -1, gets no reply.
    reader().answerWith(kSetAnt, [&](std::size_t n, const RequestFrame&) -> std::vector<Action> {
        if (n >= c.statuses.size() || c.statuses[n] < 0)
            return {};
        return {reader().reply(kSetAnt, {static_cast<std::uint8_t>(c.statuses[n])})};
    });
    const AntennaParams block = exampleBlock();
    EXPECT_EQ(SetAnt(&block), c.result);
    // The last error is checked only on failure.
    if (c.result != 0) {
        EXPECT_EQ(GetLastErrorMessage(), c.lastError);
    }
    const auto frames = reader().requests(kSetAnt);
    ASSERT_EQ(frames.size(), c.frames);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].data, frames[0].data) << "every attempt resends the same block";
        // Besides carrying equal data, each resend must come at least 490 ms after the previous
        // frame.
        EXPECT_GE(frames[i].receivedAt - frames[i - 1].receivedAt, 490ms);
    }
}

INSTANTIATE_TEST_SUITE_P(BothLinks, SetAntStatusTest,
                         ::testing::Combine(::testing::ValuesIn(kBothLinks),
                                            ::testing::ValuesIn(kStatusCases)),
                         LinkParamName());

// A silent reader is no success: the block was never accepted. The rule does not depend on
// the link, and a silent case costs 30 s, so it runs over TCP only.
using SetAntSilentReader = ConnectedReaderTest;

// No script is set, so no request is answered.
TEST_F(SetAntSilentReader, FailsAfterTenFrames) {
    connectOver(LinkKind::Tcp);
    const AntennaParams block = exampleBlock();
    EXPECT_EQ(SetAnt(&block), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_REFUSED);
    EXPECT_EQ(reader().requestCount(kSetAnt), 10u);
}

// The first round is refused with 0x80 and every later one answered 0x02; no round sees 0, so
// SetAnt fails.
TEST_P(AntennaTest, RefusalFollowedBySilenceFails) {
    reader().answerWith(kSetAnt, [&](std::size_t n, const RequestFrame&) -> std::vector<Action> {
        if (n == 0)
            return {reader().reply(kSetAnt, {0x80})};
        return {reader().reply(kSetAnt, {0x02})};  // "not yet" never turns into acceptance
    });
    const AntennaParams block = exampleBlock();
    EXPECT_EQ(SetAnt(&block), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_REFUSED);
}

TEST_P(AntennaTest, GetAntFillsTheBlockAndSetAntSendsItBackUnchanged) {
    // Two fields differ from the example block, so returning the default block would fail the
    // memcmp.
    AntennaParams stored = exampleBlock();
    stored.enabled[2] = 1;
    stored.powerDeciDbm[3] = 255;
    reader().answer(kGetAnt, {reader().reply(kGetAnt, blockBytes(stored))});
    reader().answer(kSetAnt, {reader().reply(kSetAnt, {0x00})});

    AntennaParams read{};
    ASSERT_EQ(GetAnt(&read), 0);
    EXPECT_EQ(std::memcmp(&read, &stored, sizeof read), 0);
    ASSERT_EQ(reader().requests(kGetAnt).size(), 1u);
    // The GetAnt request carries no data.
    EXPECT_TRUE(reader().requests(kGetAnt)[0].data.empty());

    // The block read back is sent again byte for byte.
    ASSERT_EQ(SetAnt(&read), 0);
    EXPECT_EQ(reader().requests(kSetAnt).at(0).data, blockBytes(stored));
}

// Replies of another length are not the block: ten waits, one request, then -23.
TEST_P(AntennaTest, GetAntRefusesRepliesOfAnotherLength) {
    std::vector<Action> shortReplies;
    // Each reply is 16 bytes rather than a 36-byte block and follows its own 550 ms delay; GetAnt
    // never resends its request.
    for (int i = 0; i < 10; ++i) {
        shortReplies.push_back(FakeReader::delay(550ms));  // one reply per wait
        shortReplies.push_back(reader().reply(kGetAnt, Bytes(16, 0x11)));
    }
    reader().answer(kGetAnt, shortReplies);
    AntennaParams block{};
    std::memset(&block, 0xAB, sizeof block);
    EXPECT_EQ(GetAnt(&block), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_REFUSED);
    EXPECT_EQ(reader().requestCount(kGetAnt), 1u);
}

TEST_P(AntennaTest, ArgumentAndLinkChecks) {
    EXPECT_EQ(SetAnt(nullptr), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_NULL_ARGUMENT);
    EXPECT_EQ(GetAnt(nullptr), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_NULL_ARGUMENT);
    deviceDisconnect();
    EXPECT_EQ(GetAnt(nullptr), -1);
    // While disconnected, even a null pointer reports not-connected.
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_NOT_CONNECTED);  // the link is checked first
    EXPECT_EQ(SetAnt(nullptr), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_NOT_CONNECTED);
    EXPECT_TRUE(reader().received().empty());
}

INSTANTIATE_TEST_SUITE_P(BothLinks, AntennaTest, ::testing::ValuesIn(kBothLinks), LinkParamName());

} // namespace
} // namespace tessu::test
