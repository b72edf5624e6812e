/*
 * Holds the single link record and small helpers over it: the connection check, the parser reset,
 * and the choice of transport by serialMode.
 */
#include "link_state.h"

#include "transport.h"

namespace tessu {

LinkState g_link;

bool requireConnected() {
    if (g_link.connected.load() != 0)
        return true;
    setLastError(TESSU_ERR_NOT_CONNECTED);
    return false;
}

void resetParser() {
    // payloadLength is kept; only the search for a frame start restarts.
    g_link.parser.state = 0;
    g_link.parser.payloadCount = 0;
}

const Transport& activeTransport() {
    return g_link.serialMode.load() != 0 ? serialTransport() : tcpTransport();
}

bool transportOpen(const Transport& transport) {
    if (transport.isOpen())
        return true;
    if (transport.notOpenError != 0)
        setLastError(transport.notOpenError);
    return false;
}

} // namespace tessu
