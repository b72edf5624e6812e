// Reads a population from text: one tag per line, "<24 hex digits> [antennas]", where the
// optional antennas are numbers 1 to 4 ("1,3" or "13"; none: all four). Blank lines and
// lines starting with '#' are skipped.
#ifndef TESSU_SIM_EPC_LIST_H
#define TESSU_SIM_EPC_LIST_H

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "tessu_sim/simulator.h"

namespace tessu::sim {

// The tags, or nothing with error set to a message naming the bad line.
std::optional<std::vector<TagSpec>> parseEpcList(std::istream& in, std::string& error);

} // namespace tessu::sim

#endif
