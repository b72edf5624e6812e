// Hexadecimal texts of the Tag access page: passwords, tag data and its display.
// Free of widgets so the rules are tested on strings alone.
#ifndef TESSU_DEMO_HEX_TEXT_H
#define TESSU_DEMO_HEX_TEXT_H

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>

namespace hex_text {

using PasswordBytes = std::array<unsigned char, 4>;

// The operator may group digits with spaces; every rule below works on the text without them.
QString withoutSpaces(const QString& text);

// Byte i comes from characters 2i and 2i+1 (first digit high). A pair that is missing or
// starts with a non-digit leaves its byte 0; a lone leading digit is the byte's value.
// Characters after the eighth are ignored. Spaces must already be removed.
PasswordBytes passwordBytes(const QString& compactText);

// The message that stops a write of this data (spaces already removed), or an empty
// text when the data may be written: it must be non-empty hexadecimal digits whose
// count is a multiple of 4 (whole 16-bit words).
QString CheckHexData(const QString& compactData);

// Byte k is the value of characters 2k and 2k+1; the text has passed CheckHexData.
QByteArray dataBytes(const QString& checkedData);

// Each byte as two upper-case digits followed by a space, the last one too.
QString bytesAsText(const unsigned char* bytes, std::size_t count);

} // namespace hex_text

#endif
