/*
 * Converts an AntennaBlock to and from its fixed wire layout and checks its ranges. The layout is
 * one enabled byte per antenna from offset 0, then each antenna's work time as a little-endian
 * int32 from offset 4, then each power from offset 20.
 */
#include "tessu_sim/reader_settings.h"

namespace tessu::sim {

namespace {

void putLittleEndian(std::uint8_t* out, std::int32_t value) {
    // Going through uint32 keeps negative values well defined. For example, 0x01020304 is written
    // as 04 03 02 01 and -1 as FF FF FF FF.
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::int32_t getLittleEndian(const std::uint8_t* in) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return static_cast<std::int32_t>(bits);
}

constexpr std::size_t kWorkTimeOffset = 4;
constexpr std::size_t kPowerOffset = 20;

} // namespace

std::array<std::uint8_t, AntennaBlock::kWireSize> AntennaBlock::encode() const {
    std::array<std::uint8_t, kWireSize> wire{};
    for (int k = 0; k < kAntennaCount; ++k) {
        wire[k] = enabled[k];
        putLittleEndian(&wire[kWorkTimeOffset + 4 * k], workTimeMs[k]);
        putLittleEndian(&wire[kPowerOffset + 4 * k], powerDeciDbm[k]);
    }
    return wire;
}

// The caller must supply a complete wire block, since every field is read without a length check.
AntennaBlock AntennaBlock::decode(const std::uint8_t* wire) {
    AntennaBlock block;
    for (int k = 0; k < kAntennaCount; ++k) {
        block.enabled[k] = wire[k];
        block.workTimeMs[k] = getLittleEndian(wire + kWorkTimeOffset + 4 * k);
        block.powerDeciDbm[k] = getLittleEndian(wire + kPowerOffset + 4 * k);
    }
    return block;
}

bool AntennaBlock::valid() const {
    for (int k = 0; k < kAntennaCount; ++k) {
        // Enabled flags must be exactly 0 or 1. Work times and powers must each lie between 0 and
        // their maximum, inclusive.
        if (enabled[k] > 1)
            return false;
        if (workTimeMs[k] < 0 || workTimeMs[k] > kMaxWorkTimeMs)
            return false;
        if (powerDeciDbm[k] < 0 || powerDeciDbm[k] > kMaxPowerDeciDbm)
            return false;
    }
    return true;
}

} // namespace tessu::sim
