/*
 * Holds outgoing bytes as a queue of chunks, each with a due time that never falls below the one
 * before it, so chunks leave in the order they were queued. The enqueue call builds a frame and
 * may add noise before it, flip its check bit or split it in two. The flush call gathers due
 * chunks into one vectored write and advances through partial writes. Only a chunk that ends a
 * frame counts toward framesSent_, so noise and first halves are not counted.
 */
#include "frame_output.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <sys/uio.h>

namespace tessu::sim {

namespace {

// Chunks gathered into one write; many small report frames then cost one system call.
constexpr int kMaxGather = 64;

bool isFrameStart(std::uint8_t b) {
    return b == codec::kSerialStart || b == codec::kTcpStart0 || b == codec::kTcpStart1;
}

} // namespace

FrameOutput::FrameOutput(codec::Variant variant, bool isSocket, std::uint32_t seed)
    : variant_(variant), isSocket_(isSocket), random_(seed) {}

// Raising due to the tail's due time keeps the queue sorted, which is what lets writeSome stop at
// the first chunk that is not yet due.
void FrameOutput::push(SteadyClock::time_point due, Bytes bytes, bool endsFrame) {
    if (!chunks_.empty())
        due = std::max(due, chunks_.back().due); // frames never overtake each other
    pendingBytes_ += bytes.size();
    chunks_.push_back({due, std::move(bytes), 0, endsFrame});
}

void FrameOutput::enqueue(std::uint8_t code, const std::uint8_t* data, std::size_t length,
                          SteadyClock::time_point due, const Faults& faults) {
    // The buffer holds the payload, the header and one check byte; a size of 0 from buildFrame
    // means the frame could not be built and nothing is queued.
    Bytes frame(length + codec::kHeaderSize + 1);
    const std::size_t size = codec::buildFrame(variant_, code, data, length, frame.data());
    if (size == 0)
        return;
    if (faults.corruptCheckRate > 0 &&
        std::uniform_real_distribution<double>(0.0, 1.0)(random_) < faults.corruptCheckRate)
        frame.back() ^= 0x01;
    if (faults.garbageBytes > 0) {
        Bytes noise;
        std::uniform_int_distribution<int> byte(0, 255);
        while (noise.size() < faults.garbageBytes) {
            const auto b = static_cast<std::uint8_t>(byte(random_));
            if (!isFrameStart(b)) // noise must not open a frame that swallows the next one
                noise.push_back(b);
        }
        // Noise goes in ahead of its frame, at the same due time, and does not count as a frame.
        push(due, std::move(noise), false);
    }
    if (faults.splitFrames) {
        // Only the second half ends the frame, and it waits an extra splitPause. Example: a 9-byte
        // frame goes out as 4 bytes, then 5 bytes after the pause.
        const auto half = static_cast<std::ptrdiff_t>(frame.size() / 2);
        push(due, Bytes(frame.begin(), frame.begin() + half), false);
        push(due + faults.splitPause, Bytes(frame.begin() + half, frame.end()), true);
        return;
    }
    push(due, std::move(frame), true);
}

// Starts at the head, from each chunk's written offset, and gathers up to 64 chunks. It stops at
// the first chunk not yet due, or once the frames counted reach frameLimit. Example: with limit 3
// and 2 frames sent, one more frame-ending chunk is taken and the next chunk is not.
long FrameOutput::writeSome(int fd, SteadyClock::time_point now, std::size_t frameLimit) {
    iovec parts[kMaxGather];
    int count = 0;
    std::size_t frames = framesSent_;
    for (const Chunk& chunk : chunks_) {
        if (count == kMaxGather || chunk.due > now || (frameLimit && frames >= frameLimit))
            break;
        parts[count].iov_base = const_cast<std::uint8_t*>(chunk.bytes.data() + chunk.written);
        parts[count].iov_len = chunk.bytes.size() - chunk.written;
        ++count;
        frames += chunk.endsFrame ? 1 : 0;
    }
    if (count == 0)
        return 0;
    if (isSocket_) {
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = static_cast<std::size_t>(count);
        // MSG_NOSIGNAL makes a write to a closed peer return an error rather than raise SIGPIPE.
        return sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    return writev(fd, parts, count);
}

FrameOutput::Result FrameOutput::flush(int fd, SteadyClock::time_point now,
                                       std::size_t frameLimit) {
    for (;;) {
        const long written = writeSome(fd, now, frameLimit);
        // A zero return means nothing was due or allowed, so the queue is left as it is.
        if (written == 0)
            return Result::Idle;
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? Result::Blocked : Result::Broken;
        }
        // The written count is spread over the queue from the head. Fully written chunks are
        // dropped, and a partly written one keeps its offset for the next write.
        auto left = static_cast<std::size_t>(written);
        pendingBytes_ -= left;
        while (left > 0) {
            Chunk& head = chunks_.front();
            const std::size_t take = std::min(left, head.bytes.size() - head.written);
            head.written += take;
            left -= take;
            if (head.written == head.bytes.size()) {
                framesSent_ += head.endsFrame ? 1 : 0;
                chunks_.pop_front();
            }
        }
    }
}

SteadyClock::time_point FrameOutput::nextDue() const {
    return chunks_.empty() ? SteadyClock::time_point::max() : chunks_.front().due;
}

// framesSent_ is left as it is; only resetFramesSent restarts that count.
void FrameOutput::clear() {
    chunks_.clear();
    pendingBytes_ = 0;
}

} // namespace tessu::sim
