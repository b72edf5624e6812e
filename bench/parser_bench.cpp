// Throughput of the frame parser on a stream of continuous-inventory report frames (TCP,
// 23 bytes each), beside memcpy of the same buffer as the ceiling.
#include "codec/frame_codec.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace tessu::codec;

constexpr std::uint8_t kReportCode = 0x2A;
constexpr std::size_t kReportLength = 16;

// frameCount report frames back to back, with varying EPCs and antennas.
std::vector<std::uint8_t> reportStream(std::size_t frameCount) {
    std::vector<std::uint8_t> stream(frameCount * (kReportLength + kHeaderSize + 1));
    std::uint8_t* out = stream.data();
    for (std::size_t i = 0; i < frameCount; ++i) {
        std::uint8_t report[kReportLength] = {};
        for (std::size_t b = 0; b < 12; ++b)
            report[b] = static_cast<std::uint8_t>(i * 7 + b);
        report[14] = 1;
        report[15] = static_cast<std::uint8_t>(i % 4);
        out += buildFrame(Variant::Tcp, kReportCode, report, kReportLength, out);
    }
    return stream;
}

void reportThroughput(benchmark::State& state, std::size_t streamSize, std::size_t frames) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * streamSize));
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_ParseByteByByte(benchmark::State& state) {
    const std::vector<std::uint8_t> stream = reportStream(static_cast<std::size_t>(state.range(0)));
    std::uint8_t frame[kFrameCapacity];
    ParserState parser;
    std::size_t frames = 0;
    for (auto _ : state) {
        for (std::uint8_t b : stream)
            frames += parseByte(parser, Variant::Tcp, frame, b);
        benchmark::DoNotOptimize(frames);
    }
    reportThroughput(state, stream.size(), frames);
}

// As the reply wait and the reader thread feed it: chunks, data runs copied in bulk.
void BM_ParseInChunks(benchmark::State& state) {
    const std::vector<std::uint8_t> stream = reportStream(static_cast<std::size_t>(state.range(0)));
    std::uint8_t frame[kFrameCapacity];
    ParserState parser;
    std::size_t frames = 0;
    for (auto _ : state) {
        for (std::size_t used = 0; used < stream.size();) {
            bool completed = false;
            used += parseUntilFrame(parser, Variant::Tcp, frame, stream.data() + used,
                                    stream.size() - used, completed);
            frames += completed;
        }
        benchmark::DoNotOptimize(frames);
    }
    reportThroughput(state, stream.size(), frames);
}

void BM_Memcpy(benchmark::State& state) {
    const std::vector<std::uint8_t> stream = reportStream(static_cast<std::size_t>(state.range(0)));
    std::vector<std::uint8_t> copy(stream.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), stream.data(), stream.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

// 178 frames fill one 4096-byte receive buffer; 4096 frames are about 94 KB.
BENCHMARK(BM_ParseByteByByte)->Arg(178)->Arg(4096);
BENCHMARK(BM_ParseInChunks)->Arg(178)->Arg(4096);
BENCHMARK(BM_Memcpy)->Arg(178)->Arg(4096);

} // namespace

BENCHMARK_MAIN();
