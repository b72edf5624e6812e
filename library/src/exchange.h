// Framed request/reply exchanges on the active transport.
#ifndef TESSU_EXCHANGE_H
#define TESSU_EXCHANGE_H

#include <cstddef>
#include <cstdint>

namespace tessu {

inline constexpr int kRequestPauseMs = 500;  // pause after each request before the reply wait
inline constexpr int kReplyWindowMs = 2000;  // tested before each read of a reply wait
inline constexpr std::uint8_t kStatusRefused = 0x80;

// Builds the frame in g_link.frameBuffer and writes it. Returns > 0 on success.
int SendFrame(std::uint8_t code, std::size_t length, const std::uint8_t* data);

// Waits for a reply frame with this code and copies at most capacity of its data bytes into
// out. Returns the reply's data length (which may exceed capacity), 0 when the window ran out
// (or the reply had no data), -1 when the link is not connected or went down meanwhile.
int WaitReply(std::uint8_t code, std::uint8_t* out, std::size_t capacity);

// One raw read into g_link.reportBuffer; returns the byte count (<= 0 when nothing was read).
int ReadRawChunk();

void pauseMs(int milliseconds);

// One request/reply exchange as the commands run it. The command has done its own link and
// argument checks before; run() does the rest and returns 0, or -1 with lastError stored.
struct Request {
    std::uint8_t code = 0;
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    int pauseMs = kRequestPauseMs;
    bool pauseBeforeSendCheck = false;  // the tag commands pause even when the send failed
    int noReplyError = 0;               // -20 or -23
    bool testStatus = true;             // fail with -23 when the first reply byte is 0x80
    std::uint8_t* reply = nullptr;      // where the reply data go; nullptr: a library buffer
    std::size_t replyCapacity = 0;
    int* replyLength = nullptr;         // receives the reply's data length when not null
};
int runRequest(const Request& request);

// Sends one request, pauses, then makes up to 10 reply waits and succeeds at the first reply
// of exactly length bytes (stored in out, which holds length bytes). -19 / -23 on failure.
int requestExactReply(std::uint8_t code, std::uint8_t* out, std::size_t length);

// Commands may not share the link with a running inventory: stores -22 and returns false
// while one runs; after StopInv it first waits for the reader thread to end.
bool claimLinkForCommand();

} // namespace tessu

#endif
