// tessu-inventory: the Tessu library's usage example. Runs an inventory and lists every tag
// found with its read count and antennas, then the reads per second.
//
//   tessu-inventory --host 127.0.0.1 --port 20058 --seconds 5   (continuous, 5 s)
//   tessu-inventory --com 7 --once                               (one single inventory)
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "Tessu.h"

namespace {

struct TagSeen {
    unsigned long reads = 0;
    std::set<int> antennas; // 1..4
};

// The callback runs on the library's reader thread; main reads the table when it is over.
std::mutex g_tagsMutex;
std::map<std::string, TagSeen> g_tags;
std::atomic<unsigned long> g_reads{0};
volatile std::sig_atomic_t g_interrupted = 0;

void TESSU_CALL onTagReport(unsigned char /*code*/, void* record, int length) {
    if (length != TESSU_REPORT_LENGTH)
        return;
    const auto* bytes = static_cast<const unsigned char*>(record);
    char epc[25];
    for (int i = 0; i < 12; ++i)
        std::snprintf(epc + 2 * i, 3, "%02X", bytes[i]); // EPC in bytes 0-11
    std::lock_guard lock(g_tagsMutex);
    TagSeen& tag = g_tags[epc];
    ++tag.reads;
    tag.antennas.insert(bytes[15] + 1); // antenna index 0-3 in byte 15
    g_reads.fetch_add(1);
}

struct Options {
    std::string host = "127.0.0.1";
    unsigned port = 20058;
    int com = 0; // 0: TCP
    unsigned baud = 115200;
    bool once = false;
    double seconds = 5.0;
};

int usage(const char* problem) {
    std::fprintf(stderr,
                 "tessu-inventory: %s\n"
                 "Usage: tessu-inventory [--host A --port P | --com N [--baud B]]\n"
                 "                       [--once | --seconds S]\n",
                 problem);
    return 2;
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--once")
            options.once = true;
        else if (option == "--host" && hasValue)
            options.host = argv[++i];
        else if (option == "--port" && hasValue)
            options.port = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (option == "--com" && hasValue)
            options.com = std::atoi(argv[++i]);
        else if (option == "--baud" && hasValue)
            options.baud = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (option == "--seconds" && hasValue)
            options.seconds = std::atof(argv[++i]);
        else
            return false;
    }
    return true;
}

// A single inventory visits each enabled antenna for its work time, then ends by itself.
std::chrono::milliseconds singleInventoryLength() {
    AntennaParams antennas{};
    long total = 0;
    if (GetAnt(&antennas) == 0)
        for (int k = 0; k < 4; ++k)
            total += antennas.enabled[k] ? antennas.workTimeMs[k] : 0;
    return std::chrono::milliseconds(total + 1000); // and a margin for the last reports
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options))
        return usage("bad or incomplete option");
    std::signal(SIGINT, [](int) { g_interrupted = 1; });

    const int initialised = options.com == 0 ? deviceInit(options.host.c_str(), 0, options.port)
                                             : deviceInit(nullptr, options.com, options.baud);
    if (initialised != 0 || deviceConnect() != 0) {
        std::fprintf(stderr, "tessu-inventory: cannot connect (error %d)\n", GetLastErrorMessage());
        return 1;
    }

    const auto limit = options.once
                           ? singleInventoryLength()
                           : std::chrono::milliseconds(static_cast<long>(options.seconds * 1000));
    const auto started = std::chrono::steady_clock::now();
    const int begun = options.once ? BeginOnceInv(onTagReport) : BeginMultiInv(onTagReport);
    if (begun != 0) {
        std::fprintf(stderr, "tessu-inventory: inventory refused (error %d)\n",
                     GetLastErrorMessage());
        deviceDisconnect();
        deviceUnInit();
        return 1;
    }
    while (!g_interrupted && std::chrono::steady_clock::now() - started < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    StopInv(); // harmless when a single inventory has already ended
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    deviceDisconnect();
    deviceUnInit(); // waits for the reader thread's stop frames

    std::lock_guard lock(g_tagsMutex);
    for (const auto& [epc, tag] : g_tags) {
        std::string antennas;
        for (const int antenna : tag.antennas)
            antennas += (antennas.empty() ? "" : ",") + std::to_string(antenna);
        std::printf("%s  reads %6lu  antenna %s\n", epc.c_str(), tag.reads, antennas.c_str());
    }
    std::printf("%zu tags, %lu reads in %.1f s: %.0f reads/s\n", g_tags.size(), g_reads.load(),
                elapsed.count(), g_reads.load() / elapsed.count());
    return 0;
}
