// The tag field a simulator starts with: the configured tags, or a seeded random population.
#ifndef TESSU_SIM_TAG_POPULATION_H
#define TESSU_SIM_TAG_POPULATION_H

#include <vector>

#include "tessu_sim/simulator.h"

namespace tessu::sim {

// Distinct EPCs; the same seed always gives the same field.
std::vector<Tag> makePopulation(const SimulatorConfig& config);

} // namespace tessu::sim

#endif
