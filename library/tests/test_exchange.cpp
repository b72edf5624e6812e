// The request/reply exchange, seen through GetDevVersion: one case table of reader answers
// and misbehaviours, run over TCP and over a pseudo-terminal.
#include "Tessu.h"
#include "fake_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace tessu::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kStopCode = 0x2B;
constexpr std::uint8_t kVersionCode = 0x31;
constexpr std::uint8_t kAntennaCode = 0x32;
constexpr std::size_t kVersionLength = 16;
constexpr std::uint8_t kUntouched = 0xCC;

// Control characters a terminal in cooked mode would eat or translate.
const Bytes kVersion = {'T',  '1',  '.',  '0', 0x0A, 0x0D, 0x11, 0x13,
                        0x03, 0x7F, 0x1B, 'C', 'M',  0x00, 0xFF, 0x80};
const Bytes kOtherVersion = {'O', 'L', 'D', '!', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

Bytes shortReply(std::size_t index) {
    return Bytes(12, static_cast<std::uint8_t>(index));
}

// First short replies, one per reply wait, then the full version. The first comes after the
// request pause and each later one after the previous wait has taken its chunk, so that every
// wait reads exactly one frame.
std::vector<Action> shortRepliesThenVersion(const FakeReader& reader, std::size_t shortCount) {
    std::vector<Action> actions{FakeReader::delay(700ms)};
    for (std::size_t i = 0; i < shortCount; ++i) {
        actions.push_back(reader.reply(kVersionCode, shortReply(i)));
        actions.push_back(FakeReader::delay(200ms));
    }
    actions.push_back(reader.reply(kVersionCode, kVersion));
    return actions;
}

struct VersionCase {
    const char* name;
    std::vector<Action> (*script)(const FakeReader& reader);
    int expectedError;    // 0: GetDevVersion succeeds
    Bytes expectedBuffer; // the first bytes of the caller's buffer afterwards
};
void PrintTo(const VersionCase& c, std::ostream* out) {
    *out << c.name;
}

const VersionCase kVersionCases[] = {
    {"Reply",
     [](const FakeReader& r) { return std::vector<Action>{r.reply(kVersionCode, kVersion)}; }, 0,
     kVersion},
    {"ReplyAfterGarbage",
     [](const FakeReader& r) {
         // No frame start in the garbage on either link ('C' alone is not one on serial).
         return std::vector<Action>{FakeReader::send(
             concat({{0x00, 0xFF, 0x4D, 0x2B, 0x55}, r.frame(kVersionCode, kVersion)}))};
     },
     0, kVersion},
    {"ReplySplitAcrossReads",
     [](const FakeReader& r) {
         const Bytes frame = r.frame(kVersionCode, kVersion);
         return std::vector<Action>{FakeReader::send(Bytes(frame.begin(), frame.begin() + 9)),
                                    FakeReader::delay(800ms),
                                    FakeReader::send(Bytes(frame.begin() + 9, frame.end()))};
     },
     0, kVersion},
    {"ReplyTrickled",
     [](const FakeReader& r) {
         std::vector<Action> actions;
         for (std::uint8_t b : r.frame(kVersionCode, kVersion)) {
             actions.push_back(FakeReader::send({b}));
             actions.push_back(FakeReader::delay(40ms));
         }
         return actions;
     },
     0, kVersion},
    {"OtherCodeFirstInTheSameWrite",
     [](const FakeReader& r) {
         return std::vector<Action>{FakeReader::send(
             concat({r.frame(kAntennaCode, Bytes(36, 0x01)), r.frame(kVersionCode, kVersion)}))};
     },
     0, kVersion},
    {"FirstOfTwoRepliesInOneWriteCounts",
     [](const FakeReader& r) {
         return std::vector<Action>{FakeReader::send(
             concat({r.frame(kVersionCode, kVersion), r.frame(kVersionCode, kOtherVersion)}))};
     },
     0, kVersion},
    {"BadCheckThenGoodInOneWrite",
     [](const FakeReader& r) {
         return std::vector<Action>{FakeReader::send(concat(
             {r.frameWithBadCheck(kVersionCode, kOtherVersion), r.frame(kVersionCode, kVersion)}))};
     },
     0, kVersion},
    {"BadCheckThenGoodLater",
     [](const FakeReader& r) {
         return std::vector<Action>{
             FakeReader::send(r.frameWithBadCheck(kVersionCode, kOtherVersion)),
             FakeReader::delay(700ms), r.reply(kVersionCode, kVersion)};
     },
     0, kVersion},
    {"EmptyReplyThenVersion",
     [](const FakeReader& r) {
         return std::vector<Action>{r.reply(kVersionCode, {}), FakeReader::delay(700ms),
                                    r.reply(kVersionCode, kVersion)};
     },
     0, kVersion},
    {"NineShortRepliesThenVersion",
     [](const FakeReader& r) { return shortRepliesThenVersion(r, 9); }, 0, kVersion},
    // The tenth wait takes the last short reply and the command gives up; the caller's buffer
    // keeps what that reply carried.
    {"TenShortRepliesThenVersion",
     [](const FakeReader& r) { return shortRepliesThenVersion(r, 10); }, TESSU_ERR_REFUSED,
     concat({shortReply(9), Bytes(4, kUntouched)})},
};

class VersionExchange : public ::testing::TestWithParam<std::tuple<LinkKind, VersionCase>> {
  protected:
    void SetUp() override {
        ASSERT_EQ(reader.connectLibrary(), 0) << "error " << GetLastErrorMessage();
        ASSERT_TRUE(reader.waitForRequests(kStopCode, 1));
    }
    void TearDown() override { FakeReader::resetLibrary(); }

    FakeReader reader{std::get<0>(GetParam())};
};

TEST_P(VersionExchange, ResultAndBuffer) {
    const VersionCase& c = std::get<1>(GetParam());
    reader.answer(kVersionCode, c.script(reader));
    // Room behind the 16 bytes shows any write past them.
    std::array<std::uint8_t, kVersionLength + 8> buffer;
    buffer.fill(kUntouched);
    const int errorBefore = GetLastErrorMessage();
    const auto start = Clock::now();

    const int result = GetDevVersion(reinterpret_cast<char*>(buffer.data()));

    EXPECT_GE(Clock::now() - start, 500ms) << "the reply wait starts after the request pause";
    if (c.expectedError == 0) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(GetLastErrorMessage(), errorBefore);
    } else {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(GetLastErrorMessage(), c.expectedError);
    }
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.expectedBuffer.size()), c.expectedBuffer);
    EXPECT_TRUE(std::all_of(buffer.begin() + kVersionLength, buffer.end(),
                            [](std::uint8_t b) { return b == kUntouched; }));
    EXPECT_EQ(reader.requestCount(kVersionCode), 1u) << "one request, then only reply waits";
    EXPECT_EQ(reader.requests(kVersionCode).at(0).data, Bytes{});
}

INSTANTIATE_TEST_SUITE_P(BothLinks, VersionExchange,
                         ::testing::Combine(::testing::ValuesIn(kBothLinks),
                                            ::testing::ValuesIn(kVersionCases)),
                         LinkParamName());

class VersionOnEachLink : public ::testing::TestWithParam<LinkKind> {
  protected:
    void TearDown() override { FakeReader::resetLibrary(); }

    FakeReader reader{GetParam()};
};

TEST_P(VersionOnEachLink, RequestIsTheExactVersionFrame) {
    ASSERT_EQ(reader.connectLibrary(), 0);
    reader.answer(kVersionCode, {reader.reply(kVersionCode, kVersion)});
    char buffer[kVersionLength];

    ASSERT_EQ(GetDevVersion(buffer), 0);

    const Bytes expected = GetParam() == LinkKind::Tcp ? Bytes{'C', 'M', 0x31, 0, 0, 0, 0}
                                                       : Bytes{0x1B, 0x31, 0, 0, 0, 0, 0};
    const Bytes received = reader.received();
    ASSERT_EQ(received.size(), 14u); // the connect's stop frame, then the request
    EXPECT_EQ(Bytes(received.begin() + 7, received.end()), expected);
}

TEST_P(VersionOnEachLink, NotConnectedIsCheckedBeforeTheBuffer) {
    ASSERT_EQ(reader.initLibrary(), 0);

    EXPECT_EQ(GetDevVersion(nullptr), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_NOT_CONNECTED);
}

TEST_P(VersionOnEachLink, NullBufferFailsWithoutARequest) {
    ASSERT_EQ(reader.connectLibrary(), 0);
    reader.answer(kVersionCode, {reader.reply(kVersionCode, kVersion)});

    EXPECT_EQ(GetDevVersion(nullptr), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_NULL_ARGUMENT);
    EXPECT_FALSE(reader.waitForRequests(kVersionCode, 1, 300ms));
}

// A reply longer than the 16 bytes the caller provides is not the version; only 16 bytes of
// it may reach the buffer.
TEST_P(VersionOnEachLink, LongReplyNeverWritesPastSixteenBytes) {
    ASSERT_EQ(reader.connectLibrary(), 0);
    Bytes longReply(40);
    for (std::size_t i = 0; i < longReply.size(); ++i)
        longReply[i] = static_cast<std::uint8_t>(0xA0 + i);
    reader.answer(kVersionCode, {reader.reply(kVersionCode, longReply), FakeReader::delay(700ms),
                                 reader.reply(kVersionCode, kVersion)});
    std::array<std::uint8_t, kVersionLength + 24> buffer;
    buffer.fill(kUntouched);

    EXPECT_EQ(GetDevVersion(reinterpret_cast<char*>(buffer.data())), 0);

    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + kVersionLength), kVersion);
    EXPECT_TRUE(std::all_of(buffer.begin() + kVersionLength, buffer.end(),
                            [](std::uint8_t b) { return b == kUntouched; }));
}

// Serial purges what arrived before the request; TCP keeps it, so a stale reply still waiting
// in the socket is taken as the answer.
TEST_P(VersionOnEachLink, BytesBeforeTheRequestArePurgedOnlyOnSerial) {
    ASSERT_EQ(reader.connectLibrary(), 0);
    ASSERT_TRUE(reader.waitForRequests(kStopCode, 1));
    reader.sendFrameNow(kVersionCode, kOtherVersion);
    reader.answer(kVersionCode, {reader.reply(kVersionCode, kVersion)});
    char buffer[kVersionLength];

    ASSERT_EQ(GetDevVersion(buffer), 0);

    EXPECT_EQ(Bytes(buffer, buffer + kVersionLength),
              GetParam() == LinkKind::Serial ? kVersion : kOtherVersion);
}

// A silent reader: ten reply waits, each of which runs out its 2-second window (tested before
// each read) and must end, also on TCP.
TEST_P(VersionOnEachLink, SilentReaderFailsAfterTenWaits) {
    ASSERT_EQ(reader.connectLibrary(), 0);
    char buffer[kVersionLength] = {};
    const auto start = Clock::now();

    EXPECT_EQ(GetDevVersion(buffer), -1);

    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_REFUSED);
    EXPECT_GE(elapsed, 500ms + 10 * 2s);
    EXPECT_LT(elapsed, 60s) << "each read of a reply wait must be bounded";
    EXPECT_EQ(reader.requestCount(kVersionCode), 1u);
}

INSTANTIATE_TEST_SUITE_P(BothLinks, VersionOnEachLink, ::testing::ValuesIn(kBothLinks),
                         LinkParamName());

// A serial device starts in the terminal's cooked mode (echo, line editing, CR/LF and XON/XOFF
// handling); the connect must make it raw so that every byte passes untouched both ways.
TEST(VersionOverSerial, ConnectMakesACookedPortRaw) {
    FakeReader reader(LinkKind::Serial);
    {
        const int port = ::open(reader.devicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(port, 0);
        termios cooked{};
        ASSERT_EQ(tcgetattr(port, &cooked), 0);
        cooked.c_iflag |= ICRNL | IXON;
        cooked.c_oflag |= OPOST | ONLCR;
        cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
        ASSERT_EQ(tcsetattr(port, TCSANOW, &cooked), 0);
        ::close(port);
    }
    reader.answer(kVersionCode, {reader.reply(kVersionCode, kVersion)});
    ASSERT_EQ(reader.connectLibrary(), 0);
    char buffer[kVersionLength];

    ASSERT_EQ(GetDevVersion(buffer), 0);

    EXPECT_EQ(Bytes(buffer, buffer + kVersionLength), kVersion);
    EXPECT_EQ(reader.received(),
              concat({reader.frame(kStopCode, {}), reader.frame(kVersionCode, {})}))
        << "nothing echoed back";
    FakeReader::resetLibrary();
}

// A header announcing more data than a frame can hold is dropped; the reply after it counts.
TEST(VersionOverTcp, OversizeAnnouncementIsSkipped) {
    FakeReader reader(LinkKind::Tcp);
    ASSERT_EQ(reader.connectLibrary(), 0);
    const Bytes oversizeHeader = {'C', 'M', kVersionCode, 0x00, 0x58, 0x02}; // 600 data bytes
    reader.answer(kVersionCode, {FakeReader::send(concat({oversizeHeader, Bytes(600, 0x55),
                                                          reader.frame(kVersionCode, kVersion)}))});
    char buffer[kVersionLength];

    EXPECT_EQ(GetDevVersion(buffer), 0);

    EXPECT_EQ(Bytes(buffer, buffer + kVersionLength), kVersion);
    FakeReader::resetLibrary();
}

// The reader closes the connection while the library waits for its reply: the wait still ends
// in its bounds, and the process lives on.
TEST(VersionOverTcp, PeerClosingMidWaitEndsTheWait) {
    FakeReader reader(LinkKind::Tcp);
    ASSERT_EQ(reader.connectLibrary(), 0);
    reader.answer(kVersionCode, {FakeReader::delay(700ms), FakeReader::close()});
    char buffer[kVersionLength] = {};
    const auto start = Clock::now();

    EXPECT_EQ(GetDevVersion(buffer), -1);

    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_REFUSED);
    EXPECT_LT(Clock::now() - start, 60s);
    EXPECT_FALSE(reader.clientConnected());
    FakeReader::resetLibrary();
}

} // namespace
} // namespace tessu::test
