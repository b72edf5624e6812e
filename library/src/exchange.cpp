/*
 * Runs framed request/reply exchanges over the transport that the link record selects. SendFrame
 * builds a frame in the shared frame buffer and writes it after purging stale input. WaitReply
 * then reads chunks into the reply buffer and feeds them to the shared parser until a frame with
 * the wanted code completes or the reply window ends. runRequest and requestExactReply chain
 * claim, send, pause and wait, and each failure stores its code through fail.
 */
#include "exchange.h"

#include "link_state.h"
#include "transport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace tessu {

namespace {

constexpr int kExactReplyWaits = 10;
constexpr std::size_t kRawChunk = 1024;

using Clock = std::chrono::steady_clock;

int elapsedMs(Clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// One read of a reply wait into replyBuffer; 0 when nothing came.
int readReplyChunk(const Transport& transport) {
    if (!transportOpen(transport))
        return 0;
    return transport.read(g_link.replyBuffer, transport.replyChunkSize,
                          transport.replyReadTimeoutMs);
}

} // namespace

void pauseMs(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int SendFrame(std::uint8_t code, std::size_t length, const std::uint8_t* data) {
    // A size of zero means the data are too long for this variant, so nothing is written.
    const std::size_t size =
        codec::buildFrame(frameVariant(), code, data, length, g_link.frameBuffer);
    if (size == 0)
        return 0;
    const Transport& transport = activeTransport();
    if (!transportOpen(transport))
        return 0;
    // Dropping unread input first keeps bytes of an earlier reply from being parsed as the reply
    // to this request.
    transport.purgeInput();
    return transport.write(g_link.frameBuffer, size);
}

int WaitReply(std::uint8_t code, std::uint8_t* out, std::size_t capacity) {
    const Clock::time_point start = Clock::now();
    if (g_link.connected.load() == 0)
        return -1;
    const Transport& transport = activeTransport();
    const codec::Variant variant = frameVariant();
    for (;;) {
        // This is tested only before each read, so one wait can run past the window by up to one
        // read time-out.
        if (elapsedMs(start) > kReplyWindowMs)
            return 0;
        const int count = readReplyChunk(transport);
        std::size_t used = 0;
        // A chunk may hold several frames, and each pass starts where the last one stopped. A
        // frame cut at the chunk's end completes on a later read because the parser state
        // persists.
        while (count > 0 && used < static_cast<std::size_t>(count)) {
            bool completed = false;
            used += codec::parseUntilFrame(g_link.parser, variant, g_link.frameBuffer,
                                           g_link.replyBuffer + used,
                                           static_cast<std::size_t>(count) - used, completed);
            // Frames with another code are skipped and parsing goes on.
            if (completed && g_link.frameBuffer[codec::kCodeOffset] == code) {
                const int length = g_link.parser.payloadLength;
                std::memcpy(out, g_link.frameBuffer + codec::kDataOffset,
                            std::min(capacity, static_cast<std::size_t>(length)));
                return length;  // the rest of this chunk is dropped, as the reader expects
            }
        }
        pauseMs(kRequestPauseMs);
        if (g_link.connected.load() == 0)
            return -1;
    }
}

int ReadRawChunk() {
    if (g_link.connected.load() == 0)
        return 0;
    const Transport& transport = activeTransport();
    if (!transportOpen(transport))
        return 0;
    return transport.read(g_link.reportBuffer, kRawChunk, transport.rawReadTimeoutMs);
}

int runRequest(const Request& request) {
    if (!claimLinkForCommand())
        return -1;
    const int sent = SendFrame(request.code, request.length, request.data);
    if (request.pauseBeforeSendCheck)
        pauseMs(request.pauseMs);
    if (sent <= 0)
        return fail(TESSU_ERR_SEND);
    if (!request.pauseBeforeSendCheck)
        pauseMs(request.pauseMs);

    // kMaxData bytes hold the data of any frame the parser accepts, so this buffer never cuts a
    // reply.
    std::uint8_t ownReply[codec::kMaxData] = {};
    std::uint8_t* reply = request.reply != nullptr ? request.reply : ownReply;
    const std::size_t capacity = request.reply != nullptr ? request.replyCapacity : sizeof ownReply;
    const int length = WaitReply(request.code, reply, capacity);
    if (request.replyLength != nullptr)
        *request.replyLength = length;
    if (length <= 0)
        return fail(request.noReplyError);
    // Here length > 0, so reply[0] holds this reply's first data byte.
    if (request.testStatus && capacity > 0 && reply[0] == kStatusRefused)
        return fail(TESSU_ERR_REFUSED);
    return 0;
}

int requestExactReply(std::uint8_t code, std::uint8_t* out, std::size_t length) {
    if (!claimLinkForCommand())
        return -1;
    if (SendFrame(code, 0, nullptr) <= 0)
        return fail(TESSU_ERR_SEND);
    pauseMs(kRequestPauseMs);
    // Only a reply of exactly length bytes ends the loop. A time-out, a lost link or a reply of
    // another length moves on to the next wait.
    for (int wait = 0; wait < kExactReplyWaits; ++wait)
        if (WaitReply(code, out, length) == static_cast<int>(length))
            return 0;
    return fail(TESSU_ERR_REFUSED);
}

} // namespace tessu
