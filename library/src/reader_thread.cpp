/*
 * Runs an inventory's reads on a background thread. Each pass takes the link mutex, reads one
 * chunk with a short timeout and feeds it through dispatchReports to the parser, which calls
 * handleFrame for each completed frame. handleFrame passes tag reports to the callback and records
 * antenna-finished markers; once every antenna has reported, the run flag clears and the loop
 * ends. On leaving, the thread resets the parser and sends the stop frames under the mutex.
 * Commands and restarts join the thread first, so it never shares the link with them.
 */
#include "reader_thread.h"

#include "exchange.h"
#include "link_state.h"
#include "transport.h"

#include <cstring>
#include <thread>

namespace tessu {

namespace {

constexpr std::size_t kReportChunk = 1024;
constexpr int kReadSliceMs = 100;   // the run flag is seen at least this often
constexpr int kIdlePassMs = 20;     // link down or peer gone: no busy loop
constexpr int kStopFrameRepeats = 5;
// For example, a marker byte of 0xF2 sets antennaDone[2]; only bytes from 0xF0 up to 0xF0 +
// kAntennaCount - 1 count as markers.
constexpr std::uint8_t kFirstMarker = 0xF0;  // 0xF0 + k: antenna k has finished
constexpr int kReportLength = TESSU_REPORT_LENGTH;

std::mutex g_linkIoMutex;

// Joins the thread at library unload so it never outlives the code it runs.
struct ReaderThreadHolder {
    std::thread thread;
    ~ReaderThreadHolder() {
        g_link.inventoryRunning.store(0);
        if (thread.joinable())
            thread.join();
    }
} g_reader;

bool allAntennasDone() {
    for (const auto& done : g_link.antennaDone)
        if (done.load() == 0)
            return false;
    return true;
}

void handleFrame() {
    const std::uint8_t code = g_link.frameBuffer[codec::kCodeOffset];
    const int length = g_link.parser.payloadLength;
    std::uint8_t* data = g_link.frameBuffer + codec::kDataOffset;
    const TagReportCallback callback = g_link.reportCallback.load();
    if (code == TESSU_REPORT_SINGLE || code == TESSU_REPORT_CONTINUOUS) {
        if (callback != nullptr && length == kReportLength)
            callback(code, data, kReportLength);
    }
    // A marker is a single report with one data byte, so it skips the callback above, whose length
    // must be kReportLength.
    if (code == TESSU_REPORT_SINGLE && length == 1 && data[0] >= kFirstMarker &&
        data[0] < kFirstMarker + kAntennaCount) {
        g_link.antennaDone[data[0] - kFirstMarker].store(1);
        if (allAntennasDone())
            g_link.inventoryRunning.store(0);
    }
    // The record is valid only during the callback; the rest of the buffer is already zero.
    std::memset(g_link.frameBuffer, 0, codec::kDataOffset + static_cast<std::size_t>(length) + 1);
}

void sendStopFrames(const Transport& transport) {
    std::uint8_t frame[codec::kHeaderSize + 1];
    const std::size_t size = codec::buildFrame(frameVariant(), codec::kStopCode, nullptr, 0, frame);
    for (int i = 0; i < kStopFrameRepeats; ++i) {
        if (!transportOpen(transport))
            continue;
        transport.purgeInput();
        if (transport.write(frame, size) <= 0 && transport.notOpenError == 0)
            break;  // a TCP send error ends the repeats
    }
}

void readerThreadMain() {
    const Transport& transport = activeTransport();
    while (g_link.inventoryRunning.load() != 0) {
        int count = 0;
        {
            std::lock_guard<std::mutex> ioLock(g_linkIoMutex);
            // While disconnected or closed, count stays 0 and the loop idles for kIdlePassMs;
            // losing the link does not end the inventory, only the run flag does.
            if (g_link.connected.load() != 0 && transportOpen(transport))
                count = transport.read(g_link.reportBuffer, kReportChunk, kReadSliceMs);
        }
        // Parsing and callbacks run after the mutex is released, so whoever closes the link waits
        // only for the read itself.
        if (count > 0)
            dispatchReports(g_link.reportBuffer, static_cast<std::size_t>(count));
        else
            pauseMs(kIdlePassMs);
    }
    // Clearing the parser keeps the next inventory from resuming a partial frame left over from
    // this one.
    g_link.parser = codec::ParserState{};
    std::lock_guard<std::mutex> ioLock(g_linkIoMutex);
    sendStopFrames(transport);
}

void joinReaderThread() {
    if (!g_reader.thread.joinable())
        return;
    // Joining its own thread would make std::thread::join throw resource_deadlock_would_occur.
    if (g_reader.thread.get_id() == std::this_thread::get_id())
        g_reader.thread.detach();  // called from the callback: the thread ends on its own
    else
        g_reader.thread.join();
}

} // namespace

std::mutex& linkIoMutex() { return g_linkIoMutex; }

void dispatchReports(const std::uint8_t* bytes, std::size_t count) {
    const codec::Variant variant = frameVariant();
    std::size_t used = 0;
    while (used < count) {
        bool completed = false;
        // Each call consumes part of the bytes and reports whether a frame completed, so one chunk
        // can yield several frames; a partial frame stays in g_link.parser for the next chunk.
        used += codec::parseUntilFrame(g_link.parser, variant, g_link.frameBuffer, bytes + used,
                                       count - used, completed);
        if (completed)
            handleFrame();
    }
}

void startReaderThread() {
    // Assigning over a joinable std::thread terminates the process, so any earlier thread is
    // joined first; this blocks until that thread's run flag clears.
    joinReaderThread();
    g_reader.thread = std::thread(readerThreadMain);
}

void endInventory() {
    g_link.inventoryRunning.store(0);
    joinReaderThread();
}

void joinStoppedReaderThread() {
    if (g_link.inventoryRunning.load() == 0)
        joinReaderThread();
}

// Refuses while an inventory runs; otherwise joins a finished thread so its stop frames are out
// before the command uses the link.
bool claimLinkForCommand() {
    if (g_link.inventoryRunning.load() != 0) {
        setLastError(TESSU_ERR_INVENTORY_RUNNING);
        return false;
    }
    joinReaderThread();
    return true;
}

} // namespace tessu
