// The simulator's top streaming rate: tag reports per second that a plain client reads from a
// continuous inventory at an unpaced report rate, over TCP loopback and over the pty.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "codec/frame_codec.h"
#include "tessu_sim/simulator.h"

namespace {

using tessu::codec::Variant;
// Passed to startPty, which returns the path of the pty to open.
constexpr int kComNumber = 140;
constexpr std::uint8_t kContinuousInventory = 0x2A;
constexpr std::uint8_t kStop = 0x2B;
// Each iteration reads until this many reports are parsed. The reports_per_s counter divides the
// total by the real time.
constexpr long kReportsPerIteration = 200'000;

tessu::sim::SimulatorConfig unpacedField() {
    tessu::sim::SimulatorConfig config;
    config.tagCount = 100;
    config.generatedAntennaMask = tessu::sim::kAllAntennas;
    // Reports are not paced, so the client's reading alone limits the rate.
    config.reportsPerSecond = 0; // as fast as the client reads
    return config;
}

int openClient(tessu::sim::Simulator& simulator, Variant variant) {
    if (variant == Variant::Serial) {
        // The pty is set to raw mode so the terminal layer passes frame bytes through unchanged
        // and unbuffered by line.
        const int fd = open(simulator.startPty(kComNumber).c_str(), O_RDWR | O_NOCTTY);
        termios settings{};
        tcgetattr(fd, &settings);
        cfmakeraw(&settings);
        tcsetattr(fd, TCSANOW, &settings);
        return fd;
    }
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Connects on loopback to whatever port startTcp returns. A failed socket call leaves fd at
    // -1, which the caller checks.
    address.sin_port = htons(simulator.startTcp());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

void sendFrame(int fd, Variant variant, std::uint8_t code) {
    std::uint8_t frame[7];
    // A frame with no payload; buildFrame returns its length, and that many bytes are written.
    const std::size_t size = tessu::codec::buildFrame(variant, code, nullptr, 0, frame);
    [[maybe_unused]] const auto written = write(fd, frame, size);
}

void streamReports(benchmark::State& state, Variant variant) {
    tessu::sim::Simulator simulator(unpacedField());
    const int fd = openClient(simulator, variant);
    if (fd < 0) {
        state.SkipWithError("cannot reach the simulator");
        return;
    }
    sendFrame(fd, variant, kContinuousInventory);

    // The parser state lives across reads, because frames split at chunk boundaries.
    tessu::codec::ParserState parser;
    std::uint8_t frame[tessu::codec::kFrameCapacity];
    std::uint8_t chunk[65536];
    long reports = 0;
    for (auto _ : state) {
        long counted = 0;
        while (counted < kReportsPerIteration) {
            const ssize_t count = read(fd, chunk, sizeof chunk);
            if (count <= 0) {
                state.SkipWithError("the stream ended");
                break;
            }
            // Only frames with a 16-byte payload count as tag reports, so other replies on the
            // stream are not counted.
            for (ssize_t i = 0; i < count; ++i)
                if (tessu::codec::parseByte(parser, variant, frame, chunk[i]) &&
                    parser.payloadLength == 16)
                    ++counted;
        }
        reports += counted;
    }
    state.counters["reports_per_s"] =
        benchmark::Counter(static_cast<double>(reports), benchmark::Counter::kIsRate);
    // Sends a stop before closing, so the simulator does not keep streaming to a closed client.
    sendFrame(fd, variant, kStop);
    close(fd);
}

void BM_SimulatorStreamTcp(benchmark::State& state) {
    streamReports(state, Variant::Tcp);
}
void BM_SimulatorStreamPty(benchmark::State& state) {
    streamReports(state, Variant::Serial);
}

// Real time and a 2-second minimum, because most of the work happens in the simulator and the
// kernel, not on the benchmark thread.
BENCHMARK(BM_SimulatorStreamTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SimulatorStreamPty)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
