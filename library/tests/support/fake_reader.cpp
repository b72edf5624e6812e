/*
 * Runs a scripted peer for the library on a background I/O thread, over a loopback TCP listener or
 * the master side of a pseudo-terminal. The thread polls a wake pipe plus the link, or the
 * listener while no client is connected. It records every byte read, parses the bytes into request
 * frames, and queues each script's answer as timed steps that runDue writes or turns into a close.
 * Test-thread calls share one mutex and condition variable, so waits wake on each recorded chunk,
 * accept or close. Closes asked for by a test go through the same queue, so only the I/O thread
 * closes the link.
 */
#include "fake_reader.h"

#include "Tessu.h"
#include "tessu_com_ports.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <map>
#include <stdexcept>
#include <system_error>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace tessu::test {

namespace {

using namespace std::chrono_literals;

constexpr auto kWriteStallLimit = 1000ms; // a reader that stops reading must not hang a test
constexpr auto kCommandLimit = 2000ms;    // how long closeNow waits for the I/O thread

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void setNonBlocking(int fd) {
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0)
        fail("fcntl O_NONBLOCK");
}

// Writes the whole block on a non-blocking descriptor; gives up when the other side stalls.
void writeAll(int fd, LinkKind kind, const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL makes a closed TCP peer return EPIPE instead of raising SIGPIPE in the test
        // process. A short write advances done, and the loop sends the rest.
        const ssize_t n = kind == LinkKind::Tcp
                              ? ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                              : ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A full buffer waits up to kWriteStallLimit for room and then retries. A poll time-out or
        // error falls through to the return, as does a zero-byte write.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{fd, POLLOUT, 0};
            if (::poll(&writable, 1, static_cast<int>(kWriteStallLimit.count())) > 0)
                continue;
        }
        return; // the peer went away or stalled: the test sees the missing bytes
    }
}

int nextComNumber() {
    // Shared by every FakeReader in the process, and fetch_add returns the old value, so readers
    // get 90, 91, 92 and so on, each with its own override variable.
    static std::atomic<int> next{0};
    return 90 + next.fetch_add(1); // high COM numbers: no real device is shadowed in practice
}

} // namespace

// One output step with its due time, queued on the I/O thread.
struct Scheduled {
    // The time at which runDue performs the step; Delay actions never become steps.
    Clock::time_point due;
    Action::Kind kind; // Send, Close or Reset
    Bytes bytes;
};

// Shared by the I/O thread and the test thread; the fields from mutex down are guarded by it,
// except stopping and thread.
struct FakeReader::Impl {
    LinkKind kind;
    codec::Variant variant;
    // Read end polled by run: one byte written to the pipe ends a poll at once, so a new step or
    // the stop flag is seen.
    int wakeRead = -1;
    int wakeWrite = -1;

    int listenFd = -1; // TCP
    std::uint16_t port = 0;
    int slaveFd = -1; // serial: held open so the master never sees a hang-up
    std::string slavePath;
    int comNumber = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    int linkFd = -1; // TCP client or pty master; closed only by the I/O thread
    // Set by every serial close and never cleared; answer then skips all scripts while record
    // keeps recording.
    bool silenced = false;
    std::size_t accepted = 0;
    // Counts closeLink calls; closeFromTest waits on this because on serial linkFd never changes.
    std::size_t closings = 0;
    Bytes received;
    std::vector<RequestFrame> requests;
    struct Script {
        Handler handler;
        // Requests of this code already handed to the handler; it is passed as the next index, so
        // the first request gets 0.
        std::size_t served = 0;
    };
    std::map<std::uint8_t, Script> scripts;
    // Stays sorted by due: answer never appends earlier than the current back, and closeFromTest
    // clears the queue before pushing. runDue therefore only looks at the front.
    std::deque<Scheduled> pending;
    // Reset on each accepted connection, so half a frame from an earlier client never joins the
    // next client's bytes.
    codec::ParserState parser;
    std::uint8_t frame[codec::kFrameCapacity] = {};

    std::atomic<bool> stopping{false};
    std::thread thread;

    // The result is ignored: a write fails only on a full pipe, and a full pipe is already
    // readable, so poll still returns.
    void wake() const {
        const char token = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &token, 1);
    }
    // Empties the non-blocking pipe; a token left behind would keep poll reporting POLLIN and make
    // the loop spin.
    void drainWake() const {
        char sink[64];
        while (::read(wakeRead, sink, sizeof sink) > 0) {
        }
    }

    // Ends the current link; mutex held.
    void closeLink(bool abortive) {
        // Every queued step is dropped, so nothing scripted after a close or reset is sent.
        pending.clear();
        // On serial the pty master in linkFd stays open, so later bytes are still recorded.
        if (kind == LinkKind::Serial) {
            tcflush(slaveFd, TCIFLUSH); // what the library has not read yet is lost
            silenced = true;
        } else if (linkFd >= 0) {
            if (abortive) {
                // SO_LINGER on with a zero time-out makes the close below send RST instead of FIN.
                const linger rst{1, 0};
                setsockopt(linkFd, SOL_SOCKET, SO_LINGER, &rst, sizeof rst);
            }
            ::close(linkFd);
            // With linkFd at -1, run polls the listener again, so the library can reconnect.
            linkFd = -1;
        }
        ++closings;
        changed.notify_all();
    }

    void acceptClient() {
        // Runs without the lock, and a failed accept is ignored. A second connection waits in the
        // backlog until the first link closes.
        const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0)
            return;
        std::lock_guard lock(mutex);
        linkFd = client;
        parser = {};
        ++accepted;
        changed.notify_all();
    }

    // Records a chunk the library wrote and returns the requests it completed.
    std::vector<RequestFrame> record(const std::uint8_t* bytes, std::size_t count) {
        // Taken once, so all frames completed by this chunk share the time the chunk was read.
        const auto now = Clock::now();
        std::vector<RequestFrame> completed;
        std::lock_guard lock(mutex);
        received.insert(received.end(), bytes, bytes + count);
        for (std::size_t i = 0; i < count; ++i) {
            // Returns true only on the byte that completes a frame; frame and parser.payloadLength
            // are read only then.
            if (!codec::parseByte(parser, variant, frame, bytes[i]))
                continue;
            RequestFrame request;
            request.code = frame[codec::kCodeOffset];
            request.data.assign(frame + codec::kDataOffset,
                                frame + codec::kDataOffset + parser.payloadLength);
            request.receivedAt = now;
            requests.push_back(request);
            completed.push_back(std::move(request));
        }
        // Notifies even when no frame completed, so waitForBytes sees each chunk.
        changed.notify_all();
        return completed;
    }

    // Runs the script of each request; handlers run without the lock so they may query us.
    void answer(const std::vector<RequestFrame>& completed) {
        for (const RequestFrame& request : completed) {
            Handler handler;
            std::size_t index = 0;
            {
                std::lock_guard lock(mutex);
                const auto script = scripts.find(request.code);
                // An unscripted code, or any code once silenced, leaves the request recorded but
                // unanswered.
                if (silenced || script == scripts.end())
                    continue;
                handler = script->second.handler;
                index = script->second.served++;
            }
            const std::vector<Action> actions = handler(index, request);
            std::lock_guard lock(mutex);
            // Steps start now, or behind the last queued step if that is later. Example: a step is
            // pending 300 ms from now and the script is delay(200ms), send; the send is due 500 ms
            // from now. A trailing Delay queues nothing.
            auto at =
                std::max(Clock::now(), pending.empty() ? Clock::time_point{} : pending.back().due);
            for (const Action& action : actions) {
                if (action.kind == Action::Kind::Delay)
                    at += action.delay;
                else
                    pending.push_back({at, action.kind, action.bytes});
            }
        }
        wake();
    }

    // Runs without the lock and reads until EAGAIN, recording and answering each chunk before the
    // next read.
    void readLink(int fd) {
        std::uint8_t chunk[4096];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                answer(record(chunk, static_cast<std::size_t>(n)));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // A zero-byte read or a hard error ends a TCP link as an orderly close; on serial
            // nothing is closed.
            if (kind == LinkKind::Tcp) { // the library closed (or reset) its side
                std::lock_guard lock(mutex);
                closeLink(false);
            }
            return;
        }
    }

    // Sends or closes what is due; returns the poll time-out until the next step.
    int runDue() {
        // Writes run under the mutex, so a stalled write also delays test-thread queries.
        std::lock_guard lock(mutex);
        const auto now = Clock::now();
        // Performs every step already due, in order; a Close or Reset empties pending inside
        // closeLink, which ends the loop.
        while (!pending.empty() && pending.front().due <= now) {
            Scheduled step = std::move(pending.front());
            pending.pop_front();
            if (step.kind == Action::Kind::Send) {
                if (linkFd >= 0)
                    writeAll(linkFd, kind, step.bytes);
            } else {
                closeLink(step.kind == Action::Kind::Reset);
            }
        }
        if (pending.empty())
            return -1;
        // Rounded up so poll does not wake early: 2.3 ms left gives 3 ms.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(pending.front().due - now);
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
    }

    void run() {
        int timeout = -1;
        while (!stopping.load()) {
            int watched;
            {
                std::lock_guard lock(mutex);
                // On serial linkFd, the pty master, is never reset, so the listener is never
                // watched there.
                watched = linkFd >= 0 ? linkFd : listenFd;
            }
            pollfd fds[2] = {{wakeRead, POLLIN, 0}, {watched, POLLIN, 0}};
            // When watched is -1 only the wake pipe is polled; a poll failure other than EINTR
            // ends the thread.
            if (::poll(fds, watched >= 0 ? 2 : 1, timeout) < 0 && errno != EINTR)
                return;
            if (fds[0].revents)
                drainWake();
            if (watched >= 0 && fds[1].revents) {
                if (watched == listenFd)
                    acceptClient();
                else
                    readLink(watched);
            }
            timeout = runDue();
        }
    }

    void openTcp() {
        listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listenFd < 0)
            fail("socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0; // ephemeral: tests run in parallel
        socklen_t size = sizeof address;
        // getsockname reads back the port the system picked.
        if (::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listenFd, 4) != 0 ||
            ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            fail("listen on 127.0.0.1");
        port = ntohs(address.sin_port);
    }

    void openPty() {
        int master = -1;
        char name[128] = {};
        if (::openpty(&master, &slaveFd, name, nullptr, nullptr) != 0)
            fail("openpty");
        linkFd = master;
        slavePath = name;
        // Raw at once, so nothing the fake reader writes is echoed back or translated before
        // the library applies its own settings.
        termios raw{};
        if (tcgetattr(slaveFd, &raw) != 0)
            fail("tcgetattr");
        cfmakeraw(&raw);
        if (tcsetattr(slaveFd, TCSANOW, &raw) != 0)
            fail("tcsetattr");
        setNonBlocking(master);
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slaveFd, F_SETFD, FD_CLOEXEC);
        comNumber = nextComNumber();
        // The variable is process-wide and overwritten if it is already set; the destructor
        // removes it.
        setenv(comOverrideVariable(comNumber).c_str(), slavePath.c_str(), 1);
    }

    // Asks the I/O thread to close the link at once and waits until it has.
    void closeFromTest(Action::Kind how) {
        // Queues one close step due now, so the I/O thread performs the close itself. The wait is
        // bounded by kCommandLimit, and a time-out is not reported.
        std::unique_lock lock(mutex);
        pending.clear();
        const std::size_t before = closings;
        pending.push_back({Clock::now(), how, {}});
        wake();
        changed.wait_for(lock, kCommandLimit, [&] { return closings != before; });
    }
};

// The thread starts last and keeps a raw Impl pointer, which stays valid because the destructor
// joins it before impl_ is destroyed.
FakeReader::FakeReader(LinkKind kind) : kind_(kind), impl_(std::make_unique<Impl>()) {
    impl_->kind = kind;
    impl_->variant = kind == LinkKind::Tcp ? codec::Variant::Tcp : codec::Variant::Serial;
    int wake[2];
    if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0)
        fail("pipe2");
    impl_->wakeRead = wake[0];
    impl_->wakeWrite = wake[1];
    if (kind == LinkKind::Tcp)
        impl_->openTcp();
    else
        impl_->openPty();
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

// Joins the thread before closing descriptors, so the thread never uses a closed one.
FakeReader::~FakeReader() {
    impl_->stopping.store(true);
    impl_->wake();
    impl_->thread.join();
    for (int fd :
         {impl_->linkFd, impl_->listenFd, impl_->slaveFd, impl_->wakeRead, impl_->wakeWrite})
        if (fd >= 0)
            ::close(fd);
    if (kind_ == LinkKind::Serial)
        unsetenv(comOverrideVariable(impl_->comNumber).c_str());
}

codec::Variant FakeReader::variant() const {
    return impl_->variant;
}
std::uint16_t FakeReader::port() const {
    return impl_->port;
}
int FakeReader::comNumber() const {
    return impl_->comNumber;
}
std::string FakeReader::devicePath() const {
    return impl_->slavePath;
}

int FakeReader::initLibrary(unsigned baud) const {
    if (kind_ == LinkKind::Tcp)
        return deviceInit("127.0.0.1", 0, impl_->port);
    return deviceInit("", impl_->comNumber, baud);
}

int FakeReader::connectLibrary() const {
    if (const int result = initLibrary(); result != 0)
        return result;
    return deviceConnect();
}

void FakeReader::resetLibrary() {
    deviceDisconnect();
    deviceUnInit();
}

Bytes FakeReader::frame(std::uint8_t code, const Bytes& data) const {
    // Sized for the data, the header and one trailing byte; a buildFrame result of 0 means the
    // data does not fit this link's frame.
    Bytes out(data.size() + codec::kHeaderSize + 1);
    const std::size_t size =
        codec::buildFrame(impl_->variant, code, data.data(), data.size(), out.data());
    if (size == 0)
        throw std::invalid_argument("frame data too long for this link");
    return out;
}

Bytes FakeReader::frameWithBadCheck(std::uint8_t code, const Bytes& data) const {
    Bytes out = frame(code, data);
    out.back() ^= 0x01; // one bit off
    return out;
}

Action FakeReader::send(Bytes bytes) {
    Action action;
    action.kind = Action::Kind::Send;
    action.bytes = std::move(bytes);
    return action;
}

Action FakeReader::delay(std::chrono::milliseconds duration) {
    Action action;
    action.kind = Action::Kind::Delay;
    action.delay = duration;
    return action;
}

Action FakeReader::close() {
    Action action;
    action.kind = Action::Kind::Close;
    return action;
}

Action FakeReader::reset() {
    Action action;
    action.kind = Action::Kind::Reset;
    return action;
}

void FakeReader::answer(std::uint8_t code, std::vector<Action> actions) {
    answerWith(
        code, [actions = std::move(actions)](std::size_t, const RequestFrame&) { return actions; });
}

void FakeReader::answerWith(std::uint8_t code, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    // Replacing a script restarts its count, so the next request gets index 0.
    impl_->scripts[code] = Impl::Script{std::move(handler), 0};
}

void FakeReader::clearScripts() {
    std::lock_guard lock(impl_->mutex);
    impl_->scripts.clear();
}

void FakeReader::sendNow(const Bytes& bytes) {
    std::lock_guard lock(impl_->mutex);
    // Holds the mutex, so these bytes never interleave with scripted writes; with no link they are
    // dropped.
    if (impl_->linkFd >= 0)
        writeAll(impl_->linkFd, kind_, bytes);
}

void FakeReader::closeNow() {
    impl_->closeFromTest(Action::Kind::Close);
}
void FakeReader::resetNow() {
    impl_->closeFromTest(Action::Kind::Reset);
}

Bytes FakeReader::received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

std::vector<RequestFrame> FakeReader::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::vector<RequestFrame> FakeReader::requests(std::uint8_t code) const {
    std::vector<RequestFrame> matching;
    for (RequestFrame& request : requests())
        if (request.code == code)
            matching.push_back(std::move(request));
    return matching;
}

std::size_t FakeReader::requestCount(std::uint8_t code) const {
    return requests(code).size();
}

// Keeps the parser and served counts, so a half-received frame still completes.
void FakeReader::clearRecord() {
    std::lock_guard lock(impl_->mutex);
    impl_->received.clear();
    impl_->requests.clear();
}

bool FakeReader::waitForRequests(std::uint8_t code, std::size_t count,
                                 std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    // Re-checked on each notify; true at once if enough frames are already recorded, false on
    // time-out.
    return impl_->changed.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(std::count_if(
                   impl_->requests.begin(), impl_->requests.end(),
                   [code](const RequestFrame& request) { return request.code == code; })) >= count;
    });
}

bool FakeReader::waitForBytes(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->received.size() >= count; });
}

bool FakeReader::clientConnected() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->linkFd >= 0;
}

std::size_t FakeReader::connectionsAccepted() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accepted;
}

bool FakeReader::waitForClientGone(std::chrono::milliseconds timeout) const {
    if (kind_ != LinkKind::Tcp)
        return false;
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->linkFd < 0; });
}

std::string linkKindName(LinkKind kind) {
    return kind == LinkKind::Tcp ? "Tcp" : "Serial";
}

} // namespace tessu::test
