// POSIX sockets need no start-up. The start count keeps the results callers see elsewhere:
// ending a socket layer that was never started fails.
#include "transport.h"

#include <atomic>

namespace tessu {

namespace {
std::atomic<int> g_socketLayerStarts{0};
}

bool startSocketLayer() {
    g_socketLayerStarts.fetch_add(1);
    return true;
}

int endSocketLayer() {
    int starts = g_socketLayerStarts.load();
    while (starts > 0)
        if (g_socketLayerStarts.compare_exchange_weak(starts, starts - 1))
            return 0;
    return -1;
}

} // namespace tessu
