// A simulated EPC Gen2 tag: its four memory banks, where it can be seen, its lock states.
#ifndef TESSU_SIM_TAG_H
#define TESSU_SIM_TAG_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessu::sim {

using Bytes = std::vector<std::uint8_t>;
using Epc = std::array<std::uint8_t, 12>;     // the 96-bit EPC, bytes in memory order
using Password = std::array<std::uint8_t, 4>; // kill or access password, memory order

inline constexpr int kAntennaCount = 4;
inline constexpr std::uint8_t kAllAntennas = 0x0F; // bit k: visible on antenna index k

enum class Bank : std::uint8_t { Reserved = 0, Epc = 1, Tid = 2, User = 3 };
inline constexpr std::size_t kBankCount = 4;
// Bank sizes in 16-bit words. Reserved: kill password in words 0-1, access password in 2-3.
// EPC: the CRC word, the PC word, then the EPC in words 2-7.
inline constexpr std::array<std::size_t, kBankCount> kBankWords{4, 8, 6, 32};
inline constexpr std::size_t kEpcFirstWord = 2;

// Lock areas in the order of the Gen2 lock mask.
enum class LockArea : std::uint8_t {
    KillPassword = 0,
    AccessPassword = 1,
    Epc = 2,
    Tid = 3,
    User = 4
};
inline constexpr std::size_t kLockAreaCount = 5;

// The Gen2 two-bit lock action, and the state it leaves an area in.
enum class LockState : std::uint8_t {
    Open = 0,             // readable and writable without a password
    PermanentlyOpen = 1,  // as Open, and can never be locked again
    Secured = 2,          // writes (passwords: also reads) need the access password
    PermanentlyLocked = 3 // memory: never writable; passwords: never readable nor writable
};

struct Tag {
    // Each bank as 2 bytes per word in memory order, kBankWords[bank] words long.
    std::array<Bytes, kBankCount> banks;
    std::uint8_t antennaMask = kAllAntennas;
    bool killed = false;
    std::array<LockState, kLockAreaCount> locks{};

    Bytes& bank(Bank which) { return banks[static_cast<std::size_t>(which)]; }
    const Bytes& bank(Bank which) const { return banks[static_cast<std::size_t>(which)]; }
    LockState& lock(LockArea area) { return locks[static_cast<std::size_t>(area)]; }
    LockState lock(LockArea area) const { return locks[static_cast<std::size_t>(area)]; }

    Epc epc() const;                 // EPC bank words 2-7
    Password killPassword() const;   // Reserved words 0-1
    Password accessPassword() const; // Reserved words 2-3
    bool visibleOn(int antennaIndex) const { return (antennaMask >> antennaIndex) & 1; }
};

// A fresh tag with this EPC: PC word for 96 bits, a matching CRC, a TID derived from the EPC,
// zero passwords, zeroed User bank, every area open.
Tag makeTag(const Epc& epc, std::uint8_t antennaMask = kAllAntennas);

// Resizes every bank to its size (missing words become zero) so a caller's tag is safe to use.
void normaliseBanks(Tag& tag);

// Recomputes the EPC bank's CRC word from its PC and EPC words.
void refreshEpcCrc(Tag& tag);

} // namespace tessu::sim

#endif
