// The simulator on the wire, seen by a plain client over TCP and over the pseudo-terminal:
// bad input skipped, faults on demand, inventory frames, the tag buffer dump.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <set>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "codec/frame_codec.h"
#include "command_codes.h"
#include "tessu_sim/simulator.h"
#include "test_field.h"
#include "test_link.h"

namespace tessu::sim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using test::Link;
// COM number used when a client has to start the pseudo-terminal itself; the SimulatorPty test
// uses 121 so its environment check looks at a different number.
constexpr int kComNumber = 120;

// One parsed reply: the command code and a copy of the payload bytes taken out of the parser
// buffer.
struct Frame {
    std::uint8_t code = 0;
    Bytes data;
};

// A bare client of the simulator: writes bytes, reads frames with the shared codec.
class RawClient {
  public:
    // Reuses a link the simulator already has open (nonzero port, nonempty path) and starts one
    // only otherwise, so several clients in one test reach the same listener or terminal. If the
    // connect or open fails, fd_ stays negative and ok() reports it.
    RawClient(Simulator& simulator, Link link) : link_(link) {
        if (link == Link::Tcp) {
            std::uint16_t port = simulator.tcpPort();
            if (port == 0)
                port = simulator.startTcp();
            fd_ = connectTo(port);
        } else {
            std::string path = simulator.ptyPath();
            if (path.empty())
                path = simulator.startPty(kComNumber);
            // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
            fd_ = open(path.c_str(), O_RDWR | O_NOCTTY);
            termios settings{};
            tcgetattr(fd_, &settings);
            // Raw mode turns off line buffering, echo and character translation, so frame bytes
            // pass through unchanged in both directions.
            cfmakeraw(&settings);
            tcsetattr(fd_, TCSANOW, &settings);
        }
    }
    // closeLink resets fd_ to -1, so a second call, as here after an explicit close, does nothing.
    ~RawClient() { closeLink(); }

    bool ok() const { return fd_ >= 0; }
    // Both frame() and nextFrame() use this, so frames are built and parsed in the format of the
    // link in use.
    codec::Variant variant() const {
        return link_ == Link::Tcp ? codec::Variant::Tcp : codec::Variant::Serial;
    }
    void closeLink() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

    void send(const Bytes& bytes) {
        // A short or failed write fails the test; as an ASSERT in a void helper it returns only
        // from send, not from the calling test.
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    Bytes frame(std::uint8_t code, const Bytes& data = {}) const {
        // Reserves the payload plus seven bytes, then shrinks to the byte count buildFrame reports
        // writing.
        Bytes out(data.size() + 7);
        out.resize(codec::buildFrame(variant(), code, data.data(), data.size(), out.data()));
        return out;
    }
    void sendFrame(std::uint8_t code, const Bytes& data = {}) { send(frame(code, data)); }

    // The next good frame, or nothing when none completes in time.
    std::optional<Frame> nextFrame(std::chrono::milliseconds timeout = 2s) {
        // Parser state and buffer_ live across calls, so a frame split across reads, or one left
        // half-parsed by an earlier call, is completed here. Bytes after a completed frame stay
        // pending for the next call. Returns empty at the deadline or once the peer has closed.
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            while (consumed_ < pending_.size()) {
                // consumed_ advances before parsing, so the byte that completes a frame is never
                // fed twice.
                if (codec::parseByte(parser_, variant(), buffer_, pending_[consumed_++])) {
                    const auto* data = buffer_ + codec::kDataOffset;
                    // The code and payload are read at the codec's fixed offsets; the payload
                    // length comes from the parser state, not from the buffer size.
                    return Frame{buffer_[codec::kCodeOffset],
                                 Bytes(data, data + parser_.payloadLength)};
                }
            }
            if (!readMore(deadline))
                return std::nullopt;
        }
    }
    // Every byte that arrives within the time.
    Bytes rawFor(std::chrono::milliseconds span) {
        // Reads until the deadline and returns every pending byte not yet consumed, without
        // touching the parser, so a frame the parser had begun stays half-built in parser_.
        const auto deadline = Clock::now() + span;
        while (readMore(deadline)) {
        }
        Bytes all(pending_.begin() + static_cast<std::ptrdiff_t>(consumed_), pending_.end());
        consumed_ = pending_.size();
        return all;
    }
    // TCP: whether the simulator closed the connection within the time.
    bool closedByPeer(std::chrono::milliseconds timeout) {
        // A single wait: true only if a read returned zero or an error within the time; if data
        // arrives instead, this returns false.
        readMore(Clock::now() + timeout);
        return peerClosed_;
    }

  private:
    static int connectTo(std::uint16_t port) {
        // Loopback only: the simulator's TCP port is reached on 127.0.0.1.
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
    bool readMore(Clock::time_point deadline) {
        // The cast truncates, so with under one millisecond left this counts as expired and no
        // poll happens.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || peerClosed_)
            return false;
        pollfd pfd{fd_, POLLIN, 0};
        // A poll timeout or error ends the wait without marking the peer closed.
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
            return false;
        std::uint8_t chunk[4096];
        const ssize_t count = read(fd_, chunk, sizeof chunk);
        // Zero from read means end of stream; the flag is sticky, so every later readMore returns
        // false at once.
        if (count <= 0) {
            peerClosed_ = true;
            return false;
        }
        // pending_ only grows; consumed_ is the index into it of the first byte not yet handed
        // out.
        pending_.insert(pending_.end(), chunk, chunk + count);
        return true;
    }

    Link link_;
    int fd_ = -1;
    Bytes pending_;
    std::size_t consumed_ = 0;
    codec::ParserState parser_;
    // The frame being assembled by the parser; code at kCodeOffset, payload from kDataOffset.
    std::uint8_t buffer_[codec::kFrameCapacity] = {};
    bool peerClosed_ = false;
};

using test::epcNumber;

SimulatorConfig smallField() {
    // The last argument, 5, is the device number the inventory test expects at payload byte 14.
    return test::threeTagField(50, 2000, 5);
}

class SimulatorLink : public ::testing::TestWithParam<Link> {
  protected:
    // Built fresh for each test, so request counts, tag buffer and open links start empty.
    Simulator simulator{smallField()};
};

std::string linkName(const ::testing::TestParamInfo<Link>& info) {
    return test::linkName(info.param);
}

TEST_P(SimulatorLink, BadInputIsSkippedAndTheNextGoodFrameAnswered) {
    RawClient client(simulator, GetParam());
    ASSERT_TRUE(client.ok());
    Bytes badCheck = client.frame(command::kGetAntennas);
    // Flipping the low bit of the final byte breaks only the check byte, so the reader must drop
    // the whole frame.
    badCheck.back() ^= 0x01;
    client.send({0x00, 0xFF, 0x12, 0x4D, 0x99}); // noise without a frame start
    client.send(badCheck);
    if (GetParam() == Link::Tcp)
        client.send({'C', 'M', command::kVersion, 0x00, 0xFF, 0xFF}); // 65535 bytes announced
    client.sendFrame(0x77, {1, 2, 3}); // a code the reader does not know
    client.sendFrame(command::kVersion);
    // nextFrame returns the first good frame, so any reply to the noise, the bad frame or the
    // unknown code would show up here instead of the version reply.
    const auto reply = client.nextFrame();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->code, command::kVersion);
    EXPECT_EQ(reply->data.size(), 16u);
    EXPECT_EQ(simulator.requestCount(command::kGetAntennas), 0u) << "a bad check byte was taken";
}

TEST_P(SimulatorLink, RandomBytesNeverBreakTheReader) {
    RawClient client(simulator, GetParam());
    ASSERT_TRUE(client.ok());
    // Fixed seed 7 makes the noise the same on each run.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes noise(64 * 1024);
    for (std::uint8_t& b : noise)
        b = static_cast<std::uint8_t>(byte(random));
    client.send(noise);
    client.send(Bytes(600, 0));       // completes whatever frame the noise left open
    client.sendFrame(command::kStop); // noise may have started an inventory
    client.sendFrame(command::kVersion);
    // Noise can form frames the reader answers; the version reply must still come.
    for (;;) {
        const auto frame = client.nextFrame();
        ASSERT_TRUE(frame.has_value()) << "no answer after the noise";
        if (frame->code == command::kVersion && frame->data.size() == 16)
            break;
    }
}

TEST_P(SimulatorLink, SingleInventoryReportsEachAntennaThenItsMarker) {
    RawClient client(simulator, GetParam());
    ASSERT_TRUE(client.ok());
    client.sendFrame(command::kSingleInventory);
    // Pairs of (byte 11 of the report, antenna at byte 15); a set, so a tag read twice on one
    // antenna counts once.
    std::set<std::pair<std::uint8_t, int>> reads;
    std::vector<std::uint8_t> markers;
    while (markers.size() < 2) {
        const auto frame = client.nextFrame();
        ASSERT_TRUE(frame.has_value()) << "the inventory stopped before its markers";
        ASSERT_EQ(frame->code, command::kSingleInventory);
        // A one-byte payload is an antenna marker; everything else must be a 16-byte tag report.
        if (frame->data.size() == 1) {
            markers.push_back(frame->data[0]);
            continue;
        }
        ASSERT_EQ(frame->data.size(), 16u);
        EXPECT_EQ(frame->data[14], 5) << "device number";
        // Once the first marker has come, only antenna 1 reports may follow, so each antenna's
        // reads come before its marker.
        EXPECT_TRUE(markers.empty() || frame->data[15] == 1) << "antenna 0 read after its marker";
        reads.insert({frame->data[11], frame->data[15]});
    }
    EXPECT_EQ(markers, (std::vector<std::uint8_t>{0xF0, 0xF1}));
    // Tag 1 is seen on antenna 0 only, tag 2 on both antennas, as the small field places them.
    const std::set<std::pair<std::uint8_t, int>> expected{{1, 0}, {2, 0}, {2, 1}};
    EXPECT_EQ(reads, expected);
    EXPECT_TRUE(simulator.waitForInventoryIdle(1s));
    // Idle first, so a frame arriving now would be a late extra frame rather than one still in
    // flight.
    EXPECT_FALSE(client.nextFrame(200ms).has_value()) << "frames after the last marker";
}

TEST_P(SimulatorLink, ContinuousInventoryRunsUntilTheStopFrame) {
    RawClient client(simulator, GetParam());
    ASSERT_TRUE(client.ok());
    client.sendFrame(command::kContinuousInventory);
    // Fifty reports and no one-byte payload among them.
    for (int i = 0; i < 50; ++i) {
        const auto frame = client.nextFrame();
        ASSERT_TRUE(frame.has_value());
        ASSERT_EQ(frame->code, command::kContinuousInventory);
        ASSERT_EQ(frame->data.size(), 16u) << "a continuous inventory sends no markers";
    }
    client.sendFrame(command::kStop);
    EXPECT_TRUE(simulator.waitForInventoryIdle(1s));
    // The first drain discards reports sent before the stop took effect; the second must then find
    // silence.
    client.rawFor(100ms); // reports already on their way
    EXPECT_TRUE(client.rawFor(200ms).empty());
}

TEST_P(SimulatorLink, TagBufferDumpSendsTheBufferedReportsThenAnEndFrame) {
    RawClient client(simulator, GetParam());
    ASSERT_TRUE(client.ok());
    client.sendFrame(command::kSingleInventory);
    // Waiting for the request count and then for idle makes sure the inventory ran to its end
    // before the drain below discards its live reports and markers.
    ASSERT_TRUE(simulator.waitForRequests(command::kSingleInventory, 1));
    ASSERT_TRUE(simulator.waitForInventoryIdle(2s));
    client.rawFor(100ms);
    client.sendFrame(command::kReadTagBuffer);
    std::set<std::uint8_t> epcs;
    // Dumped reports carry the single-inventory code; the first frame with the tag-buffer code is
    // the end frame and ends the loop.
    for (;;) {
        const auto frame = client.nextFrame();
        ASSERT_TRUE(frame.has_value());
        if (frame->code == command::kReadTagBuffer)
            break;
        EXPECT_EQ(frame->code, command::kSingleInventory);
        ASSERT_EQ(frame->data.size(), 16u);
        epcs.insert(frame->data[11]);
    }
    // A set of EPC bytes, so tag 2, read on two antennas, counts once.
    EXPECT_EQ(epcs, (std::set<std::uint8_t>{1, 2}));

    client.sendFrame(command::kClearTagBuffer);
    // The reply to the clear is taken off the wire without checking its content.
    ASSERT_TRUE(client.nextFrame().has_value());
    client.sendFrame(command::kReadTagBuffer);
    const auto frame = client.nextFrame();
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->code, command::kReadTagBuffer) << "a cleared buffer still sent reports";
}

// ---- Faults --------------------------------------------------------------------------------

struct FaultCase {
    const char* name;
    Faults faults;
    // Sends what it needs and checks what comes back.
    std::function<void(RawClient&, Simulator&, Link)> check;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

Faults with(const std::function<void(Faults&)>& set) {
    // Starts from default Faults and applies one setter, so each case differs from normal in one
    // field only.
    Faults faults;
    set(faults);
    return faults;
}

const std::vector<FaultCase> kFaultCases{
    {"refuse", with([](Faults& f) { f.refuse = true; }),
     [](RawClient& client, Simulator& simulator, Link) {
         client.sendFrame(command::kGetAntennas);
         const auto reply = client.nextFrame();
         ASSERT_TRUE(reply.has_value());
         // A refusing reader still answers, with the single payload byte 0x80.
         EXPECT_EQ(reply->data, Bytes{0x80});
         client.sendFrame(command::kSingleInventory);
         EXPECT_FALSE(client.nextFrame(300ms).has_value()) << "a refusing reader inventoried";
         // The request was counted though no inventory frame came back.
         EXPECT_EQ(simulator.requestCount(command::kSingleInventory), 1u);
     }},
    {"silent", with([](Faults& f) { f.silent = true; }),
     [](RawClient& client, Simulator& simulator, Link) {
         client.sendFrame(command::kVersion);
         client.sendFrame(command::kContinuousInventory);
         // Silence on the wire while the request counter still moves: the frames were read but not
         // answered.
         EXPECT_TRUE(client.rawFor(300ms).empty());
         EXPECT_EQ(simulator.requestCount(command::kVersion), 1u);
     }},
    {"delay", with([](Faults& f) { f.replyDelay = 300ms; }),
     [](RawClient& client, Simulator&, Link) {
         const auto sent = Clock::now();
         client.sendFrame(command::kVersion);
         ASSERT_TRUE(client.nextFrame().has_value());
         // Elapsed time must be at least the configured 300 ms delay.
         EXPECT_GE(Clock::now() - sent, 300ms);
     }},
    {"corrupt_every_check_byte", with([](Faults& f) { f.corruptCheckRate = 1.0; }),
     [](RawClient& client, Simulator&, Link) {
         client.sendFrame(command::kGetAntennas);
         // With every check byte corrupted, the parser rejects the reply.
         EXPECT_FALSE(client.nextFrame(300ms).has_value());
         client.sendFrame(command::kGetAntennas);
         // The second reply is taken raw: all 43 bytes of the antennas reply arrive on either
         // link, only the check is wrong.
         EXPECT_EQ(client.rawFor(300ms).size(), 43u) << "the frame itself still went out";
     }},
    {"split_frames", with([](Faults& f) { f.splitFrames = true; }),
     [](RawClient& client, Simulator&, Link) {
         client.sendFrame(command::kGetAntennas);
         // A 10 ms window should catch only the first piece, which must be shorter than the
         // 43-byte whole reply.
         const auto firstPiece = client.rawFor(10ms);
         EXPECT_LT(firstPiece.size(), 43u) << "the frame came in one piece";
         client.sendFrame(command::kVersion);
         // The first piece went to rawFor, not the parser; the expected code checks the parser
         // gets past the leftover bytes to the version reply.
         const auto reply = client.nextFrame();
         ASSERT_TRUE(reply.has_value());
         EXPECT_EQ(reply->code, command::kVersion);
     }},
    {"garbage_between_frames", with([](Faults& f) { f.garbageBytes = 9; }),
     [](RawClient& client, Simulator&, Link) {
         client.sendFrame(command::kVersion);
         client.sendFrame(command::kGetAntennas);
         // Nine garbage bytes sit between the replies; both must still parse, in order, the
         // antennas reply with its 36-byte payload.
         const auto first = client.nextFrame();
         const auto second = client.nextFrame();
         ASSERT_TRUE(first && second);
         EXPECT_EQ(first->code, command::kVersion);
         EXPECT_EQ(second->data.size(), 36u);
     }},
    {"close_after_two_frames", with([](Faults& f) { f.closeAfterFrames = 2; }),
     [](RawClient& client, Simulator& simulator, Link link) {
         client.sendFrame(command::kVersion);
         client.sendFrame(command::kVersion);
         ASSERT_TRUE(client.nextFrame().has_value());
         ASSERT_TRUE(client.nextFrame().has_value());
         // The third request exceeds the two-frame limit.
         client.sendFrame(command::kVersion);
         if (link == Link::Tcp) {
             EXPECT_TRUE(client.closedByPeer(1s));
             return;
         }
         // On the pseudo-terminal the limit shows as no answer.
         EXPECT_FALSE(client.nextFrame(300ms).has_value()) << "answered past the limit";
         simulator.setFaults({}); // a pty cannot hang up: it answers again once told to
         client.sendFrame(command::kVersion);
         EXPECT_TRUE(client.nextFrame().has_value());
     }},
};

// Each test builds its own simulator and sets the faults before the client connects, so no
// misbehaviour carries over between cases.
class SimulatorFaults : public ::testing::TestWithParam<std::tuple<Link, FaultCase>> {};

TEST_P(SimulatorFaults, MisbehavesAsAsked) {
    const auto& [link, fault] = GetParam();
    Simulator simulator(smallField());
    simulator.setFaults(fault.faults);
    RawClient client(simulator, link);
    ASSERT_TRUE(client.ok());
    fault.check(client, simulator, link);
}

INSTANTIATE_TEST_SUITE_P(BothLinks, SimulatorFaults,
                         ::testing::Combine(::testing::Values(Link::Tcp, Link::Serial),
                                            ::testing::ValuesIn(kFaultCases)),
                         [](const auto& info) {
                             // Test names join link and case, as in linkName_caseName.
                             return std::string(test::linkName(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(BothLinks, SimulatorLink, ::testing::Values(Link::Tcp, Link::Serial),
                         linkName);

// ---- TCP only ------------------------------------------------------------------------------

TEST(SimulatorTcp, ServesClientsOneAfterAnother) {
    Simulator simulator(smallField());
    // Each client is destroyed at the end of its iteration, so the simulator must accept a new
    // connection after the previous one closed, on the port tcpPort reports.
    for (int i = 0; i < 3; ++i) {
        RawClient client(simulator, Link::Tcp);
        ASSERT_TRUE(client.ok());
        client.sendFrame(command::kVersion);
        ASSERT_TRUE(client.nextFrame().has_value()) << "client " << i;
    }
}

TEST(SimulatorTcp, StopFrameOnASecondSocketStopsTheInventory) {
    Simulator simulator(smallField());
    RawClient reader(simulator, Link::Tcp);
    ASSERT_TRUE(reader.ok());
    reader.sendFrame(command::kContinuousInventory);
    ASSERT_TRUE(reader.nextFrame().has_value());
    // The reader stays connected while the stop comes from another socket.
    RawClient side(simulator, Link::Tcp);
    side.sendFrame(command::kStop);
    EXPECT_TRUE(simulator.waitForInventoryIdle(1s));
}

TEST(SimulatorTcp, StopEndsAStreamToAClientThatDoesNotRead) {
    auto config = smallField();
    config.reportsPerSecond = 0; // as fast as possible: the socket fills up
    // Held in a unique_ptr so reset() runs the destructor at a known moment and its duration can
    // be timed.
    auto simulator = std::make_unique<Simulator>(config);
    RawClient client(*simulator, Link::Tcp);
    client.sendFrame(command::kContinuousInventory);
    ASSERT_TRUE(simulator->waitForRequests(command::kContinuousInventory, 1));
    // Gives the stream time to fill the socket while the client never reads.
    std::this_thread::sleep_for(200ms);
    const auto stopping = Clock::now();
    simulator.reset();
    EXPECT_LT(Clock::now() - stopping, 2s);
}

TEST(SimulatorPty, ExportsTheSlavePathForItsComNumber) {
    Simulator simulator(smallField());
    // startPty returns the path and exports it in TESSU_COM followed by the number.
    const std::string path = simulator.startPty(121);
    ASSERT_FALSE(path.empty());
    ASSERT_NE(std::getenv("TESSU_COM121"), nullptr);
    EXPECT_EQ(path, std::getenv("TESSU_COM121"));
}

} // namespace
} // namespace tessu::sim
