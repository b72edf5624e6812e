/*
 * Reads the leading decimal integer of a text with a magnitude that saturates, so no digit string
 * can overflow.
 */
#include "text_number.h"

#include <algorithm>
#include <limits>

int leadingInt(const QString& text) {
    qsizetype position = 0;
    while (position < text.size() && text.at(position).isSpace())
        ++position;
    bool negative = false;
    if (position < text.size() && (text.at(position) == u'+' || text.at(position) == u'-')) {
        negative = text.at(position) == u'-';
        ++position;
    }
    // One past the int maximum, so "-2147483648" keeps its full magnitude and ends as the int
    // minimum.
    constexpr long long kLimit = std::numeric_limits<int>::max() + 1LL;
    long long magnitude = 0;
    for (; position < text.size(); ++position) {
        const char16_t character = text.at(position).unicode();
        if (character < u'0' || character > u'9')
            break;
        // Saturating here keeps any run of digits in range. For example, "99999999999" stops
        // growing at kLimit and is clamped to the int maximum below.
        magnitude = std::min(magnitude * 10 + (character - u'0'), kLimit);
    }
    const long long value = negative ? -magnitude : magnitude;
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}
