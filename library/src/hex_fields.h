// Reading settings texts such as "11,22,33,44": short hexadecimal fields between separators.
#ifndef TESSU_HEX_FIELDS_H
#define TESSU_HEX_FIELDS_H

#include <cstddef>
#include <cstdint>

namespace tessu {

inline int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads up to count fields from the terminated text into fields. A field is optional white
// space and then one or two hexadecimal digits; fields are joined by exactly the separator.
// Reading stops at the first character that does not fit, and the fields not read keep their
// values. Returns the number of fields read.
inline std::size_t readHexFields(const char* text, char separator, std::uint8_t* fields,
                                 std::size_t count) {
    const char* p = text;
    for (std::size_t field = 0; field < count; ++field) {
        if (field > 0) {
            if (*p != separator)
                return field;
            ++p;
        }
        while (isWhiteSpace(*p))
            ++p;
        int value = hexDigitValue(*p);
        if (value < 0)
            return field;
        ++p;
        if (int low = hexDigitValue(*p); low >= 0) {
            value = value * 16 + low;
            ++p;
        }
        fields[field] = static_cast<std::uint8_t>(value);
    }
    return count;
}

} // namespace tessu

#endif
