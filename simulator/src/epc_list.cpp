/*
 * Parses a tag list line by line, splitting each line into whitespace-separated fields: an EPC in
 * hexadecimal, an optional antenna field and nothing else. The first bad line stops parsing and
 * names its line number in the error.
 */
#include "epc_list.h"

#include <cctype>
#include <sstream>

namespace tessu::sim {

namespace {

// Accepts digits and either case of a to f; any other character gives -1.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Needs exactly two hex digits per EPC byte, high digit first; any other length fails before any
// digit is looked at.
std::optional<Epc> parseEpc(const std::string& text) {
    Epc epc{};
    if (text.size() != epc.size() * 2)
        return std::nullopt;
    for (std::size_t i = 0; i < epc.size(); ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        epc[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return epc;
}

// Commas are ignored and each digit d from 1 to 4 sets bit d-1. Example: "1,3" and "13" both give
// mask 5, and a repeated digit changes nothing. A field made only of commas gives 0 and fails.
std::optional<std::uint8_t> parseAntennas(const std::string& text) {
    std::uint8_t mask = 0;
    for (const char c : text) {
        if (c == ',')
            continue;
        if (c < '1' || c > '4')
            return std::nullopt;
        mask |= static_cast<std::uint8_t>(1u << (c - '1'));
    }
    return mask == 0 ? std::nullopt : std::optional<std::uint8_t>(mask);
}

} // namespace

std::optional<std::vector<TagSpec>> parseEpcList(std::istream& in, std::string& error) {
    std::vector<TagSpec> tags;
    std::string line;
    // The number counts every line read, skipped ones included, so the error names the line as it
    // appears in the input.
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream fields(line);
        std::string epcText, antennaText, extra;
        // A blank or all-space line has no first field and is skipped along with comment lines.
        if (!(fields >> epcText) || epcText[0] == '#')
            continue;
        fields >> antennaText >> extra;
        const auto epc = parseEpc(epcText);
        const auto mask = antennaText.empty() ? std::optional<std::uint8_t>(kAllAntennas)
                                              : parseAntennas(antennaText);
        // A third field left in extra makes the line invalid, just as a bad EPC or antenna field
        // does.
        if (!epc || !mask || !extra.empty()) {
            error = "line " + std::to_string(number) +
                    ": expected 24 hexadecimal digits and optional antennas 1-4, got \"" + line +
                    "\"";
            return std::nullopt;
        }
        tags.push_back({*epc, *mask});
    }
    return tags;
}

} // namespace tessu::sim
