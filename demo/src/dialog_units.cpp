#include "dialog_units.h"

#include <QFontMetrics>
#include <QString>

namespace {

// Rounded like the platform's MulDiv, which dialog templates were laid out with.
int scaled(int units, int base, int divisor) {
    return (units * base + divisor / 2) / divisor;
}

} // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average over both alphabets, as dialog managers measure a font's width.
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    m_baseX = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    m_baseY = metrics.height();
}

int DialogUnits::toPixelsX(int units) const {
    return scaled(units, m_baseX, 4);
}

int DialogUnits::toPixelsY(int units) const {
    return scaled(units, m_baseY, 8);
}

QRect DialogUnits::rect(int x, int y, int width, int height) const {
    return {toPixelsX(x), toPixelsY(y), toPixelsX(width), toPixelsY(height)};
}

QSize DialogUnits::size(int width, int height) const {
    return {toPixelsX(width), toPixelsY(height)};
}
