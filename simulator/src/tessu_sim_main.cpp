// tessu-sim: a simulated reader for development and demonstrations without hardware.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <pthread.h>

#include "command_line.h"
#include "tessu_sim/module_responder.h"
#include "tessu_com_ports.h"
#include "tessu_sim/simulator.h"

namespace {

// Exit status when the options do not parse. A failed listen, module responder or pseudo-terminal
// exits with 1, and a normal stop exits with 0.
constexpr int kExitBadOptions = 2;
constexpr int kExitCannotServe = 1;

} // namespace

int main(int argc, char** argv) {
    using namespace tessu::sim;
    std::string error;
    // argv[0] is left out. On a rejected option, parseCommandLine returns an empty optional and
    // fills error with the reason.
    const auto line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!line) {
        std::cerr << "tessu-sim: " << error << "\nTry 'tessu-sim --help'.\n";
        return kExitBadOptions;
    }
    if (line->showHelp) {
        std::cout << usageText();
        return 0;
    }

    // Blocked before any thread starts, so only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The simulator holds the parsed config. It starts serving only through startTcp and startPty
    // below.
    Simulator simulator(line->config);
    std::optional<ModuleResponder> module;
    if (line->serveTcp) {
        // startTcp returns the port actually bound, or 0 on failure. With --port 0 the printed
        // port is therefore the one the system chose, not the one asked for.
        const std::uint16_t port = simulator.startTcp(line->tcpPort);
        if (port == 0) {
            std::cerr << "tessu-sim: cannot listen on 127.0.0.1:" << line->tcpPort << "\n";
            return kExitCannotServe;
        }
        std::cout << "tessu-sim: serving TCP on 127.0.0.1:" << port << "\n";
        if (line->modulePort != 0) {
            // The responder is given the bound TCP port rather than line->tcpPort, so answers to
            // searches name a port that is really listening. A module port is only acted on while
            // TCP is served.
            module.emplace(ModuleResponder::simulatorModule(port));
            if (module->start(line->modulePort) == 0) {
                std::cerr << "tessu-sim: cannot answer module searches on UDP 127.0.0.1:"
                          << line->modulePort << "\n";
                return kExitCannotServe;
            }
            std::cout << "tessu-sim: answering module searches on UDP 127.0.0.1:"
                      << line->modulePort << "\n";
        }
    }
    if (line->ptyComNumber != 0) {
        // An empty path is the only failure sign startPty gives.
        const std::string path = simulator.startPty(line->ptyComNumber);
        if (path.empty()) {
            std::cerr << "tessu-sim: cannot create a pseudo-terminal\n";
            return kExitCannotServe;
        }
        // Prints a ready-made shell line that sets this COM number's override variable to the
        // pseudo-terminal path, for a client to run before connecting.
        std::cout << "tessu-sim: serving COM" << line->ptyComNumber << " on " << path << "\n"
                  << "export " << tessu::comOverrideVariable(line->ptyComNumber) << "=" << path
                  << "\n";
    }
    std::cout << "tessu-sim: " << simulator.tags().size() << " tags in the field; Ctrl-C stops."
              << std::endl;

    int signal = 0;
    // The main thread parks here until SIGINT or SIGTERM arrives. Which of the two arrived is not
    // looked at.
    sigwait(&stopSignals, &signal);
    // Serving is stopped before reportsSent is read, so the printed count comes after the servers
    // have been told to stop.
    simulator.stop();
    std::cout << "tessu-sim: stopped after " << simulator.reportsSent() << " tag reports."
              << std::endl;
    return 0;
}
