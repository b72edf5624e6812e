// The library's single link record, shared by the caller's thread and the reader thread.
#ifndef TESSU_LINK_STATE_H
#define TESSU_LINK_STATE_H

#include "Tessu.h"
#include "codec/frame_codec.h"

#include <atomic>
#include <cstdint>

namespace tessu {

inline constexpr unsigned kDefaultPort = 20058;
inline constexpr std::size_t kAddressCapacity = 32;  // 31 characters and the terminator
inline constexpr std::size_t kReceiveBufferSize = 4096;
inline constexpr int kAntennaCount = 4;

// Flags and handles that the reader thread reads while the caller writes are atomics; the
// buffers and the parser are used by one thread at a time (the reader thread owns them
// while an inventory runs, and its end is joined before a command touches them).
struct LinkState {
    std::atomic<int> serialMode{0};  // 0 = TCP, else serial
    std::atomic<int> comNumber{0};
    std::atomic<unsigned> baudOrPort{kDefaultPort};
    char address[kAddressCapacity] = {};
    std::atomic<int> serialHandle{-1};
    std::atomic<int> serialOpen{0};
    std::atomic<int> tcpSocket{-1};
    std::atomic<int> connected{0};
    std::atomic<int> inventoryRunning{0};
    std::atomic<TagReportCallback> reportCallback{nullptr};
    codec::ParserState parser;
    std::uint8_t frameBuffer[codec::kFrameCapacity] = {};
    std::uint8_t replyBuffer[kReceiveBufferSize] = {};
    std::uint8_t reportBuffer[kReceiveBufferSize] = {};
    std::atomic<int> antennaDone[kAntennaCount] = {};
    std::atomic<int> lastError{0};
};

extern LinkState g_link;

inline void setLastError(int code) { g_link.lastError.store(code); }

// Stores the code and gives the exports' failure result.
inline int fail(int code) {
    setLastError(code);
    return -1;
}

inline codec::Variant frameVariant() {
    return g_link.serialMode.load() != 0 ? codec::Variant::Serial : codec::Variant::Tcp;
}

// Stores -21 and returns false when the link is not connected.
bool requireConnected();

// Forgets any partly parsed frame.
void resetParser();

} // namespace tessu

#endif
