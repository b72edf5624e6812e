// Command codes the reader understands, and the status bytes it answers with.
#ifndef TESSU_SIM_COMMAND_CODES_H
#define TESSU_SIM_COMMAND_CODES_H

#include <cstdint>

namespace tessu::sim::command {

inline constexpr std::uint8_t kSetAlive = 0x10;
inline constexpr std::uint8_t kSetDefaultZone = 0x17;
inline constexpr std::uint8_t kSetNeighbourJudge = 0x1A;
inline constexpr std::uint8_t kSetReadZone = 0x1B;
inline constexpr std::uint8_t kSetReadPassword = 0x1C;
inline constexpr std::uint8_t kSetAbMode = 0x1D;
inline constexpr std::uint8_t kSetDeviceNumber = 0x20;
inline constexpr std::uint8_t kSingleInventory = 0x25; // also the code of its reports
inline constexpr std::uint8_t kReadTag = 0x26;
inline constexpr std::uint8_t kWriteTag = 0x27;
inline constexpr std::uint8_t kContinuousInventory = 0x2A; // also the code of its reports
inline constexpr std::uint8_t kStop = 0x2B;
inline constexpr std::uint8_t kLockTag = 0x2D;
inline constexpr std::uint8_t kKillTag = 0x2E;
inline constexpr std::uint8_t kVersion = 0x31;
inline constexpr std::uint8_t kGetAntennas = 0x32;
inline constexpr std::uint8_t kSetAntennas = 0x33;
inline constexpr std::uint8_t kGetInputs = 0x38;
inline constexpr std::uint8_t kSetOutput = 0x39;
inline constexpr std::uint8_t kReadTagBuffer = 0x3A;
inline constexpr std::uint8_t kClearTagBuffer = 0x3B;
inline constexpr std::uint8_t kSetClock = 0x43;

inline constexpr std::uint8_t kStatusOk = 0x00;
inline constexpr std::uint8_t kStatusRefused = 0x80;
// A single inventory's "antenna k finished" marker is this plus k.
inline constexpr std::uint8_t kAntennaDoneMarker = 0xF0;

// Commands answered by one reply frame of the same code (the model's answer()).
inline constexpr bool isRequestReply(std::uint8_t code) {
    switch (code) {
    case kSetAlive:
    case kSetDefaultZone:
    case kSetNeighbourJudge:
    case kSetReadZone:
    case kSetReadPassword:
    case kSetAbMode:
    case kSetDeviceNumber:
    case kReadTag:
    case kWriteTag:
    case kLockTag:
    case kKillTag:
    case kVersion:
    case kGetAntennas:
    case kSetAntennas:
    case kGetInputs:
    case kSetOutput:
    case kClearTagBuffer:
    case kSetClock:
        return true;
    default:
        return false;
    }
}

} // namespace tessu::sim::command

#endif
