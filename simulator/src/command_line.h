// The tessu-sim command's options.
#ifndef TESSU_SIM_COMMAND_LINE_H
#define TESSU_SIM_COMMAND_LINE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tessu_sim/simulator.h"

namespace tessu::sim {

struct CommandLine {
    SimulatorConfig config;
    bool serveTcp = true;
    std::uint16_t tcpPort = kDefaultTcpPort;
    int ptyComNumber = 0; // 0: no pseudo-terminal
    std::uint16_t modulePort = 0; // 0: no network module answers searches
    bool showHelp = false;
};

std::string usageText();

// The options, or nothing with error set to one line that names the bad option.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& arguments,
                                            std::string& error);

} // namespace tessu::sim

#endif
