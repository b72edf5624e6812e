// One tag report as the window thread receives it: a copy of the library's 16-byte record.
#ifndef TESSU_DEMO_TAG_REPORT_H
#define TESSU_DEMO_TAG_REPORT_H

#include <QHashFunctions>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>

// A tag's EPC: at most the 12 bytes a report carries.
struct Epc {
    static constexpr int kMaxBytes = 12;
    std::uint8_t length = 0;
    std::array<std::uint8_t, kMaxBytes> bytes{};

    friend bool operator==(const Epc& a, const Epc& b) {
        return a.length == b.length &&
               std::equal(a.bytes.begin(), a.bytes.begin() + a.length, b.bytes.begin());
    }
    // Byte-wise, a shorter EPC before a longer one it begins: the order of their texts.
    friend bool operator<(const Epc& a, const Epc& b) {
        return std::lexicographical_compare(a.bytes.begin(), a.bytes.begin() + a.length,
                                            b.bytes.begin(), b.bytes.begin() + b.length);
    }
};

inline size_t qHash(const Epc& epc, size_t seed = 0) {
    return qHashBits(epc.bytes.data(), epc.length, seed);
}

// Each byte as two upper-case hex digits and a space, so the text ends in a space.
QString epcText(const Epc& epc);

struct TagReport {
    static constexpr int kRecordBytes = 16;
    static constexpr int kDeviceNumberOffset = 14;
    static constexpr int kAntennaIndexOffset = 15;
    // The four bytes after the EPC: two unused, device number, antenna index.
    static constexpr int kTrailerBytes = 4;

    std::array<std::uint8_t, kRecordBytes> record{};
    int length = 0;

    // Lengths outside 2..16 are not reports; bytes past length read as zero.
    static bool acceptsLength(int length) { return length >= 2 && length <= kRecordBytes; }
    static TagReport copy(const void* record, int length);

    Epc epc() const;
    int antennaNumber() const { return record[kAntennaIndexOffset] + 1; }
    int deviceNumber() const { return record[kDeviceNumberOffset]; }
};

#endif
