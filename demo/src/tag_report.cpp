/*
 * Turns a library record into an EPC and its text. copy() takes at most 16 bytes and zero-fills
 * the rest. epc() drops the four trailer bytes, and epcText() spells the result for the list and
 * the log.
 */
#include "tag_report.h"

#include <cstring>

QString epcText(const Epc& epc) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    QString text(epc.length * 3, Qt::Uninitialized);
    QChar* out = text.data();
    for (int i = 0; i < epc.length; ++i) {
        *out++ = QLatin1Char(kHexDigits[epc.bytes[i] >> 4]);
        *out++ = QLatin1Char(kHexDigits[epc.bytes[i] & 0x0F]);
        *out++ = u' ';
    }
    return text;
}

TagReport TagReport::copy(const void* record, int length) {
    TagReport report;
    report.length = std::clamp(length, 0, kRecordBytes);
    std::memcpy(report.record.data(), record, static_cast<size_t>(report.length));
    return report;
}

Epc TagReport::epc() const {
    Epc epc;
    // A full 16-byte record gives 12 EPC bytes. A 2-byte record gives 0, since 2 - 4 is clamped up
    // to 0.
    epc.length = static_cast<std::uint8_t>(std::clamp(length - kTrailerBytes, 0, Epc::kMaxBytes));
    std::copy_n(record.begin(), epc.length, epc.bytes.begin());
    return epc;
}
