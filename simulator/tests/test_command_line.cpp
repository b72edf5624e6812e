// tessu-sim's options and its EPC file format.
#include <gtest/gtest.h>

#include <sstream>

#include "command_line.h"
#include "epc_list.h"

namespace tessu::sim {
namespace {

// One row of the option table: the arguments, whether parsing must succeed, and a predicate on the
// result that is checked only when it does.
struct OptionCase {
    const char* name;
    std::vector<std::string> arguments;
    bool accepted;
    std::function<bool(const CommandLine&)> holds;
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name;
}

class Options : public ::testing::TestWithParam<OptionCase> {};

// A rejected case passes on any non-empty error text. The wording of the message is not checked.
TEST_P(Options, ParseOrNameTheProblem) {
    const OptionCase& c = GetParam();
    std::string error;
    const auto line = parseCommandLine(c.arguments, error);
    // Streaming error makes an unexpected refusal show the parser's own reason.
    ASSERT_EQ(line.has_value(), c.accepted) << error;
    if (c.accepted)
        EXPECT_TRUE(c.holds(*line));
    else
        EXPECT_FALSE(error.empty());
}

// Used as the predicate for rejected rows. It is never called, because holds runs only for
// accepted input.
const auto anything = [](const CommandLine&) { return true; };

// The rows fix the defaults (TCP on 20058, no pseudo-terminal) and the module port (48899 for a
// bare --module). They also cover the range checks on port, COM number, device number, corrupt
// rate and rate, and the rule that something must be served, with the module needing TCP.
INSTANTIATE_TEST_SUITE_P(
    TessuSim, Options,
    ::testing::Values(
        OptionCase{"defaults",
                   {},
                   true,
                   [](auto& l) { return l.serveTcp && l.tcpPort == 20058 && l.ptyComNumber == 0; }},
        OptionCase{"port_and_pty",
                   {"--port", "0", "--pty", "7"},
                   true,
                   [](auto& l) { return l.tcpPort == 0 && l.ptyComNumber == 7; }},
        OptionCase{"population",
                   {"--tags", "40", "--seed", "9", "--rate", "2500.5"},
                   true,
                   [](auto& l) {
                       // --rate takes a fraction, so 2500.5 has to come through exactly rather
                       // than rounded to a whole number.
                       return l.config.tagCount == 40 && l.config.seed == 9 &&
                              l.config.reportsPerSecond == 2500.5;
                   }},
        OptionCase{"faults",
                   {"--refuse", "--delay", "250", "--corrupt", "0.5", "--split", "--garbage", "3",
                    "--close-after", "10"},
                   true,
                   [](auto& l) {
                       // --delay counts milliseconds: "250" must become a replyDelay of 250 ms,
                       // and --split and --refuse are bare flags.
                       const Faults& f = l.config.faults;
                       return f.refuse && f.replyDelay == std::chrono::milliseconds(250) &&
                              f.corruptCheckRate == 0.5 && f.splitFrames && f.garbageBytes == 3 &&
                              f.closeAfterFrames == 10;
                   }},
        OptionCase{"help", {"--help"}, true, [](auto& l) { return l.showHelp; }},
        OptionCase{"unknown_option", {"--colour"}, false, anything},
        OptionCase{"missing_value", {"--port"}, false, anything},
        OptionCase{"port_too_large", {"--port", "65536"}, false, anything},
        OptionCase{"port_not_a_number", {"--port", "20058x"}, false, anything},
        OptionCase{"pty_zero", {"--pty", "0"}, false, anything},
        OptionCase{"device_number_256", {"--device-number", "256"}, false, anything},
        OptionCase{"corrupt_above_one", {"--corrupt", "1.5"}, false, anything},
        OptionCase{"negative_rate", {"--rate", "-1"}, false, anything},
        OptionCase{"missing_epc_file", {"--epc-file", "/nonexistent/epcs.txt"}, false, anything},
        OptionCase{"nothing_to_serve", {"--no-tcp"}, false, anything},
        OptionCase{"module_on_the_usual_port", {"--module"}, true,
                   [](auto& l) { return l.modulePort == 48899; }},
        OptionCase{"module_on_another_port", {"--module-port", "40001"}, true,
                   [](auto& l) { return l.modulePort == 40001; }},
        OptionCase{"module_without_tcp", {"--no-tcp", "--pty", "7", "--module"}, false, anything}),
    [](const auto& info) { return std::string(info.param.name); });

// Comment and blank lines are skipped, leading spaces and lower-case hex are accepted, and a line
// with no antenna field gets kAllAntennas. Antenna numbers are 1-based bits: "1,3" gives 0b0101,
// and "24" (no comma) gives antennas 2 and 4, that is 0b1010.
TEST(EpcList, ReadsEpcsWithOptionalAntennasAndSkipsComments) {
    std::istringstream text("# warehouse\n"
                            "E20000000000000000000001\n"
                            "\n"
                            "e2000000000000000000000a 1,3\n"
                            "  E2000000000000000000000B 24\n");
    std::string error;
    const auto tags = parseEpcList(text, error);
    ASSERT_TRUE(tags.has_value()) << error;
    ASSERT_EQ(tags->size(), 3u);
    EXPECT_EQ((*tags)[0].antennaMask, kAllAntennas);
    // Byte 11 is the last of the twelve EPC bytes, taken from the trailing "0a".
    EXPECT_EQ((*tags)[1].epc[11], 0x0A);
    EXPECT_EQ((*tags)[1].antennaMask, 0b0101);
    EXPECT_EQ((*tags)[2].antennaMask, 0b1010);
}

TEST(EpcList, NamesTheFirstBadLine) {
    for (const char* bad : {"E2000000000000000000001\n",         // 23 digits
                            "E2000000000000000000000G\n",        // not hexadecimal
                            "E20000000000000000000001 5\n",      // antenna 5
                            "E20000000000000000000001 1 2\n"}) { // stray field
        std::istringstream text(std::string("E20000000000000000000001\n") + bad);
        std::string error;
        EXPECT_FALSE(parseEpcList(text, error).has_value()) << bad;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

} // namespace
} // namespace tessu::sim
