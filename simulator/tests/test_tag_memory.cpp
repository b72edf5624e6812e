// Gen2 access rules of a simulated tag: which reads, writes, locks and kills a tag allows.
#include <gtest/gtest.h>

#include "tag_memory.h"

namespace tessu::sim {
namespace {

// Twelve EPC bytes; the tag built from them keeps both passwords zero until tagWithPasswords sets
// them.
constexpr Epc kEpc{0xE2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
constexpr Password kAccess{0x11, 0x22, 0x33, 0x44};
constexpr Password kKill{0xAA, 0xBB, 0xCC, 0xDD};
// Nonzero and matching neither stored password.
constexpr Password kWrong{0x99, 0x99, 0x99, 0x99};
// All-zero password, used where no password is supplied.
constexpr Password kZero{};

// A tag with both passwords set, every area in the given state except where overridden.
Tag tagWithPasswords(LockArea area = LockArea::Epc, LockState state = LockState::Open) {
    // The kill password goes into reserved bytes 0 to 3 (words 0 and 1), the access password into
    // bytes 4 to 7 (words 2 and 3); only the one given area gets the given lock state.
    Tag tag = makeTag(kEpc);
    Bytes& reserved = tag.bank(Bank::Reserved);
    std::copy(kKill.begin(), kKill.end(), reserved.begin());
    std::copy(kAccess.begin(), kAccess.end(), reserved.begin() + 4);
    tag.lock(area) = state;
    return tag;
}

// Which area is locked and how, which bank and word are touched, what password is supplied, and
// whether the access must succeed.
struct AccessCase {
    const char* name;
    LockArea area;
    LockState state;
    Bank bank;
    std::uint8_t word;
    Password supplied;
    bool allowed;
};

void PrintTo(const AccessCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteRules : public ::testing::TestWithParam<AccessCase> {};

TEST_P(WriteRules, WriteIsAllowedOnlyAsTheLockStateSays) {
    const AccessCase& c = GetParam();
    Tag tag = tagWithPasswords(c.area, c.state);
    // Kept to prove a refused write leaves every bank as it was.
    const Tag before = tag;
    const std::uint8_t data[2] = {0x5A, 0xA5};
    // Writes one word, two bytes, at the given word index; the bank goes in as its raw number.
    EXPECT_EQ(writeWords(tag, static_cast<std::uint8_t>(c.bank), c.word, 1, data, c.supplied),
              c.allowed);
    const Bytes& bank = tag.bank(c.bank);
    if (c.allowed && c.bank != Bank::Epc) {
        // Word n covers bytes 2n and 2n+1, so word 31 of the user bank is bytes 62 and 63.
        EXPECT_EQ(bank[c.word * 2], 0x5A);
        EXPECT_EQ(bank[c.word * 2 + 1], 0xA5);
    }
    if (!c.allowed) {
        EXPECT_EQ(tag.banks, before.banks) << "a refused write changed the tag";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Gen2, WriteRules,
    ::testing::Values(AccessCase{"open_epc_without_password", LockArea::Epc, LockState::Open,
                                 Bank::Epc, 2, kZero, true},
                      AccessCase{"secured_epc_without_password", LockArea::Epc, LockState::Secured,
                                 Bank::Epc, 2, kZero, false},
                      AccessCase{"secured_epc_with_password", LockArea::Epc, LockState::Secured,
                                 Bank::Epc, 2, kAccess, true},
                      AccessCase{"secured_epc_wrong_password", LockArea::Epc, LockState::Secured,
                                 Bank::Epc, 2, kWrong, false},
                      AccessCase{"open_epc_wrong_password_fails_access", LockArea::Epc,
                                 LockState::Open, Bank::Epc, 2, kWrong, false},
                      AccessCase{"permanently_open_user", LockArea::User,
                                 LockState::PermanentlyOpen, Bank::User, 31, kZero, true},
                      AccessCase{"permanently_locked_user_with_password", LockArea::User,
                                 LockState::PermanentlyLocked, Bank::User, 0, kAccess, false},
                      AccessCase{"secured_user_other_area_open", LockArea::User, LockState::Secured,
                                 Bank::Epc, 3, kZero, true},
                      AccessCase{"tid_is_factory_memory", LockArea::Tid, LockState::Open, Bank::Tid,
                                 0, kAccess, false},
                      AccessCase{"secured_access_password_without_it", LockArea::AccessPassword,
                                 LockState::Secured, Bank::Reserved, 2, kZero, false},
                      AccessCase{"secured_access_password_with_it", LockArea::AccessPassword,
                                 LockState::Secured, Bank::Reserved, 3, kAccess, true},
                      AccessCase{"secured_access_leaves_kill_word_open", LockArea::AccessPassword,
                                 LockState::Secured, Bank::Reserved, 1, kZero, true},
                      AccessCase{"permanently_locked_kill_password", LockArea::KillPassword,
                                 LockState::PermanentlyLocked, Bank::Reserved, 0, kAccess, false}),
    [](const auto& info) { return std::string(info.param.name); });

class ReadRules : public ::testing::TestWithParam<AccessCase> {};

TEST_P(ReadRules, ReadIsAllowedOnlyAsTheLockStateSays) {
    const AccessCase& c = GetParam();
    // Only reads, so the tag is const.
    const Tag tag = tagWithPasswords(c.area, c.state);
    Bytes out;
    // On success out holds the word's two bytes; on refusal out must stay empty.
    EXPECT_EQ(readWords(tag, static_cast<std::uint8_t>(c.bank), c.word, 1, c.supplied, out),
              c.allowed);
    if (c.allowed)
        EXPECT_EQ(out, Bytes(tag.bank(c.bank).begin() + c.word * 2,
                             tag.bank(c.bank).begin() + c.word * 2 + 2));
    else
        EXPECT_TRUE(out.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Gen2, ReadRules,
    ::testing::Values(AccessCase{"secured_epc_still_readable", LockArea::Epc, LockState::Secured,
                                 Bank::Epc, 2, kZero, true},
                      AccessCase{"permanently_locked_user_still_readable", LockArea::User,
                                 LockState::PermanentlyLocked, Bank::User, 0, kZero, true},
                      AccessCase{"open_kill_password_readable", LockArea::KillPassword,
                                 LockState::Open, Bank::Reserved, 0, kZero, true},
                      AccessCase{"secured_kill_password_without_access", LockArea::KillPassword,
                                 LockState::Secured, Bank::Reserved, 1, kZero, false},
                      AccessCase{"secured_kill_password_with_access", LockArea::KillPassword,
                                 LockState::Secured, Bank::Reserved, 1, kAccess, true},
                      AccessCase{"permanently_locked_access_password", LockArea::AccessPassword,
                                 LockState::PermanentlyLocked, Bank::Reserved, 2, kAccess, false},
                      AccessCase{"wrong_password_fails_access", LockArea::Epc, LockState::Open,
                                 Bank::Tid, 0, kWrong, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TagMemoryRanges, ReadsAndWritesStayInsideTheirBank) {
    // Raw bank numbers 0 to 3 are reserved, EPC, TID and user. These calls fix their sizes: user
    // has 32 words (word 31 fits, two words from 31 do not, 33 words never), reserved 4, TID under
    // 7, and the EPC bank ends before word 8. Bank 4, zero words and 255 plus 255 words are
    // refused.
    Tag tag = makeTag(kEpc);
    Bytes out;
    const std::uint8_t data[64] = {};
    EXPECT_TRUE(readWords(tag, 3, 31, 1, kZero, out));
    EXPECT_FALSE(readWords(tag, 3, 31, 2, kZero, out));
    EXPECT_FALSE(readWords(tag, 0, 3, 2, kZero, out));
    EXPECT_FALSE(readWords(tag, 2, 0, 7, kZero, out));
    EXPECT_FALSE(readWords(tag, 4, 0, 1, kZero, out));
    EXPECT_FALSE(readWords(tag, 1, 0, 0, kZero, out)) << "a read of no words is refused";
    EXPECT_FALSE(readWords(tag, 1, 255, 255, kZero, out));
    EXPECT_FALSE(writeWords(tag, 3, 0, 33, data, kZero));
    EXPECT_FALSE(writeWords(tag, 1, 8, 1, data, kZero));
}

TEST(TagMemoryEpc, WritingTheEpcWordsChangesTheEpcAndItsCrc) {
    Tag tag = makeTag(kEpc);
    // Word 0 of the EPC bank, kept to see it change.
    const Bytes crcBefore(tag.bank(Bank::Epc).begin(), tag.bank(Bank::Epc).begin() + 2);
    const Epc newEpc{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Six words from word 2 replace all twelve EPC bytes.
    ASSERT_TRUE(writeWords(tag, 1, 2, 6, newEpc.data(), kZero));
    EXPECT_EQ(tag.epc(), newEpc);
    EXPECT_NE(Bytes(tag.bank(Bank::Epc).begin(), tag.bank(Bank::Epc).begin() + 2), crcBefore);
}

// A lock request with raw action and area numbers, the user area's state before it, and the
// expected result and state after.
struct LockCase {
    const char* name;
    LockState from;
    std::uint8_t action;
    std::uint8_t area;
    Password supplied;
    bool accepted;
    LockState after;
};

void PrintTo(const LockCase& c, std::ostream* os) {
    *os << c.name;
}

class LockRules : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockRules, LockNeedsTheSecuredStateAndKeepsPermanentStates) {
    const LockCase& c = GetParam();
    // Only the user area starts in the case's state.
    Tag tag = tagWithPasswords(LockArea::User, c.from);
    EXPECT_EQ(applyLock(tag, c.action, c.area, c.supplied), c.accepted);
    EXPECT_EQ(tag.lock(LockArea::User), c.after);
}

// Raw area 4 is the user area; area 2 secures the EPC area in the zero-password test below.
constexpr std::uint8_t kUserArea = 4;

INSTANTIATE_TEST_SUITE_P(
    Gen2, LockRules,
    ::testing::Values(LockCase{"open_to_secured", LockState::Open, 2, kUserArea, kAccess, true,
                               LockState::Secured},
                      LockCase{"secured_to_open", LockState::Secured, 0, kUserArea, kAccess, true,
                               LockState::Open},
                      LockCase{"without_access_password", LockState::Open, 2, kUserArea, kZero,
                               false, LockState::Open},
                      LockCase{"wrong_access_password", LockState::Open, 3, kUserArea, kWrong,
                               false, LockState::Open},
                      LockCase{"open_to_permanently_locked", LockState::Open, 3, kUserArea, kAccess,
                               true, LockState::PermanentlyLocked},
                      LockCase{"permanently_locked_cannot_open", LockState::PermanentlyLocked, 0,
                               kUserArea, kAccess, false, LockState::PermanentlyLocked},
                      LockCase{"permanently_locked_again", LockState::PermanentlyLocked, 3,
                               kUserArea, kAccess, true, LockState::PermanentlyLocked},
                      LockCase{"permanently_open_cannot_lock", LockState::PermanentlyOpen, 2,
                               kUserArea, kAccess, false, LockState::PermanentlyOpen},
                      LockCase{"action_out_of_range", LockState::Open, 4, kUserArea, kAccess, false,
                               LockState::Open},
                      LockCase{"area_out_of_range", LockState::Open, 2, 5, kAccess, false,
                               LockState::Open}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LockRulesZeroPassword, ATagWithoutAccessPasswordIsSecuredWithZero) {
    Tag tag = makeTag(kEpc);
    // The tag's access password is still zero, so a zero password is accepted.
    EXPECT_TRUE(applyLock(tag, 2, 2, kZero));
    EXPECT_EQ(tag.lock(LockArea::Epc), LockState::Secured);
}

struct KillCase {
    const char* name;
    Password stored;
    Password killSupplied;
    Password accessSupplied;
    bool killed;
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

class KillRules : public ::testing::TestWithParam<KillCase> {};

TEST_P(KillRules, KillNeedsTheRightNonZeroKillPassword) {
    const KillCase& c = GetParam();
    // Overwrites the stored kill password in words 0 and 1 while leaving the access password in
    // place.
    Tag tag = tagWithPasswords();
    std::copy(c.stored.begin(), c.stored.end(), tag.bank(Bank::Reserved).begin());
    EXPECT_EQ(killTag(tag, c.killSupplied, c.accessSupplied), c.killed);
    EXPECT_EQ(tag.killed, c.killed);
}

INSTANTIATE_TEST_SUITE_P(
    Gen2, KillRules,
    ::testing::Values(KillCase{"right_password", kKill, kKill, kZero, true},
                      KillCase{"right_password_with_access", kKill, kKill, kAccess, true},
                      KillCase{"wrong_password", kKill, kWrong, kZero, false},
                      KillCase{"zero_kill_password_never_kills", kZero, kZero, kZero, false},
                      KillCase{"wrong_access_password", kKill, kKill, kWrong, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessu::sim
