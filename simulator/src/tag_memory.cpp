/*
 * Decides whether a Gen2 read, write, lock or kill on a Tag succeeds. The supplied password first
 * maps to an AccessLevel. Each touched word then maps to its lock area, and that area's LockState
 * is checked against the level. Failures return false before anything is changed.
 */
#include "tag_memory.h"

#include <algorithm>

namespace tessu::sim {

namespace {

constexpr Password kZeroPassword{};
constexpr std::size_t kWordsPerPassword = 2;

bool isPermanent(LockState state) {
    return state == LockState::PermanentlyOpen || state == LockState::PermanentlyLocked;
}

// The lock area that guards a word of a bank.
LockArea areaOf(Bank bank, std::size_t word) {
    switch (bank) {
    case Bank::Reserved:
        // Reserved words 0-1 fall under the kill-password area and words 2 onwards under the
        // access-password area.
        return word < kWordsPerPassword ? LockArea::KillPassword : LockArea::AccessPassword;
    case Bank::Epc:
        return LockArea::Epc;
    case Bank::Tid:
        return LockArea::Tid;
    case Bank::User:
        break;
    }
    return LockArea::User;
}

bool inBank(std::uint8_t bank, std::uint8_t start, std::uint8_t count) {
    // The sum is taken in size_t, so start 250 with count 10 gives 260 and is rejected rather than
    // wrapping within uint8.
    return bank < kBankCount && count > 0 &&
           static_cast<std::size_t>(start) + count <= kBankWords[bank];
}

// Both reads and writes of a password area, and writes of a memory area, follow its state.
bool lockAllows(LockState state, AccessLevel level) {
    switch (state) {
    case LockState::Open:
    case LockState::PermanentlyOpen:
        return true;
    case LockState::Secured:
        return level == AccessLevel::Secured;
    case LockState::PermanentlyLocked:
        break;
    }
    return false;
}

bool rangeAllowed(const Tag& tag, Bank bank, std::uint8_t start, std::uint8_t count,
                  AccessLevel level) {
    for (std::size_t word = start; word < static_cast<std::size_t>(start) + count; ++word)
        if (!lockAllows(tag.lock(areaOf(bank, word)), level))
            return false;
    return true;
}

} // namespace

AccessLevel accessLevel(const Tag& tag, const Password& accessPassword) {
    // The match is checked first, so a tag whose own access password is zero is secured by a zero
    // password, not merely open.
    if (accessPassword == tag.accessPassword())
        return AccessLevel::Secured;
    return accessPassword == kZeroPassword ? AccessLevel::Open : AccessLevel::Denied;
}

bool readWords(const Tag& tag, std::uint8_t bank, std::uint8_t start, std::uint8_t count,
               const Password& accessPassword, Bytes& out) {
    if (!inBank(bank, start, count))
        return false;
    const AccessLevel level = accessLevel(tag, accessPassword);
    if (level == AccessLevel::Denied)
        return false;
    // Memory banks are always readable; only the passwords hide behind their locks.
    if (static_cast<Bank>(bank) == Bank::Reserved &&
        !rangeAllowed(tag, Bank::Reserved, start, count, level))
        return false;
    const Bytes& memory = tag.banks[bank];
    // out is assigned only after every check has passed.
    out.assign(memory.begin() + start * 2, memory.begin() + (start + count) * 2);
    return true;
}

bool writeWords(Tag& tag, std::uint8_t bank, std::uint8_t start, std::uint8_t count,
                const std::uint8_t* data, const Password& accessPassword) {
    // TID is rejected before the password is even considered.
    if (!inBank(bank, start, count) || static_cast<Bank>(bank) == Bank::Tid)
        return false;
    const AccessLevel level = accessLevel(tag, accessPassword);
    if (level == AccessLevel::Denied ||
        !rangeAllowed(tag, static_cast<Bank>(bank), start, count, level))
        return false;
    // data must hold count*2 bytes. The lock check covers every word before any byte is copied, so
    // no partial write happens.
    std::copy_n(data, count * 2, tag.banks[bank].begin() + start * 2);
    // The CRC word follows the PC and EPC, as a tag recomputes it.
    if (static_cast<Bank>(bank) == Bank::Epc)
        refreshEpcCrc(tag);
    return true;
}

bool applyLock(Tag& tag, std::uint8_t action, std::uint8_t area, const Password& accessPassword) {
    // Actions above PermanentlyLocked, and areas at or above kLockAreaCount, are rejected.
    if (action > static_cast<std::uint8_t>(LockState::PermanentlyLocked) || area >= kLockAreaCount)
        return false;
    if (accessLevel(tag, accessPassword) != AccessLevel::Secured)
        return false;
    LockState& current = tag.locks[area];
    const auto wanted = static_cast<LockState>(action);
    // A permanent state can be reapplied to itself, which succeeds, but it cannot change to
    // anything else.
    if (isPermanent(current) && current != wanted)
        return false;
    current = wanted;
    return true;
}

bool killTag(Tag& tag, const Password& killPassword, const Password& accessPassword) {
    if (accessLevel(tag, accessPassword) == AccessLevel::Denied)
        return false;
    // A zero kill password never kills, even when zero is supplied.
    if (tag.killPassword() == kZeroPassword || killPassword != tag.killPassword())
        return false;
    tag.killed = true;
    return true;
}

} // namespace tessu::sim
