// The link's lifecycle: deviceInit's checks, connecting over both transports, the ways a
// connect fails, and closing. Each test runs in its own process (the library holds one link).
#include "Tessu.h"
#include "fake_reader.h"
#include "tessu_com_ports.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessu::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kStopCode = 0x2B;
constexpr std::uint8_t kVersionCode = 0x31;

// Leaves the library closed for whatever runs next in this process.
class LibraryTest : public ::testing::Test {
  protected:
    void TearDown() override { FakeReader::resetLibrary(); }
};

// A link the library reports as not connected refuses commands with -21 at once.
void expectNotConnected() {
    char version[16] = {};
    EXPECT_EQ(GetDevVersion(version), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_NOT_CONNECTED);
}

// Whether this process can take the exclusive lock of a serial device (the library holds it
// while the port is open).
bool canLockDevice(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return locked;
}

std::size_t openDescriptorCount() {
    std::size_t count = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (readdir(fds) != nullptr)
            ++count;
        closedir(fds);
    }
    return count;
}

// ---- deviceInit's argument checks ------------------------------------------------------

struct InitCase {
    const char* name;
    const char* address;
    int comNumber;
    unsigned baudOrPort;
    int expectedError; // 0: accepted
};
void PrintTo(const InitCase& c, std::ostream* out) {
    *out << c.name;
}

const InitCase kInitCases[] = {
    {"TcpAccepted", "192.168.1.200", 0, 20058, 0},
    {"TcpNullAddress", nullptr, 0, 20058, TESSU_ERR_NULL_ARGUMENT},
    {"TcpNullAddressBeforeBadPort", nullptr, 0, 1022, TESSU_ERR_NULL_ARGUMENT},
    {"TcpPortBelowLowest", "192.168.1.200", 0, 1022, TESSU_ERR_BAUD_OR_PORT},
    {"TcpLowestPort", "192.168.1.200", 0, 1023, 0},
    {"TcpHighestPort", "192.168.1.200", 0, 65535, 0},
    {"TcpPortAboveSixteenBits", "192.168.1.200", 0, 65536, TESSU_ERR_BAUD_OR_PORT},
    {"TcpPortWithHighBitsSet", "192.168.1.200", 0, 0x10000u + 20058u, TESSU_ERR_BAUD_OR_PORT},
    {"TcpAddressOfSix", "1.2.3.", 0, 20058, TESSU_ERR_ADDRESS_LENGTH},
    {"TcpAddressOfSeven", "1.2.3.4", 0, 20058, 0},
    {"TcpAddressOfFifteen", "192.168.100.200", 0, 20058, 0},
    {"TcpAddressOfSixteen", "192.168.100.2001", 0, 20058, TESSU_ERR_ADDRESS_LENGTH},
    {"TcpEmptyAddress", "", 0, 20058, TESSU_ERR_ADDRESS_LENGTH},
    {"TcpPortCheckedBeforeAddress", "1.2.3", 0, 1022, TESSU_ERR_BAUD_OR_PORT},
    {"SerialAccepted", nullptr, 3, 115200, 0},
    {"SerialBaudBelowLowest", nullptr, 3, 4799, TESSU_ERR_BAUD_OR_PORT},
    {"SerialLowestBaud", nullptr, 3, 4800, 0},
    {"SerialHighestBaud", "", 3, 230400, 0},
    {"SerialBaudAboveHighest", nullptr, 3, 230401, TESSU_ERR_BAUD_OR_PORT},
    {"SerialBaudComparedUnsigned", nullptr, 3, 0xFFFFFFFFu, TESSU_ERR_BAUD_OR_PORT},
    {"SerialNegativeCom", nullptr, -1, 115200, TESSU_ERR_COM_NUMBER},
    {"SerialComCheckedBeforeBaud", nullptr, -1, 4799, TESSU_ERR_COM_NUMBER},
    {"SerialIgnoresLongAddress", "192.168.100.200.192.168.100.200.192.168.100.200", 3, 9600, 0},
};

class DeviceInitArguments : public LibraryTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(DeviceInitArguments, ResultAndStoredError) {
    const InitCase& c = GetParam();
    const int errorBefore = GetLastErrorMessage();

    const int result = deviceInit(c.address, c.comNumber, c.baudOrPort);

    if (c.expectedError == 0) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(GetLastErrorMessage(), errorBefore) << "a success must not touch the code";
    } else {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(GetLastErrorMessage(), c.expectedError);
    }
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, DeviceInitArguments, ::testing::ValuesIn(kInitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibraryTest, LastErrorIsZeroUntilAFailureAndThenSticks) {
    EXPECT_EQ(GetLastErrorMessage(), 0);
    ASSERT_EQ(deviceInit("192.168.1.200", 0, 1022), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_BAUD_OR_PORT);

    ASSERT_EQ(deviceInit("192.168.1.200", 0, 20058), 0);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_BAUD_OR_PORT);
    deviceDisconnect();
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_BAUD_OR_PORT);

    expectNotConnected(); // the newest failure replaces the code
    ASSERT_EQ(deviceInit(nullptr, 3, 115200), 0);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_NOT_CONNECTED);
}

// The transport selector is stored before any check: a failed serial choice leaves the link
// serial, so the connect tries COM-1 rather than the TCP reader set up before.
TEST_F(LibraryTest, FailedInitStillSelectsTheTransport) {
    FakeReader reader(LinkKind::Tcp);
    ASSERT_EQ(reader.initLibrary(), 0);
    ASSERT_EQ(deviceInit(nullptr, -1, 115200), -1);

    EXPECT_EQ(deviceConnect(), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_SERIAL_OPEN);
    EXPECT_EQ(reader.connectionsAccepted(), 0u);
}

// A shorter address replaces a longer one completely (no tail of the old text survives).
TEST_F(LibraryTest, ShorterAddressReplacesLongerOne) {
    FakeReader reader(LinkKind::Tcp);
    ASSERT_EQ(deviceInit("127.100.100.100", 0, reader.port()), 0);
    ASSERT_EQ(deviceInit("127.0.0.1", 0, reader.port()), 0);

    ASSERT_EQ(deviceConnect(), 0);
    EXPECT_TRUE(reader.waitForRequests(kStopCode, 1));
    EXPECT_EQ(reader.connectionsAccepted(), 1u);
}

// ---- Connecting and closing, over both transports --------------------------------------

class LinkLifecycle : public LibraryTest, public ::testing::WithParamInterface<LinkKind> {
  protected:
    // Checks that the library's link is closed, from the library's and the reader's side.
    void expectClosed() {
        expectNotConnected();
        if (GetParam() == LinkKind::Tcp) {
            EXPECT_TRUE(reader.waitForClientGone());
        } else {
            EXPECT_TRUE(canLockDevice(reader.devicePath())) << "the port is still held";
        }
    }
    Bytes stopFrame() const {
        return GetParam() == LinkKind::Tcp ? Bytes{0x43, 0x4D, 0x2B, 0, 0, 0, 0}
                                           : Bytes{0x1B, 0x2B, 0, 0, 0, 0, 0};
    }

    FakeReader reader{GetParam()};
};

TEST_P(LinkLifecycle, ConnectSendsExactlyOneStopFrameThenPauses) {
    ASSERT_EQ(reader.initLibrary(), 0);
    const auto start = Clock::now();

    ASSERT_EQ(deviceConnect(), 0);

    EXPECT_GE(Clock::now() - start, 100ms);
    ASSERT_TRUE(reader.waitForBytes(stopFrame().size()));
    EXPECT_FALSE(reader.waitForBytes(stopFrame().size() + 1, 300ms));
    EXPECT_EQ(reader.received(), stopFrame());
}

TEST_P(LinkLifecycle, ConnectOnAConnectedLinkSendsNothing) {
    ASSERT_EQ(reader.connectLibrary(), 0);
    ASSERT_TRUE(reader.waitForRequests(kStopCode, 1));
    reader.clearRecord();

    EXPECT_EQ(deviceConnect(), 0);

    EXPECT_FALSE(reader.waitForBytes(1, 300ms));
    if (GetParam() == LinkKind::Tcp) {
        EXPECT_EQ(reader.connectionsAccepted(), 1u);
    }
}

TEST_P(LinkLifecycle, DisconnectClosesAndALaterConnectWorks) {
    ASSERT_EQ(reader.connectLibrary(), 0);

    deviceDisconnect();
    expectClosed();
    deviceDisconnect(); // not connected: nothing happens

    ASSERT_EQ(deviceConnect(), 0);
    EXPECT_TRUE(reader.waitForRequests(kStopCode, 2));
}

TEST_P(LinkLifecycle, InitOnAConnectedLinkClosesItFirst) {
    ASSERT_EQ(reader.connectLibrary(), 0);

    ASSERT_EQ(reader.initLibrary(), 0);

    expectClosed();
}

TEST_P(LinkLifecycle, UnInitOnAConnectedLinkClosesIt) {
    ASSERT_EQ(reader.connectLibrary(), 0);

    deviceUnInit();

    expectClosed();
}

// Linux has no socket library to end; the result still tells whether one was started: only
// the TCP deviceInit starts it.
TEST_P(LinkLifecycle, UnInitReportsWhetherTheSocketLayerWasStarted) {
    ASSERT_EQ(reader.connectLibrary(), 0);
    deviceDisconnect();

    EXPECT_EQ(deviceUnInit(), GetParam() == LinkKind::Tcp ? 0 : -1);
    EXPECT_EQ(deviceUnInit(), -1);
}

INSTANTIATE_TEST_SUITE_P(BothLinks, LinkLifecycle, ::testing::ValuesIn(kBothLinks),
                         LinkParamName());

// ---- TCP connect failures ---------------------------------------------------------------

// A bound socket that does not listen: connects to its port are refused at once.
class RefusingPort {
  public:
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size), 0);
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    unsigned port() const { return port_; }

  private:
    int fd_;
    unsigned port_ = 0;
};

struct TcpFailureCase {
    const char* name;
    const char* address;
};
void PrintTo(const TcpFailureCase& c, std::ostream* out) {
    *out << c.name;
}

// inet_pton only: a host name is not an address and is never looked up.
const TcpFailureCase kTcpFailures[] = {
    {"NothingListens", "127.0.0.1"},
    {"NotAnAddress", "not.an.ip"},
    {"HostName", "localhost"},
    {"AddressOutOfRange", "127.0.0.256"},
};

class TcpConnectFailure : public LibraryTest,
                          public ::testing::WithParamInterface<TcpFailureCase> {};

TEST_P(TcpConnectFailure, Fails15AndStaysDisconnected) {
    RefusingPort refusing;
    ASSERT_EQ(deviceInit(GetParam().address, 0, refusing.port()), 0);

    EXPECT_EQ(deviceConnect(), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_TCP_CONNECT);
    expectNotConnected();
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, TcpConnectFailure, ::testing::ValuesIn(kTcpFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The reader vanishing must not kill the caller with SIGPIPE: the sends fail instead.
TEST_F(LibraryTest, SendsToAResetConnectionFailWithoutSigpipe) {
    std::signal(SIGPIPE, SIG_DFL);
    FakeReader reader(LinkKind::Tcp);
    ASSERT_EQ(reader.connectLibrary(), 0);
    reader.resetNow();

    char version[16] = {};
    for (int attempt = 0; attempt < 2; ++attempt) { // the second send meets EPIPE
        EXPECT_EQ(GetDevVersion(version), -1);
        EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_SEND);
    }
}

// ---- Serial open failures ---------------------------------------------------------------

// Points COMn at another device for a while.
class ComOverride {
  public:
    ComOverride(int comNumber, const std::string& path)
        : variable_(comOverrideVariable(comNumber)), saved_(comDevicePath(comNumber)) {
        setenv(variable_.c_str(), path.c_str(), 1);
    }
    ~ComOverride() { setenv(variable_.c_str(), saved_.c_str(), 1); }
    ComOverride(const ComOverride&) = delete;
    ComOverride& operator=(const ComOverride&) = delete;

  private:
    std::string variable_;
    std::string saved_;
};

// A regular file: opens and locks like a device, but is no terminal.
class TemporaryFile {
  public:
    TemporaryFile() {
        char name[] = "/tmp/tessu-not-a-tty-XXXXXX";
        fd_ = mkstemp(name);
        path_ = name;
    }
    ~TemporaryFile() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    int fd_;
    std::string path_;
};

class SerialOpenFailure : public LibraryTest {
  protected:
    // A failed connect: its code, no link, and no descriptor left behind.
    void expectConnectFails(int code) {
        ASSERT_EQ(reader.initLibrary(), 0);
        const std::size_t descriptorsBefore = openDescriptorCount();
        EXPECT_EQ(deviceConnect(), -1);
        EXPECT_EQ(GetLastErrorMessage(), code);
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
        expectNotConnected();
    }
    // The same port opens once the obstacle is gone.
    void expectLaterConnectWorks() {
        ASSERT_EQ(deviceConnect(), 0);
        EXPECT_TRUE(reader.waitForRequests(kStopCode, 1));
    }

    FakeReader reader{LinkKind::Serial};
};

TEST_F(SerialOpenFailure, MissingDeviceGives24) {
    {
        ComOverride missing(reader.comNumber(), "/dev/tessu-no-such-device");
        expectConnectFails(TESSU_ERR_SERIAL_OPEN);
    }
    expectLaterConnectWorks();
}

TEST_F(SerialOpenFailure, DeviceHeldByAnotherOpenerGives24) {
    {
        const int holder = ::open(reader.devicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
        expectConnectFails(TESSU_ERR_SERIAL_OPEN);
        ::close(holder);
    }
    expectLaterConnectWorks();
}

TEST_F(SerialOpenFailure, NonTerminalGives25) {
    {
        TemporaryFile notATerminal;
        ComOverride redirected(reader.comNumber(), notATerminal.path());
        expectConnectFails(TESSU_ERR_SERIAL_QUEUES);
    }
    expectLaterConnectWorks();
}

TEST_F(SerialOpenFailure, OpenPortIsHeldExclusively) {
    ASSERT_EQ(reader.connectLibrary(), 0);
    EXPECT_FALSE(canLockDevice(reader.devicePath()));
}

// Standard rates go through termios, others through the arbitrary-rate interface.
class SerialBaud : public LibraryTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(SerialBaud, ConnectsAndSendsTheStopFrame) {
    FakeReader reader(LinkKind::Serial);
    ASSERT_EQ(reader.initLibrary(GetParam()), 0);
    ASSERT_EQ(deviceConnect(), 0) << "error " << GetLastErrorMessage();
    EXPECT_TRUE(reader.waitForRequests(kStopCode, 1));
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, SerialBaud,
                         ::testing::Values(4800u, 115200u, 230400u, 100000u));

} // namespace
} // namespace tessu::test
