// The small tag field the simulator tests share.
#ifndef TESSU_SIM_TEST_FIELD_H
#define TESSU_SIM_TEST_FIELD_H

#include "tessu_sim/simulator.h"

namespace tessu::sim::test {

// An EPC told apart by its last byte.
inline Epc epcNumber(std::uint8_t n) {
    return Epc{0xE2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, n};
}

// Tag 1 on antenna index 0, tag 2 on indexes 0 and 1, tag 3 on index 2, which is off:
// a single inventory reads (1,0), (2,0) and (2,1) and never tag 3.
inline SimulatorConfig threeTagField(std::int32_t workTimeMs, double reportsPerSecond,
                                     std::uint8_t deviceNumber) {
    SimulatorConfig config;
    config.tags = {{epcNumber(1), 0b0001}, {epcNumber(2), 0b0011}, {epcNumber(3), 0b0100}};
    config.antennas.enabled = {1, 1, 0, 0};
    config.antennas.workTimeMs = {workTimeMs, workTimeMs, workTimeMs, workTimeMs};
    config.reportsPerSecond = reportsPerSecond;
    config.deviceNumber = deviceNumber;
    return config;
}

} // namespace tessu::sim::test

#endif
