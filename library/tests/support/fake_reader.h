// A scripted stand-in for the reader, run inside the test process: a TCP server on an
// ephemeral 127.0.0.1 port, or the master side of a pseudo-terminal whose slave the library
// opens as COMn through TESSU_COM<n>. It records every byte the library writes, with times,
// and answers requests by script, including the ways a real reader misbehaves.
#ifndef TESSU_TEST_FAKE_READER_H
#define TESSU_TEST_FAKE_READER_H

#include "codec/frame_codec.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

// One step of a scripted answer.
struct Action {
    enum class Kind { Send, Delay, Close } kind = Kind::Send;
    Bytes bytes;                          // Send: written in one write
    std::chrono::milliseconds delay{0};   // Delay
};

class FakeReader {
public:
    explicit FakeReader(LinkKind kind);
    ~FakeReader();
    FakeReader(const FakeReader&) = delete;
    FakeReader& operator=(const FakeReader&) = delete;

    LinkKind kind() const { return kind_; }
    codec::Variant variant() const;
    std::uint16_t port() const;       // TCP
    int comNumber() const;            // serial: TESSU_COM<comNumber> names the pty slave
    std::string devicePath() const;   // serial: the pty slave

    // deviceInit for this link: TCP ("127.0.0.1", 0, port); serial ("", comNumber, baud).
    int initLibrary(unsigned baud = 115200) const;
    // initLibrary, then deviceConnect. Returns deviceConnect's result (or deviceInit's failure).
    int connectLibrary() const;

    // Building blocks of scripts, in this link's frame variant.
    Bytes frame(std::uint8_t code, const Bytes& data) const;
    Bytes frameWithBadCheck(std::uint8_t code, const Bytes& data) const;
    static Action send(Bytes bytes);
    Action reply(std::uint8_t code, const Bytes& data) const { return send(frame(code, data)); }
    static Action delay(std::chrono::milliseconds duration);
    static Action close();

    // Every request with this code is answered by these actions (replaces an earlier script).
    void answer(std::uint8_t code, std::vector<Action> actions);
    // The n-th request with this code (0-based) is answered by handler(n, request).
    using Handler = std::function<std::vector<Action>(std::size_t, const RequestFrame&)>;
    void answerWith(std::uint8_t code, Handler handler);
    // Requests without a script get no answer (a silent reader).
    void clearScripts();

    // Unscripted output, at once (from the test's thread).
    void sendNow(const Bytes& bytes);
    void sendFrameNow(std::uint8_t code, const Bytes& data) { sendNow(frame(code, data)); }
    // Drops the client connection (TCP) or hangs up the pty master's side of the stream.
    void closeNow();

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

private:
    struct Impl;
    LinkKind kind_;
    std::unique_ptr<Impl> impl_;
};

// Readable names for parameterised tests over both transports.
std::string linkKindName(LinkKind kind);

} // namespace tessu::test

#endif
