// Baud rates that have no termios constant, through the Linux arbitrary-rate interface.
#ifndef TESSU_SERIAL_BAUD_LINUX_H
#define TESSU_SERIAL_BAUD_LINUX_H

namespace tessu::posix {

// Sets both directions of fd to baud; returns false when the driver refuses or rounds it
// beyond what a UART tolerates.
bool setArbitraryBaud(int fd, unsigned baud);

} // namespace tessu::posix

#endif
