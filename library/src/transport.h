// The byte transports under the frame codec. Everything above this table is transport-blind;
// the serial and TCP entries live in the platform files.
#ifndef TESSU_TRANSPORT_H
#define TESSU_TRANSPORT_H

#include <cstddef>
#include <cstdint>

namespace tessu {

struct Transport {
    // Opens the link from g_link's settings. On failure stores the transport's own error
    // code where it has one (serial: -24..-27) and returns false.
    bool (*open)();
    // Closes the link if open; safe to call when closed.
    void (*close)();
    bool (*isOpen)();
    // Drops received bytes not yet read (serial only; TCP keeps unread bytes for the next read).
    void (*purgeInput)();
    // Writes the whole block; returns the bytes written (> 0) or a value <= 0 on failure.
    int (*write)(const std::uint8_t* bytes, std::size_t length);
    // One read of at most capacity bytes, waiting at most timeoutMs for the first byte.
    // Returns the byte count, 0 when nothing arrived (or the peer closed), -1 on error.
    int (*read)(std::uint8_t* buffer, std::size_t capacity, int timeoutMs);
    // Code stored when a frame is to be written or read while the link is closed (serial -21).
    int notOpenError;
    // One read of a reply wait: how many bytes it asks for and how long it may wait.
    std::size_t replyChunkSize;
    int replyReadTimeoutMs;
    // How long the single raw read of the tag buffer waits for data.
    int rawReadTimeoutMs;
};

const Transport& serialTransport();
const Transport& tcpTransport();

// The transport chosen by g_link.serialMode.
const Transport& activeTransport();

// Whether the link is open for a frame; when not, stores the transport's not-open code.
bool transportOpen(const Transport& transport);

// The socket layer's start count (Windows needs WSAStartup/WSACleanup; POSIX keeps the count
// so that deviceUnInit reports the same results).
bool startSocketLayer();
int endSocketLayer();

} // namespace tessu

#endif
