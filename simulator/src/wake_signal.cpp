#include "wake_signal.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tessu::sim {

WakeSignal::WakeSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
    if (fd_ >= 0)
        close(fd_);
}

void WakeSignal::raise() {
    const std::uint64_t one = 1;
    // Never read back, so the descriptor stays readable for every poller.
    [[maybe_unused]] const auto written = write(fd_, &one, sizeof one);
}

} // namespace tessu::sim
