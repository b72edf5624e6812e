// The reader's answers to commands, judged on the model alone (no link).
#include <gtest/gtest.h>

#include <set>

#include "command_codes.h"
#include "reader_model.h"
#include "test_field.h"

namespace tessu::sim {
namespace {

// The two one-byte status replies setting and tag commands give: kOk for accepted, kRefused for
// refused.
const Bytes kOk{0x00};
const Bytes kRefused{0x80};

using test::epcNumber;

// Tag 1 on antenna index 1 and tag 2 on index 0. Antennas and settings keep their defaults.
SimulatorConfig twoTags() {
    SimulatorConfig config;
    config.tags = {{epcNumber(1), 0b0010}, {epcNumber(2), 0b0001}};
    return config;
}

Bytes answerOf(ReaderModel& model, std::uint8_t code, const Bytes& data) {
    // A missing answer becomes {0xEE}, so it fails the comparison with any expected reply instead
    // of dereferencing an empty optional.
    return model.answer(code, data.data(), data.size()).value_or(Bytes{0xEE});
}

struct SettingCase {
    const char* name;
    std::uint8_t code;
    Bytes data;
    Bytes reply;
    std::function<bool(const ReaderSettings&)> holds;
};

void PrintTo(const SettingCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingReplies : public ::testing::TestWithParam<SettingCase> {};

// A refused request must leave the whole ReaderSettings equal to before, not just the field it
// named.
TEST_P(SettingReplies, AcceptsGoodValuesAndRefusesTheRestUnchanged) {
    const SettingCase& c = GetParam();
    ReaderModel model(twoTags());
    const ReaderSettings before = model.settings();
    EXPECT_EQ(answerOf(model, c.code, c.data), c.reply);
    if (c.reply == kRefused)
        EXPECT_EQ(model.settings(), before);
    else
        EXPECT_TRUE(c.holds(model.settings()));
}

// Predicate for refused rows, whose check is the equality with the settings before.
const auto unchanged = [](const ReaderSettings&) { return true; };

// Limits the rows pin down: alive needs a data byte, and default zone and AB mode take only 0 or
// 1. Read zone {3,31,1} passes while {1,3,6} and bank 0 are refused. The device number is two
// bytes, high first, so {1,7} is 263 and refused. Output numbers are 1 or 2 with level 0 or 1. The
// clock needs all seven bytes, and a second byte of 0x12 is refused.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingReplies,
    ::testing::Values(
        SettingCase{"alive", 0x10, {30}, kOk, [](auto& s) { return s.aliveSeconds == 30; }},
        SettingCase{"alive_without_data", 0x10, {}, kRefused, unchanged},
        SettingCase{"default_zone", 0x17, {1}, kOk, [](auto& s) { return s.defaultZone; }},
        SettingCase{"default_zone_not_a_flag", 0x17, {2}, kRefused, unchanged},
        SettingCase{"neighbour_judge",
                    0x1A,
                    {1, 3},
                    kOk,
                    [](auto& s) { return s.neighbourJudgeSeconds == 3; }},
        SettingCase{"read_zone_at_limit",
                    0x1B,
                    {3, 31, 1},
                    kOk,
                    [](auto& s) {
                        return s.readZone == ReadZone{3, 31, 1};
                    }},
        SettingCase{"read_zone_past_limit", 0x1B, {1, 3, 6}, kRefused, unchanged},
        SettingCase{"read_zone_reserved_bank", 0x1B, {0, 0, 1}, kRefused, unchanged},
        SettingCase{"read_password",
                    0x1C,
                    {1, 2, 3, 4},
                    kOk,
                    [](auto& s) {
                        return s.readPassword == Password{1, 2, 3, 4};
                    }},
        SettingCase{"ab_mode", 0x1D, {1}, kOk, [](auto& s) { return s.abMode == 1; }},
        SettingCase{"ab_mode_bad", 0x1D, {2}, kRefused, unchanged},
        SettingCase{
            "device_number", 0x20, {0, 7}, kOk, [](auto& s) { return s.deviceNumber == 7; }},
        SettingCase{"device_number_above_255", 0x20, {1, 7}, kRefused, unchanged},
        SettingCase{
            "output_2_high", 0x39, {2, 1}, kOk, [](auto& s) { return s.digitalOutputs[1] == 1; }},
        SettingCase{"output_3", 0x39, {3, 1}, kRefused, unchanged},
        SettingCase{"output_level_2", 0x39, {1, 2}, kRefused, unchanged},
        SettingCase{"clock",
                    0x43,
                    {0x0E, 0x0C, 0x1F, 0x03, 0x17, 0x3B, 0x3B},
                    kOk,
                    [](auto& s) {
                        return s.clock == std::array<std::uint8_t, 7>{0x0E, 0x0C, 0x1F, 0x03,
                                                                      0x17, 0x3B, 0x3B};
                    }},
        SettingCase{"clock_month_18",
                    0x43,
                    {0x0E, 0x12, 0x1F, 0x03, 0x17, 0x3B, 0x3B},
                    kRefused,
                    unchanged},
        SettingCase{"clock_short", 0x43, {0x0E, 0x0C}, kRefused, unchanged}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReaderModelReplies, DigitalInputsComeBackWithoutStatusByte) {
    ReaderModel model(twoTags());
    model.setDigitalInputs(1, 0);
    // This reply is the input levels alone, without the status byte that kOk replies lead with.
    EXPECT_EQ(answerOf(model, 0x38, {}), (Bytes{1, 0}));
}

// The version text is padded with zero bytes or cut to exactly 16 bytes.
TEST(ReaderModelReplies, VersionIsSixteenBytesCutOrPadded) {
    SimulatorConfig config = twoTags();
    config.version = "short";
    ReaderModel shortModel(config);
    Bytes expected(16, 0);
    // Only the five characters are copied, and the rest of expected stays zero.
    std::copy_n("short", 5, expected.begin());
    EXPECT_EQ(answerOf(shortModel, 0x31, {}), expected);
    config.version = "a text longer than sixteen bytes";
    ReaderModel longModel(config);
    EXPECT_EQ(answerOf(longModel, 0x31, {}).size(), 16u);
}

TEST(ReaderModelReplies, UnknownCodesGetNoAnswer) {
    ReaderModel model(twoTags());
    // An unknown code gets no reply at all rather than a kRefused byte.
    EXPECT_FALSE(model.answer(0x77, nullptr, 0).has_value());
}

struct AntennaCase {
    const char* name;
    std::function<void(AntennaBlock&)> change;
    bool accepted;
};

void PrintTo(const AntennaCase& c, std::ostream* os) {
    *os << c.name;
}

class AntennaReplies : public ::testing::TestWithParam<AntennaCase> {};

// The encoded block goes out as a set request (0x33), and the model keeps it only if accepted. The
// get request (0x32) must then return the encoding of whatever is held.
TEST_P(AntennaReplies, SetAntChecksEveryValueAndGetAntReturnsTheBlock) {
    const AntennaCase& c = GetParam();
    ReaderModel model(twoTags());
    const AntennaBlock before = model.antennas();
    AntennaBlock block;
    block.enabled = {1, 0, 1, 0};
    // The base block sits on the limits (work time 0 and 65535, power 0 and 330) and is accepted.
    // Each other row pushes one value past them.
    block.workTimeMs = {1000, 2000, 65535, 0};
    block.powerDeciDbm = {330, 0, 150, 300};
    c.change(block);
    const auto wire = block.encode();
    EXPECT_EQ(answerOf(model, 0x33, Bytes(wire.begin(), wire.end())), c.accepted ? kOk : kRefused);
    const AntennaBlock expected = c.accepted ? block : before;
    EXPECT_EQ(model.antennas(), expected);
    const auto expectedWire = expected.encode();
    EXPECT_EQ(answerOf(model, 0x32, {}), Bytes(expectedWire.begin(), expectedWire.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Antennas, AntennaReplies,
    ::testing::Values(
        AntennaCase{"limits", [](AntennaBlock&) {}, true},
        AntennaCase{"enable_2", [](AntennaBlock& b) { b.enabled[3] = 2; }, false},
        AntennaCase{"negative_work_time", [](AntennaBlock& b) { b.workTimeMs[1] = -1; }, false},
        AntennaCase{"work_time_65536", [](AntennaBlock& b) { b.workTimeMs[0] = 65536; }, false},
        AntennaCase{"power_331", [](AntennaBlock& b) { b.powerDeciDbm[2] = 331; }, false},
        AntennaCase{"negative_power", [](AntennaBlock& b) { b.powerDeciDbm[0] = -5; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReaderModelReplies, SetAntOfWrongLengthIsRefused) {
    ReaderModel model(twoTags());
    // 35 bytes is a length the set request refuses, whatever the bytes hold.
    EXPECT_EQ(answerOf(model, 0x33, Bytes(35, 0)), kRefused);
}

TEST(ReaderModelTagCommands, ActOnTheFirstLiveTagOfAnEnabledAntenna) {
    ReaderModel model(twoTags()); // tag 1 on antenna 1 (index 1), tag 2 on antenna index 0
    // Read bank 1, word 7, one word, then four password bytes. The reply is the two data bytes
    // alone: the EPC's bytes 10 and 11, so byte 11 names the tag that answered.
    const Bytes readEpcWord7{1, 7, 1, 0, 0, 0, 0};
    EXPECT_EQ(answerOf(model, 0x26, readEpcWord7), (Bytes{0x00, 0x01}));

    AntennaBlock block = model.antennas();
    block.enabled = {1, 0, 0, 0}; // tag 1 leaves the field
    model.setAntennas(block);
    EXPECT_EQ(answerOf(model, 0x26, readEpcWord7), (Bytes{0x00, 0x02}));

    model.updateTag(epcNumber(2), [](Tag& tag) { tag.killed = true; });
    // Tag 2 was the only live tag on an enabled antenna, so no tag answers.
    EXPECT_EQ(answerOf(model, 0x26, readEpcWord7), kRefused) << "no live tag left in the field";
}

TEST(ReaderModelTagCommands, MalformedRequestsAreRefused) {
    ReaderModel model(twoTags());
    // These requests are refused for their shape: the read has no password, the write claims 2
    // words but carries 1, and the write is empty.
    EXPECT_EQ(answerOf(model, 0x26, {1, 2, 6}), kRefused);                   // no password
    EXPECT_EQ(answerOf(model, 0x27, {3, 0, 2, 0, 0, 0, 0, 1, 2}), kRefused); // 2 words, 1 sent
    EXPECT_EQ(answerOf(model, 0x27, {}), kRefused);
    EXPECT_EQ(answerOf(model, 0x2D, {2, 2, 0, 0}), kRefused);
    EXPECT_EQ(answerOf(model, 0x2E, {1, 2, 3, 4}), kRefused);
}

TEST(ReaderModelTagCommands, WriteThenReadTheUserBank) {
    ReaderModel model(twoTags());
    // Bank 3, word 30, two words start at byte offset 60, so the bank's byte 61 holds 0xAD.
    EXPECT_EQ(answerOf(model, 0x27, {3, 30, 2, 0, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF}), kOk);
    EXPECT_EQ(answerOf(model, 0x26, {3, 30, 2, 0, 0, 0, 0}), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(model.findTag(epcNumber(1))->bank(Bank::User)[61], 0xAD);
}

TEST(ReaderModelReports, CarryTheCurrentDeviceNumberAndFillTheBufferOncePerEpc) {
    ReaderModel model(twoTags());
    EXPECT_EQ(answerOf(model, 0x20, {0, 9}), kOk);
    std::vector<ReportRecord> records;
    // Three reads with EPC 1 twice give three records, but the buffer keeps one entry per EPC. EPC
    // 1's entry is replaced by the later read on antenna 3.
    model.buildReports(0x25, {{epcNumber(1), 1}, {epcNumber(2), 0}, {epcNumber(1), 3}}, records);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0][11], 1);
    EXPECT_EQ(records[0][14], 9);
    EXPECT_EQ(records[2][15], 3);

    const auto buffered = model.bufferedReports();
    ASSERT_EQ(buffered.size(), 2u);
    EXPECT_EQ(buffered[0].record[15], 3) << "the latest read of an EPC is kept";
    // reportsSent counts every record built, repeats included, not the buffer entries.
    EXPECT_EQ(model.reportsSent(), 3u);
    // The 0x3B request empties the buffer and answers kOk.
    EXPECT_EQ(answerOf(model, 0x3B, {}), kOk);
    EXPECT_TRUE(model.bufferedReports().empty());
}

TEST(ReaderModelField, KilledTagsAreNotVisible) {
    ReaderModel model(twoTags());
    model.updateTag(epcNumber(1), [](Tag& tag) { tag.killed = true; });
    // Tag 1 was the only tag on antenna index 1, so killing it leaves that antenna with nothing
    // visible.
    EXPECT_TRUE(model.visibleTags(1).empty());
    EXPECT_EQ(model.visibleTags(0), std::vector<Epc>{epcNumber(2)});
}

TEST(ReaderModelField, SeededPopulationIsRepeatableAndDistinct) {
    SimulatorConfig config;
    config.tagCount = 50;
    config.seed = 42;
    // The same seed and count must give the same EPCs in the same order. Each tag gets a nonzero
    // antenna mask, and no EPC repeats among the 50.
    const auto first = ReaderModel(config).tags();
    const auto second = ReaderModel(config).tags();
    ASSERT_EQ(first.size(), 50u);
    std::set<Epc> distinct;
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].epc(), second[i].epc());
        EXPECT_NE(first[i].antennaMask, 0);
        distinct.insert(first[i].epc());
    }
    EXPECT_EQ(distinct.size(), 50u);
}

} // namespace
} // namespace tessu::sim
