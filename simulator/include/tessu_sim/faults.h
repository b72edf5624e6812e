// Ways the simulated reader misbehaves on demand, for tests and demonstrations.
#ifndef TESSU_SIM_FAULTS_H
#define TESSU_SIM_FAULTS_H

#include <chrono>
#include <cstddef>

namespace tessu::sim {

struct Faults {
    // Reads and counts requests but sends nothing at all, reports included.
    bool silent = false;
    // Every request that gets a reply is answered with the single byte 0x80, and inventories
    // do not start.
    bool refuse = false;
    // Replies (not tag reports) leave this long after their request arrived.
    std::chrono::milliseconds replyDelay{0};
    // Fraction 0..1 of outgoing frames whose check byte is flipped.
    double corruptCheckRate = 0.0;
    // Every outgoing frame is written in two pieces with this pause between them.
    bool splitFrames = false;
    std::chrono::milliseconds splitPause{20};
    // This many noise bytes (never a frame start byte) go out before every frame.
    std::size_t garbageBytes = 0;
    // 0: never. Otherwise the connection is closed once this many frames have been sent
    // (on a pseudo-terminal, which cannot be hung up without losing its path, the simulator
    // goes silent instead until the faults are changed).
    std::size_t closeAfterFrames = 0;
};

} // namespace tessu::sim

#endif
