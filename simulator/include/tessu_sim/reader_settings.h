// The settings a simulated reader keeps: the antenna block and everything else it can be told.
#ifndef TESSU_SIM_READER_SETTINGS_H
#define TESSU_SIM_READER_SETTINGS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tessu_sim/tag.h"

namespace tessu::sim {

// The 36-byte block: four enable bytes, four work times (ms), four powers (0.1 dBm), the
// 32-bit fields little-endian.
struct AntennaBlock {
    static constexpr std::size_t kWireSize = 36;
    static constexpr std::int32_t kMaxWorkTimeMs = 65535;
    static constexpr std::int32_t kMaxPowerDeciDbm = 330;

    std::array<std::uint8_t, kAntennaCount> enabled{1, 1, 1, 1};
    std::array<std::int32_t, kAntennaCount> workTimeMs{200, 200, 200, 200};
    std::array<std::int32_t, kAntennaCount> powerDeciDbm{300, 300, 300, 300};

    std::array<std::uint8_t, kWireSize> encode() const;
    static AntennaBlock decode(const std::uint8_t* wire); // reads kWireSize bytes
    // What the reader accepts: enable 0 or 1, work time 0..65535 ms, power 0..330.
    bool valid() const;
    bool operator==(const AntennaBlock&) const = default;
};

struct ReadZone {
    std::uint8_t bank = 1; // 1 EPC, 2 TID, 3 User
    std::uint8_t start = 0;
    std::uint8_t length = 0;
    bool operator==(const ReadZone&) const = default;
};

// Everything but the antennas, as the last commands left it.
struct ReaderSettings {
    std::uint8_t deviceNumber = 1; // byte 14 of every tag report
    std::uint8_t aliveSeconds = 0; // heartbeat time
    bool defaultZone = false;
    ReadZone readZone;
    std::uint8_t neighbourJudgeSeconds = 0; // 0: judgement off
    std::uint8_t abMode = 0;                // 1: AB search on
    Password readPassword{};
    std::array<std::uint8_t, 2> digitalInputs{0, 0};  // input 1, input 2: 0 or 1
    std::array<std::uint8_t, 2> digitalOutputs{0, 0}; // output 1, output 2: 0 or 1
    // year within century, month, day, weekday, hour, minute, second (binary values)
    std::array<std::uint8_t, 7> clock{};
    bool operator==(const ReaderSettings&) const = default;
};

} // namespace tessu::sim

#endif
