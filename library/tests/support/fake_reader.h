// A scripted stand-in for the reader, run inside the test process: a TCP server on an
// ephemeral 127.0.0.1 port, or the master side of a pseudo-terminal whose slave the library
// opens as COMn through TESSU_COM<n>. It records every byte the library writes, with times,
// and answers requests by script, including the ways a real reader misbehaves.
#ifndef TESSU_TEST_FAKE_READER_H
#define TESSU_TEST_FAKE_READER_H

#include "codec/frame_codec.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace tessu::test {

enum class LinkKind { Tcp, Serial };

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// A frame the library wrote, as the fake reader parsed it.
struct RequestFrame {
    std::uint8_t code = 0;
    Bytes data;
    Clock::time_point receivedAt;
};

// The parts one after another, e.g. garbage and a frame written together.
inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// One step of a scripted answer.
struct Action {
    // Close: orderly (TCP FIN). Reset: abortive (TCP RST), so the library's next send fails
    // at once. On serial both make the reader go silent for good (see closeNow).
    enum class Kind { Send, Delay, Close, Reset } kind = Kind::Send;
    Bytes bytes;                        // Send: written in one write
    std::chrono::milliseconds delay{0}; // Delay
};

class FakeReader {
  public:
    explicit FakeReader(LinkKind kind);
    ~FakeReader();
    FakeReader(const FakeReader&) = delete;
    FakeReader& operator=(const FakeReader&) = delete;

    LinkKind kind() const { return kind_; }
    codec::Variant variant() const;
    std::uint16_t port() const;     // TCP
    int comNumber() const;          // serial: TESSU_COM<comNumber> names the pty slave
    std::string devicePath() const; // serial: the pty slave

    // deviceInit for this link: TCP ("127.0.0.1", 0, port); serial ("", comNumber, baud).
    int initLibrary(unsigned baud = 115200) const;
    // initLibrary, then deviceConnect. Returns deviceConnect's result (or deviceInit's failure).
    int connectLibrary() const;
    // deviceDisconnect, then deviceUnInit: the next test in the same process starts closed.
    static void resetLibrary();

    // Building blocks of scripts, in this link's frame variant.
    Bytes frame(std::uint8_t code, const Bytes& data) const;
    Bytes frameWithBadCheck(std::uint8_t code, const Bytes& data) const;
    static Action send(Bytes bytes);
    Action reply(std::uint8_t code, const Bytes& data) const { return send(frame(code, data)); }
    static Action delay(std::chrono::milliseconds duration);
    static Action close();
    static Action reset();

    // Every request with this code is answered by these actions (replaces an earlier script).
    void answer(std::uint8_t code, std::vector<Action> actions);
    // The n-th request with this code (0-based) is answered by handler(n, request).
    using Handler = std::function<std::vector<Action>(std::size_t, const RequestFrame&)>;
    void answerWith(std::uint8_t code, Handler handler);
    // Requests without a script get no answer (a silent reader).
    void clearScripts();

    // A script runs on the fake reader's thread; its delays count from the request, or from
    // the end of a script still running (answers go out in request order).

    // Unscripted output, written before the call returns (from the test's thread).
    void sendNow(const Bytes& bytes);
    void sendFrameNow(std::uint8_t code, const Bytes& data) { sendNow(frame(code, data)); }
    // Drops the client connection (TCP: orderly close; resetNow: abortive) and any scripted
    // output still pending; returns once done. A pty cannot be unplugged without losing it, so
    // on serial both drop pending output and unread input and make the reader silent for good:
    // later requests are recorded but no longer answered.
    void closeNow();
    void resetNow();

    // What the library wrote.
    Bytes received() const;
    std::vector<RequestFrame> requests() const;
    std::vector<RequestFrame> requests(std::uint8_t code) const;
    std::size_t requestCount(std::uint8_t code) const;
    void clearRecord();
    // Waits (bounded) until at least count frames with this code have arrived.
    bool waitForRequests(std::uint8_t code, std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    bool waitForBytes(std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // TCP: whether a client is connected now; serial: always true while the pty exists.
    bool clientConnected() const;
    // TCP: connections accepted so far. Serial: 0.
    std::size_t connectionsAccepted() const;
    // TCP: waits (bounded) until the library has closed its connection. Serial: false.
    bool waitForClientGone(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

  private:
    struct Impl;
    LinkKind kind_;
    std::unique_ptr<Impl> impl_;
};

// Readable names for parameterised tests over both transports.
std::string linkKindName(LinkKind kind);
inline void PrintTo(LinkKind kind, std::ostream* out) {
    *out << linkKindName(kind);
}

// One case table over both transports:
//   INSTANTIATE_TEST_SUITE_P(BothLinks, SomeTest, ::testing::ValuesIn(kBothLinks),
//   LinkParamName()); INSTANTIATE_TEST_SUITE_P(BothLinks, SomeCaseTest,
//       ::testing::Combine(::testing::ValuesIn(kBothLinks), ::testing::ValuesIn(kCases)),
//       LinkParamName());   // each case has a `name` usable in a test name
inline constexpr LinkKind kBothLinks[] = {LinkKind::Tcp, LinkKind::Serial};

struct LinkParamName {
    std::string operator()(const ::testing::TestParamInfo<LinkKind>& info) const {
        return linkKindName(info.param);
    }
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<std::tuple<LinkKind, Case>>& info) const {
        return linkKindName(std::get<0>(info.param)) + "_" +
               std::string(std::get<1>(info.param).name);
    }
};

// Cases print as their names in test listings, not as their bytes. A test file brings this
// next to its cases with `using tessu::test::PrintTo;` so that gtest finds it.
template <typename Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

} // namespace tessu::test

#endif
