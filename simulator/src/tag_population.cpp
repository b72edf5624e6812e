/*
 * Builds the initial tag field. Configured TagSpecs are used as given, in order; when there are
 * none, a seeded random population of config.tagCount tags is generated.
 */
#include "tag_population.h"

#include <random>
#include <set>

namespace tessu::sim {

namespace {

constexpr std::uint8_t kEpcHeader = 0xE2; // the look of an EPC from a tag maker's range

std::vector<Tag> randomPopulation(const SimulatorConfig& config) {
    std::mt19937 random(config.seed);
    std::uniform_int_distribution<int> byte(0, 255);
    // The range starts at 1, so a random mask always names at least one antenna.
    std::uniform_int_distribution<int> subset(1, kAllAntennas);
    std::set<Epc> seen;
    std::vector<Tag> tags;
    while (tags.size() < config.tagCount) {
        Epc epc{};
        epc[0] = kEpcHeader;
        for (std::size_t i = 1; i < epc.size(); ++i)
            epc[i] = static_cast<std::uint8_t>(byte(random));
        // A non-zero configured mask applies to every generated tag.
        const auto mask = config.generatedAntennaMask != 0
                              ? config.generatedAntennaMask
                              : static_cast<std::uint8_t>(subset(random));
        // A repeat EPC is discarded and the loop draws again, so the result holds exactly tagCount
        // distinct EPCs.
        if (seen.insert(epc).second)
            tags.push_back(makeTag(epc, mask));
    }
    return tags;
}

} // namespace

std::vector<Tag> makePopulation(const SimulatorConfig& config) {
    if (config.tags.empty())
        return randomPopulation(config);
    std::vector<Tag> tags;
    tags.reserve(config.tags.size());
    for (const TagSpec& spec : config.tags)
        tags.push_back(makeTag(spec.epc, spec.antennaMask));
    return tags;
}

} // namespace tessu::sim
