// A connection's outgoing frames: built with the shared codec, shaped by the faults (late,
// split, noisy, corrupted), and written without blocking when they are due.
#ifndef TESSU_SIM_FRAME_OUTPUT_H
#define TESSU_SIM_FRAME_OUTPUT_H

#include <chrono>
#include <cstdint>
#include <deque>
#include <random>

#include "codec/frame_codec.h"
#include "tessu_sim/faults.h"
#include "tessu_sim/tag.h"

namespace tessu::sim {

using SteadyClock = std::chrono::steady_clock;

class FrameOutput {
  public:
    FrameOutput(codec::Variant variant, bool isSocket, std::uint32_t seed);

    // Queues one frame to leave at due or after everything queued before it. Data longer than
    // one frame of this variant can carry is not sent.
    void enqueue(std::uint8_t code, const std::uint8_t* data, std::size_t length,
                 SteadyClock::time_point due, const Faults& faults);

    enum class Result { Idle, Blocked, Broken };
    // Writes the due bytes until done, the link would block (Blocked) or failed (Broken).
    // Stops before the frame that would pass frameLimit (0: no limit).
    Result flush(int fd, SteadyClock::time_point now, std::size_t frameLimit);

    std::size_t pendingBytes() const { return pendingBytes_; }
    SteadyClock::time_point nextDue() const; // max() when nothing is queued
    std::size_t framesSent() const { return framesSent_; }
    void resetFramesSent() { framesSent_ = 0; }
    void clear();

  private:
    struct Chunk {
        SteadyClock::time_point due;
        Bytes bytes;
        std::size_t written = 0;
        bool endsFrame = false;
    };
    void push(SteadyClock::time_point due, Bytes bytes, bool endsFrame);
    long writeSome(int fd, SteadyClock::time_point now, std::size_t frameLimit);

    codec::Variant variant_;
    bool isSocket_;
    std::mt19937 random_;
    std::deque<Chunk> chunks_;
    std::size_t pendingBytes_ = 0;
    std::size_t framesSent_ = 0;
};

} // namespace tessu::sim

#endif
