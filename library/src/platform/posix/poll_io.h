// Bounded waits on a file descriptor, shared by the serial port and the TCP link.
#ifndef TESSU_POLL_IO_H
#define TESSU_POLL_IO_H

#include <chrono>
#include <poll.h>

namespace tessu::posix {

using Deadline = std::chrono::steady_clock::time_point;

Deadline deadlineAfter(int milliseconds);
int millisecondsLeft(Deadline deadline);

// Waits until fd is ready for events (POLLIN or POLLOUT) or timeoutMs pass. Returns 1 when
// ready, 0 on time-out, -1 on error or hang-up without data. Retries after signals.
int waitReady(int fd, short events, int timeoutMs);

} // namespace tessu::posix

#endif
