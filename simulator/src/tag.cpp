/*
 * Lays out a simulated tag's memory banks and reads fields from them. normaliseBanks sizes each
 * bank to kBankWords words, zero-padded or truncated. makeTag then fills the EPC bank (CRC word,
 * PC word, EPC) and the TID, and refreshEpcCrc keeps word 0 consistent with the bytes after it.
 */
#include "tessu_sim/tag.h"

#include <algorithm>

namespace tessu::sim {

namespace {

constexpr std::size_t kCrcWord = 0;
constexpr std::uint8_t kPcFor96Bits[2] = {0x30, 0x00}; // EPC length 6 words, no user/XPC flags
// TID prefix: allocation class E2, a mask designer and model number of our own.
constexpr std::uint8_t kTidPrefix[6] = {0xE2, 0x80, 0x11, 0x05, 0x20, 0x00};

// Gen2 CRC-16: polynomial 0x1021, preset 0xFFFF, sent inverted.
std::uint16_t gen2Crc(const std::uint8_t* data, std::size_t length) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        // Bitwise, most significant bit first: each byte goes into the high half, then the
        // register is shifted eight times.
        crc ^= static_cast<std::uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
    }
    return static_cast<std::uint16_t>(~crc);
}

template <std::size_t N>
std::array<std::uint8_t, N> bytesAt(const Bytes& bank, std::size_t offset) {
    std::array<std::uint8_t, N> out{};
    // A bank too short for the whole slice yields all zeros, never a partial copy.
    if (bank.size() >= offset + N)
        std::copy_n(bank.begin() + static_cast<std::ptrdiff_t>(offset), N, out.begin());
    return out;
}

} // namespace

Epc Tag::epc() const {
    return bytesAt<12>(bank(Bank::Epc), kEpcFirstWord * 2);
}
Password Tag::killPassword() const {
    return bytesAt<4>(bank(Bank::Reserved), 0);
}
Password Tag::accessPassword() const {
    return bytesAt<4>(bank(Bank::Reserved), 4);
}

void normaliseBanks(Tag& tag) {
    for (std::size_t b = 0; b < kBankCount; ++b)
        tag.banks[b].resize(kBankWords[b] * 2, 0);
}

void refreshEpcCrc(Tag& tag) {
    Bytes& epcBank = tag.bank(Bank::Epc);
    // The CRC covers everything after word 0 and is stored big-endian in it. This needs a bank of
    // at least two bytes, as normaliseBanks ensures.
    const std::uint16_t crc = gen2Crc(epcBank.data() + 2, epcBank.size() - 2);
    epcBank[kCrcWord * 2] = static_cast<std::uint8_t>(crc >> 8);
    epcBank[kCrcWord * 2 + 1] = static_cast<std::uint8_t>(crc & 0xFF);
}

Tag makeTag(const Epc& epc, std::uint8_t antennaMask) {
    Tag tag;
    normaliseBanks(tag);
    Bytes& epcBank = tag.bank(Bank::Epc);
    std::copy(std::begin(kPcFor96Bits), std::end(kPcFor96Bits), epcBank.begin() + 2);
    std::copy(epc.begin(), epc.end(), epcBank.begin() + kEpcFirstWord * 2);
    refreshEpcCrc(tag);
    Bytes& tid = tag.bank(Bank::Tid);
    std::copy(std::begin(kTidPrefix), std::end(kTidPrefix), tid.begin());
    // TID bytes 6..11 repeat the last six EPC bytes.
    std::copy(epc.end() - 6, epc.end(), tid.begin() + 6); // serial number from the EPC
    // Mask bits outside kAllAntennas are dropped.
    tag.antennaMask = antennaMask & kAllAntennas;
    return tag;
}

} // namespace tessu::sim
