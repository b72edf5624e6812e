// The fake reader itself, driven by a raw client instead of the library: every library test
// trusts its recording and its scripted misbehaviour.
#include "Tessu.h"
#include "fake_reader.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace tessu::test {
namespace {

using namespace std::chrono_literals;

// The library's side of the link, reduced to plain reads and writes.
class RawClient {
  public:
    // A TCP reader is reached by connecting to its port on loopback. Otherwise the client opens
    // the reader's pseudo-terminal device.
    explicit RawClient(const FakeReader& reader) : isSocket_(reader.kind() == LinkKind::Tcp) {
        if (isSocket_) {
            fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(reader.port());
            // A failed connect is recorded as a non-fatal failure, and the test goes on with an
            // unconnected socket.
            if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                ADD_FAILURE() << "connect to the fake reader failed";
        } else {
            // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
            fd_ = ::open(reader.devicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            termios raw{};
            tcgetattr(fd_, &raw);
            // Raw mode turns off echo, line buffering and character translation, so every byte
            // value passes through the pty unchanged.
            cfmakeraw(&raw);
            tcsetattr(fd_, TCSANOW, &raw);
        }
        EXPECT_GE(fd_, 0);
    }
    ~RawClient() { ::close(fd_); }
    // The client owns its descriptor. A copy would close it a second time.
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void write(const Bytes& bytes) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE,
        // which would end the test process.
        const ssize_t written = isSocket_ ? ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                          : ::write(fd_, bytes.data(), bytes.size());
        // A short write counts as a failure, since the frame would reach the reader incomplete.
        EXPECT_EQ(written, static_cast<ssize_t>(bytes.size()));
    }

    // Reads until count bytes have come, the link ends, or the time-out passes.
    Bytes read(std::size_t count, std::chrono::milliseconds timeout = 3s) {
        Bytes got;
        // The deadline is fixed once, so the whole read, not each poll, is bounded by the
        // time-out.
        const auto end = Clock::now() + timeout;
        while (got.size() < count && Clock::now() < end) {
            pollfd readable{fd_, POLLIN, 0};
            // Rounding up stops a wait of less than a millisecond from becoming 0, which would
            // make poll return at once.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
            // A poll time-out or error ends the read, and the bytes gathered so far are returned.
            if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
                break;
            std::uint8_t chunk[256];
            // Asks for no more than the bytes still missing, so bytes that follow stay in the link
            // for the next call.
            const ssize_t n = ::read(fd_, chunk, std::min(sizeof chunk, count - got.size()));
            // 0 means an orderly close and a negative value an error such as ECONNRESET. Both end
            // the read and are remembered for sawEnd and lastReadError.
            if (n <= 0) {
                lastReadError_ = n < 0 ? errno : 0;
                eof_ = true;
                break;
            }
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }
    bool sawEnd() const { return eof_; }
    int lastReadError() const { return lastReadError_; }

  private:
    bool isSocket_;
    int fd_ = -1;
    bool eof_ = false;
    int lastReadError_ = 0;
};

class FakeReaderTest : public ::testing::TestWithParam<LinkKind> {
  protected:
    // Each test gets a fresh reader of the parameter's link kind, built before any client connects
    // to it.
    FakeReader reader{GetParam()};
};

TEST_P(FakeReaderTest, RecordsRequestsAndAnswersByScript) {
    const Bytes reply = reader.frame(0x31, {'v', '1', '\n', 0x11});
    // The script is in place before the client connects, so the first request already finds it.
    reader.answer(0x31, {FakeReader::send(reply)});
    RawClient client(reader);

    const Bytes request = reader.frame(0x31, {0x01, 0x02});
    client.write(request);

    EXPECT_EQ(client.read(reply.size()), reply);
    // Waits for the reader's own record instead of assuming it is complete as soon as the reply
    // has arrived.
    ASSERT_TRUE(reader.waitForRequests(0x31, 1));
    EXPECT_EQ(reader.received(), request);
    const std::vector<RequestFrame> requests = reader.requests(0x31);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].data, (Bytes{0x01, 0x02}));
    EXPECT_LE(requests[0].receivedAt, Clock::now());
}

TEST_P(FakeReaderTest, DelaysSplitAScriptedAnswer) {
    const Bytes reply = reader.frame(0x32, Bytes(8, 0x5A));
    const Bytes head(reply.begin(), reply.begin() + 4);
    const Bytes tail(reply.begin() + 4, reply.end());
    // The answer is sent in two writes 300 ms apart. The 250 ms bound below leaves room for
    // scheduling slack.
    reader.answer(0x32, {FakeReader::send(head), FakeReader::delay(300ms), FakeReader::send(tail)});
    RawClient client(reader);

    client.write(reader.frame(0x32, {}));
    // Reads exactly the head's length, so the tail is not taken in the same read.
    EXPECT_EQ(client.read(head.size()), head);
    const auto headAt = Clock::now();
    EXPECT_EQ(client.read(tail.size()), tail);
    EXPECT_GE(Clock::now() - headAt, 250ms); // the rest came as a separate, later write
}

TEST_P(FakeReaderTest, HandlerSeesEachRequestIndexAndUnscriptedCodesStaySilent) {
    // The handler gets a zero-based count of the requests for its code: the first 0x40 answers
    // with data 0 and the second with 1. It captures this to build replies with the reader.
    reader.answerWith(0x40, [this](std::size_t index, const RequestFrame&) {
        return std::vector<Action>{reader.reply(0x40, {static_cast<std::uint8_t>(index)})};
    });
    RawClient client(reader);

    // The unscripted code is recorded but gets no answer. The 200 ms read below confirms that
    // nothing beyond the two replies arrives.
    client.write(reader.frame(0x41, {})); // no script for 0x41
    client.write(reader.frame(0x40, {}));
    client.write(reader.frame(0x40, {}));

    const Bytes expected = [&] {
        Bytes both = reader.frame(0x40, {0});
        const Bytes second = reader.frame(0x40, {1});
        both.insert(both.end(), second.begin(), second.end());
        return both;
    }();
    EXPECT_EQ(client.read(expected.size()), expected);
    EXPECT_TRUE(client.read(1, 200ms).empty());
    EXPECT_EQ(reader.requestCount(0x41), 1u);
}

TEST_P(FakeReaderTest, CloseNowEndsTheConversation) {
    // A script for 0x31 exists, so the silence after closeNow comes from the closed link and not
    // from a missing answer.
    reader.answer(0x31, {reader.reply(0x31, {1})});
    RawClient client(reader);
    client.write(reader.frame(0x2B, {}));
    // Waiting for the first request makes sure the reader holds the connection before closeNow
    // runs.
    ASSERT_TRUE(reader.waitForRequests(0x2B, 1));

    reader.closeNow();
    client.write(reader.frame(0x31, {}));

    EXPECT_TRUE(client.read(1, 300ms).empty());
    // End of stream and the reader's connection state are checked only for TCP.
    if (GetParam() == LinkKind::Tcp) {
        EXPECT_TRUE(client.sawEnd());
        EXPECT_FALSE(reader.clientConnected());
    }
}

// initLibrary points the library at this fake reader (the port, or TESSU_COM<n> for the pty).
TEST_P(FakeReaderTest, ConnectLibraryReachesThisReader) {
    ASSERT_EQ(reader.connectLibrary(), 0) << "error " << GetLastErrorMessage();
    // Connecting the library sends a 0x2B frame, the code the codec builds stop frames with, so
    // its arrival shows the library reached this reader.
    EXPECT_TRUE(reader.waitForRequests(0x2B, 1));
    deviceDisconnect();
    // deviceUnInit is expected to return 0 over TCP and -1 over the pty, and each result is pinned
    // as observed.
    EXPECT_EQ(deviceUnInit(), GetParam() == LinkKind::Tcp ? 0 : -1);
}

INSTANTIATE_TEST_SUITE_P(BothLinks, FakeReaderTest, ::testing::ValuesIn(kBothLinks),
                         LinkParamName());

TEST(FakeTcpReader, AcceptsOneClientAfterAnother) {
    FakeReader reader(LinkKind::Tcp);
    reader.answer(0x31, {reader.reply(0x31, {7})});
    {
        RawClient first(reader);
        first.write(reader.frame(0x31, {}));
        // With one data byte, a TCP frame is 8 bytes: 'C', 'M', the code, a zero byte, two length
        // bytes, the data byte and the check byte.
        EXPECT_EQ(first.read(8), reader.frame(0x31, {7}));
    }
    // The second client connects only after the reader has seen the first one leave.
    // connectionsAccepted then counts both.
    ASSERT_TRUE(reader.waitForClientGone());
    RawClient second(reader);
    second.write(reader.frame(0x31, {}));
    EXPECT_EQ(second.read(8), reader.frame(0x31, {7}));
    EXPECT_EQ(reader.connectionsAccepted(), 2u);
}

TEST(FakeTcpReader, ResetNowAbortsTheConnection) {
    FakeReader reader(LinkKind::Tcp);
    RawClient client(reader);
    client.write(reader.frame(0x2B, {}));
    ASSERT_TRUE(reader.waitForRequests(0x2B, 1));

    // Unlike closeNow, this aborts the connection, so the client's read fails with ECONNRESET
    // instead of reaching a plain end of stream.
    reader.resetNow();

    EXPECT_TRUE(client.read(1).empty());
    EXPECT_EQ(client.lastReadError(), ECONNRESET);
}

} // namespace
} // namespace tessu::test
