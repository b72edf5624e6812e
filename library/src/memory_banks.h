// Tag memory banks as the reader lets requests reach them, in 16-bit words.
#ifndef TESSU_MEMORY_BANKS_H
#define TESSU_MEMORY_BANKS_H

#include <cstdint>

namespace tessu {

inline constexpr std::uint8_t kBankReserved = 0; // kill password words 0-1, access password 2-3
inline constexpr std::uint8_t kBankEpc = 1;
inline constexpr std::uint8_t kBankTid = 2;
inline constexpr std::uint8_t kBankUser = 3;

// Words a request may reach in each bank; the index is the bank code.
inline constexpr int kBankWords[] = {4, 8, 6, 32};
inline constexpr std::uint8_t kBankCount = 4;

inline constexpr int kPasswordSize = 4; // access and kill passwords, sent in memory order

// Start + count is formed as int, so two 8-bit values cannot wrap; reaching the end is allowed.
inline constexpr bool fitsInBank(std::uint8_t bank, std::uint8_t start, std::uint8_t count) {
    return int{start} + int{count} <= kBankWords[bank];
}

} // namespace tessu

#endif
