// The two exchanges the library has with modules: a search and a settings write.
#ifndef NETDEV_MODULE_EXCHANGE_H
#define NETDEV_MODULE_EXCHANGE_H

#include "netdev_protocol.h"

#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <vector>

namespace netdev {

// A module that answered a search: where it answered from and what it reported.
struct FoundModule {
    sockaddr_in address{};
    std::uint8_t status = 0;
    ModuleSettings reported;
};

// The search's target from NETDEV_SEARCH_ADDR (dotted IPv4, default 127.0.0.1) and
// NETDEV_SEARCH_PORT (1..65535, default 48899); nullopt when either is set but unusable.
std::optional<sockaddr_in> searchTargetFromEnvironment();

// Sends one search and collects answers for the whole window, one module per device ID, at
// most maxModules. An answer counts only with this search's request id and from the very
// address the module reports as its own.
std::vector<FoundModule> searchModules(const sockaddr_in& target, std::uint32_t requestId,
                                       std::chrono::milliseconds window, std::size_t maxModules);

// Sends the settings to the module and waits for its acknowledgement; true when applied.
bool applySettings(const FoundModule& module, const ModuleSettings& settings,
                   std::uint32_t requestId, std::chrono::milliseconds wait);

} // namespace netdev

#endif
