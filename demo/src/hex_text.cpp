/*
 * Hexadecimal helpers for the Tag access page, working on plain strings. The operator's text is
 * first stripped of spaces by withoutSpaces; the compact text is then turned into a 4-byte
 * password, or checked by CheckHexData and converted by dataBytes. Tag bytes go the other way
 * through bytesAsText for display. Every parser reads digits through one shared digitValue.
 */
#include "hex_text.h"

namespace hex_text {
namespace {

// The value of a hexadecimal digit of either case, or -1 for any other character.
int digitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

QString withoutSpaces(const QString& text) {
    QString result = text;
    result.remove(QLatin1Char(' '));
    return result;
}

PasswordBytes passwordBytes(const QString& compactText) {
    PasswordBytes bytes{};
    for (qsizetype i = 0; i < qsizetype(bytes.size()); ++i) {
        const qsizetype first = 2 * i;
        if (first >= compactText.size())
            break;
        const int high = digitValue(compactText[first]);
        if (high < 0)
            continue;
        // The byte is the lone digit when its partner is missing or not a digit; for example,
        // "12A" gives 0x12, then 0x0A, then two zero bytes.
        const int low = first + 1 < compactText.size() ? digitValue(compactText[first + 1]) : -1;
        bytes[i] = static_cast<unsigned char>(low < 0 ? high : high * 16 + low);
    }
    return bytes;
}

QString CheckHexData(const QString& compactData) {
    if (compactData.isEmpty())
        return QStringLiteral("No data.");
    for (QChar c : compactData) {
        if (digitValue(c) < 0)
            return QStringLiteral("Invalid charaters is included.");
    }
    if (compactData.size() % 4 != 0)
        return QStringLiteral("Data length is must 4 times.");
    return {};
}

QByteArray dataBytes(const QString& checkedData) {
    // CheckHexData has already required an even length (a multiple of 4), so characters 2k and
    // 2k+1 always exist and are digits.
    QByteArray bytes(checkedData.size() / 2, '\0');
    for (qsizetype k = 0; k < bytes.size(); ++k) {
        const int high = digitValue(checkedData[2 * k]);
        const int low = digitValue(checkedData[2 * k + 1]);
        bytes[k] = static_cast<char>(high * 16 + low);
    }
    return bytes;
}

QString bytesAsText(const unsigned char* bytes, std::size_t count) {
    QString text;
    // Three characters per byte: two digits and the trailing space.
    text.reserve(qsizetype(count) * 3);
    for (std::size_t k = 0; k < count; ++k)
        text += QString::asprintf("%02X ", bytes[k]);
    return text;
}

} // namespace hex_text
