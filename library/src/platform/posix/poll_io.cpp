/*
 * Deadline helpers and a poll-based wait on one descriptor, used by the transports' timed reads
 * and writes.
 */
#include "poll_io.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>

namespace tessu::posix {

Deadline deadlineAfter(int milliseconds) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

int millisecondsLeft(Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The result is clamped to zero because a passed deadline must make poll return at once, while
    // a negative time-out would make it wait forever.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

int waitReady(int fd, short events, int timeoutMs) {
    const Deadline deadline = deadlineAfter(timeoutMs);
    for (;;) {
        pollfd entry{fd, events, 0};
        const int result = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (result < 0) {
            // The retry recomputes the time left from the fixed deadline, so signals never
            // lengthen the total wait.
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (result == 0)
            return 0;
        if (entry.revents & events)
            return 1;  // readable also covers a closed peer: the read then returns 0
        return -1;     // POLLERR, POLLHUP or POLLNVAL without the awaited event
    }
}

} // namespace tessu::posix
