// Inventory figures over loopback: delivered reports per second against a plain socket reader
// of the same bytes, the CPU of an idle continuous inventory, and the stop latency.
#include "Tessu.h"
#include "codec/frame_codec.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// One million report frames are built into a single stream, sent once, and counted on arrival.
constexpr int kReports = 1'000'000;
// Each frame is written at offset i * kFrameSize and the size returned by buildFrame is not used,
// so this must equal the size of a TCP frame that carries a 16-byte record.
constexpr std::size_t kFrameSize = 23;

std::atomic<long> g_delivered{0};
// Called once per delivered report, on the library's side of the connection. A relaxed add is
// enough because main only reads the final count.
void countReport(unsigned char, void*, int) { g_delivered.fetch_add(1, std::memory_order_relaxed); }

// The first four bytes of each record hold i in host byte order, so EPCs differ from frame to
// frame. The last byte cycles the antenna index through 0 to 3.
std::vector<std::uint8_t> reportStream() {
    std::vector<std::uint8_t> stream(kReports * kFrameSize);
    std::uint8_t record[16] = {};
    for (int i = 0; i < kReports; ++i) {
        std::memcpy(record, &i, sizeof i);
        record[15] = static_cast<std::uint8_t>(i % 4);
        tessu::codec::buildFrame(tessu::codec::Variant::Tcp, 0x2A, record, sizeof record,
                                 stream.data() + i * kFrameSize);
    }
    return stream;
}

// A loopback listener that accepts one client per call.
class Listener {
public:
    // The port is left at zero, so the kernel picks a free loopback port. getsockname then reads
    // the chosen port back into port_.
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    std::uint16_t port() const { return port_; }
    // Blocks until a client connects. The returned descriptor belongs to the caller, who must
    // close it.
    int accept() { return ::accept(fd_, nullptr, nullptr); }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

void sendAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    // send may write only part of the buffer, so the loop resumes after the bytes already sent. It
    // stops quietly on an error or a zero return. MSG_NOSIGNAL turns a closed peer into an error
    // instead of a SIGPIPE.
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

// Reads until the library's request with this code has arrived (the frames are tiny).
void awaitRequest(int fd, std::uint8_t code) {
    tessu::codec::ParserState parser;
    std::uint8_t frame[tessu::codec::kFrameCapacity];
    std::uint8_t byte;
    // Reads one byte at a time, so nothing beyond the awaited frame is consumed and the next wait
    // starts at the next frame. The loop also returns if the connection ends.
    while (::recv(fd, &byte, 1, 0) == 1)
        if (tessu::codec::parseByte(parser, tessu::codec::Variant::Tcp, frame, byte) &&
            frame[tessu::codec::kCodeOffset] == code)
            return;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Baseline for the library: the same bytes over a fresh loopback connection, read in 1024-byte
// chunks and never parsed. The clock starts once connect returns.
double plainReaderSeconds(const std::vector<std::uint8_t>& stream) {
    Listener listener;
    std::thread sender([&] {
        const int fd = listener.accept();
        sendAll(fd, stream);
        ::close(fd);
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(listener.port());
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const auto start = Clock::now();
    std::uint8_t chunk[1024];  // the library's read size, for a like-for-like baseline
    std::size_t total = 0;
    while (total < stream.size()) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    const double elapsed = seconds(Clock::now() - start);
    ::close(fd);
    sender.join();
    return elapsed;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User plus system time of the whole process, across all threads, in seconds.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main() {
    const std::vector<std::uint8_t> stream = reportStream();
    Listener listener;
    int peer = -1;
    // accept blocks, so it runs on its own thread while deviceConnect connects to the listener.
    std::thread acceptor([&] { peer = listener.accept(); });
    deviceInit("127.0.0.1", 0, listener.port());
    if (deviceConnect() != 0) {
        std::fprintf(stderr, "connect failed: %d\n", GetLastErrorMessage());
        return 1;
    }
    acceptor.join();
    // Drains the stop request that the connection sequence sends, so the later waits see only new
    // requests.
    awaitRequest(peer, tessu::codec::kStopCode);

    // 1. Throughput of a continuous inventory.
    BeginMultiInv(countReport);
    // Sending starts only after the inventory request arrives, so every report answers a running
    // inventory.
    awaitRequest(peer, 0x2A);
    const auto start = Clock::now();
    std::thread sender([&] { sendAll(peer, stream); });
    // Polls every 200 µs until all reports arrive. The 30-second cap keeps a run that loses
    // reports from hanging.
    while (g_delivered.load() < kReports && Clock::now() - start < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double librarySeconds = seconds(Clock::now() - start);
    sender.join();
    // The extra 200 ms lets reports still in transit be counted before the total is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long delivered = g_delivered.load();
    StopInv();
    // StopInv puts five stop frames on the wire. Reading all five keeps them out of the later
    // waits for 0x2A.
    for (int i = 0; i < 5; ++i)
        awaitRequest(peer, tessu::codec::kStopCode);
    // The baseline runs after the library phase, so the two readers do not compete for the CPU.
    const double plainSeconds = plainReaderSeconds(stream);
    std::printf("reports sent                 %d\n", kReports);
    std::printf("reports delivered            %ld (lost %ld)\n", delivered, kReports - delivered);
    std::printf("library reports per second   %.0f\n", delivered / librarySeconds);
    std::printf("plain reader reports/second  %.0f\n", kReports / plainSeconds);
    // For example, 0.5 s for the plain reader and 2 s for the library give 0.25: the library
    // reached a quarter of the plain rate.
    std::printf("ratio library / plain        %.2f\n", plainSeconds / librarySeconds);

    // 2. CPU of a continuous inventory against a silent reader.
    BeginMultiInv(countReport);
    // The peer sends nothing during this inventory, so the CPU measured is the library's waiting
    // alone.
    awaitRequest(peer, 0x2A);
    const double cpuBefore = cpuSeconds();
    const auto idleStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    // For example, 0.01 s of CPU over 5 s gives 0.002, which prints as 0.200% of one core.
    const double cpuShare = (cpuSeconds() - cpuBefore) / seconds(Clock::now() - idleStart);
    std::printf("idle inventory CPU           %.3f%% of one core\n", cpuShare * 100);

    // 3. From StopInv to the last of the five stop frames on the wire, reader silent.
    const auto stopAt = Clock::now();
    // Timed with the reader silent, up to the arrival of the fifth stop frame.
    StopInv();
    for (int i = 0; i < 5; ++i)
        awaitRequest(peer, tessu::codec::kStopCode);
    std::printf("StopInv to last stop frame   %.1f ms\n", seconds(Clock::now() - stopAt) * 1000);

    // Disconnects before uninitialising. The peer socket is closed only afterwards.
    deviceDisconnect();
    deviceUnInit();
    ::close(peer);
    return 0;
}
