// Reading a number from the start of a text, as the operator's fields are read.
#ifndef TESSU_DEMO_TEXT_NUMBER_H
#define TESSU_DEMO_TEXT_NUMBER_H

#include <QString>

// The decimal number at the start of text, like C's atoi: leading white space and one sign
// are skipped, reading stops at the first non-digit ("5.5" gives 5), no digits give 0.
// Values beyond the int range are clamped instead of overflowing.
int leadingInt(const QString& text);

#endif
