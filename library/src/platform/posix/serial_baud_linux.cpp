// Kept apart: <asm/termbits.h> (termios2) cannot share a translation unit with <termios.h>.
#include "serial_baud_linux.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace tessu::posix {

namespace {
// A UART receiver tolerates a few percent of rate error; more means the rate was refused.
constexpr unsigned kTolerancePercent = 2;

bool closeEnough(unsigned actual, unsigned wanted) {
    const unsigned difference = actual > wanted ? actual - wanted : wanted - actual;
    return difference * 100 <= wanted * kTolerancePercent;
}
} // namespace

bool setArbitraryBaud(int fd, unsigned baud) {
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0)
        return false;
    settings.c_cflag &= ~CBAUD;
    settings.c_cflag |= BOTHER;
    settings.c_cflag &= ~(CBAUD << IBSHIFT);
    settings.c_cflag |= BOTHER << IBSHIFT;
    settings.c_ospeed = baud;
    settings.c_ispeed = baud;
    if (ioctl(fd, TCSETS2, &settings) != 0)
        return false;
    termios2 applied{};
    return ioctl(fd, TCGETS2, &applied) == 0 && closeEnough(applied.c_ospeed, baud) &&
           closeEnough(applied.c_ispeed, baud);
}

} // namespace tessu::posix
