/*
 * Turns the tessu-sim argument list into a CommandLine. Flag options are matched directly in
 * parseCommandLine. Options that take a value are looked up in a static table, whose handlers
 * parse the following argument into the CommandLine or its SimulatorConfig. A handler returns
 * false on a bad value and may set an error detail; otherwise a generic "bad value" line is
 * reported. Once every argument is consumed, two cross-checks reject a network module without a
 * TCP port and a run with nothing to serve. A repeated option overwrites the earlier one, since
 * each handler simply assigns.
 */
#include "command_line.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <map>

#include "epc_list.h"
#include "netdev_protocol.h"

namespace tessu::sim {

namespace {

// Accepts only text that std::from_chars consumes entirely as a base-10 number within low..high,
// and leaves out untouched otherwise. For example, "12x" stops at 'x' so rest != end, a leading
// '+' or space is not parsed, and "70000" for a uint16_t fails in from_chars with an out-of-range
// error.
template <typename Number>
bool parseNumber(const std::string& text, Number low, Number high, Number& out) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [rest, failure] = std::from_chars(text.data(), end, value);
    if (failure != std::errc() || rest != end || value < low || value > high)
        return false;
    out = value;
    return true;
}

// Accepts a decimal that std::stod consumes entirely and that lies in 0..1e9. The used check
// rejects trailing text such as "5ms", and the negated range test also rejects NaN and infinities.
// stod's exceptions for no digits or a value beyond double range become false.
bool parseRate(const std::string& text, double& out) {
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        if (used != text.size() || !(value >= 0.0 && value <= 1e9))
            return false;
        out = value;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Fills config.tags, which as a non-empty explicit population takes precedence over --tags and
// --seed. A failure sets error itself, and parseCommandLine reports that detail unchanged.
bool loadEpcFile(const std::string& path, SimulatorConfig& config, std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = "cannot read the EPC file \"" + path + "\"";
        return false;
    }
    auto tags = parseEpcList(file, error);
    if (!tags) {
        error = path + ": " + error;
        return false;
    }
    // An empty list is refused, because leaving config.tags empty would quietly fall back to
    // random tags.
    if (tags->empty()) {
        error = path + ": no EPC in the file";
        return false;
    }
    config.tags = std::move(*tags);
    return true;
}

using ValueHandler = std::function<bool(const std::string&, CommandLine&, std::string&)>;

// Built once on first use and shared by every parse. Ranges differ on purpose: --port allows 0 for
// an ephemeral port, while --module-port starts at 1.
const std::map<std::string, ValueHandler>& valueOptions() {
    static const std::map<std::string, ValueHandler> options{
        {"--port", [](const std::string& v, CommandLine& c,
                      std::string&) { return parseNumber<std::uint16_t>(v, 0, 65535, c.tcpPort); }},
        {"--pty", [](const std::string& v, CommandLine& c,
                     std::string&) { return parseNumber(v, 1, 255, c.ptyComNumber); }},
        {"--module-port",
         [](const std::string& v, CommandLine& c, std::string&) {
             return parseNumber<std::uint16_t>(v, 1, 65535, c.modulePort);
         }},
        {"--tags",
         [](const std::string& v, CommandLine& c, std::string&) {
             return parseNumber<std::size_t>(v, 0, 100000, c.config.tagCount);
         }},
        {"--seed",
         [](const std::string& v, CommandLine& c, std::string&) {
             return parseNumber<std::uint32_t>(v, 0, UINT32_MAX, c.config.seed);
         }},
        {"--epc-file", [](const std::string& v, CommandLine& c,
                          std::string& error) { return loadEpcFile(v, c.config, error); }},
        {"--rate", [](const std::string& v, CommandLine& c,
                      std::string&) { return parseRate(v, c.config.reportsPerSecond); }},
        {"--device-number",
         [](const std::string& v, CommandLine& c, std::string&) {
             return parseNumber<std::uint8_t>(v, 0, 255, c.config.deviceNumber);
         }},
        {"--delay",
         [](const std::string& v, CommandLine& c, std::string&) {
             // Parsed as an int of at most 600000 ms (ten minutes) before becoming a duration.
             int ms = 0;
             if (!parseNumber(v, 0, 600000, ms))
                 return false;
             c.config.faults.replyDelay = std::chrono::milliseconds(ms);
             return true;
         }},
        {"--corrupt",
         [](const std::string& v, CommandLine& c, std::string&) {
             // parseRate allows up to 1e9, so the extra test narrows the value to a fraction: 0.25
             // is accepted, 1.5 is refused.
             double rate = 0;
             if (!parseRate(v, rate) || rate > 1.0)
                 return false;
             c.config.faults.corruptCheckRate = rate;
             return true;
         }},
        {"--garbage",
         [](const std::string& v, CommandLine& c, std::string&) {
             return parseNumber<std::size_t>(v, 0, 4096, c.config.faults.garbageBytes);
         }},
        {"--close-after",
         [](const std::string& v, CommandLine& c, std::string&) {
             // 0 keeps the default meaning of never closing.
             return parseNumber<std::size_t>(v, 0, SIZE_MAX, c.config.faults.closeAfterFrames);
         }},
    };
    return options;
}

} // namespace

std::string usageText() {
    return "Usage: tessu-sim [options]\n"
           "A simulated UHF RFID reader on 127.0.0.1 and/or a pseudo-terminal.\n"
           "\n"
           "Serving:\n"
           "  --port N            TCP port on 127.0.0.1 (default 20058, 0: any free port)\n"
           "  --no-tcp            do not serve TCP\n"
           "  --pty N             also serve the serial variant on a pseudo-terminal as COMN\n"
           "Tags:\n"
           "  --module            also answer module searches (UDP 127.0.0.1:48899) as the\n"
           "                      network module in front of the TCP port\n"
           "  --module-port N     the same on another UDP port\n"
           "  --tags N            number of random tags (default 8)\n"
           "  --seed N            seed of the random tags (default 1)\n"
           "  --epc-file PATH     tags from a file: one \"<24 hex digits> [antennas 1-4]\" a line\n"
           "  --rate R            tag reports per second during inventories (default 500,\n"
           "                      0: as fast as the client reads)\n"
           "  --device-number N   device number in the reports (default 1)\n"
           "Faults:\n"
           "  --silent            count requests but never answer\n"
           "  --refuse            answer every request with 0x80\n"
           "  --delay MS          answer requests this late\n"
           "  --corrupt RATE      fraction 0..1 of frames sent with a wrong check byte\n"
           "  --split             write every frame in two pieces\n"
           "  --garbage N         send N noise bytes before every frame\n"
           "  --close-after N     close the connection after N frames\n"
           "  --help              show this text\n";
}

std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& arguments,
                                            std::string& error) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // --help does not stop parsing, so a later unknown or bad option still fails.
        if (option == "--help" || option == "-h") {
            line.showHelp = true;
        } else if (option == "--no-tcp") {
            line.serveTcp = false;
        } else if (option == "--silent") {
            line.config.faults.silent = true;
        } else if (option == "--refuse") {
            line.config.faults.refuse = true;
        } else if (option == "--module") {
            line.modulePort = netdev::protocol::kDefaultPort;
        } else if (option == "--split") {
            line.config.faults.splitFrames = true;
        } else if (auto handler = valueOptions().find(option); handler != valueOptions().end()) {
            if (i + 1 == arguments.size()) {
                error = "option " + option + " needs a value";
                return std::nullopt;
            }
            const std::string& value = arguments[++i];
            std::string detail;
            if (!handler->second(value, line, detail)) {
                // Only the --epc-file handler fills detail; the numeric handlers leave it empty
                // and get the generic message.
                error = detail.empty() ? "bad value \"" + value + "\" for " + option : detail;
                return std::nullopt;
            }
        } else {
            error = "unknown option \"" + option + "\"";
            return std::nullopt;
        }
    }
    // The module answers searches on behalf of the TCP reader, so it cannot run with --no-tcp.
    if (!line.serveTcp && line.modulePort != 0) {
        error = "--module needs the TCP port it stands in front of";
        return std::nullopt;
    }
    // --no-tcp with --help alone is let through so that the help text can still be shown.
    if (!line.serveTcp && line.ptyComNumber == 0 && !line.showHelp) {
        error = "nothing to serve: --no-tcp needs --pty N";
        return std::nullopt;
    }
    return line;
}

} // namespace tessu::sim
