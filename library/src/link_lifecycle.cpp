// Link lifecycle exports. Built twice: TessuLegacy defines TESSU_LEGACY_CONNECT, the earlier
// revision whose deviceConnect sends no stop frame and does not pause.
#include "Tessu.h"
#include "exchange.h"
#include "link_state.h"
#include "reader_thread.h"
#include "transport.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace tessu;

constexpr int kMinBaud = 4800;
constexpr int kMaxBaud = 230400;
constexpr unsigned kMinPort = 1023;
constexpr unsigned kMaxPort = 65535;
constexpr std::size_t kMinAddressLength = 7;   // "1.2.3.4"
constexpr std::size_t kMaxAddressLength = 15;  // "255.255.255.255"
constexpr int kConnectPauseMs = 100;

void closeLink() {
    if (g_link.connected.load() == 0)
        return;
    std::lock_guard<std::mutex> ioLock(linkIoMutex());
    activeTransport().close();
    g_link.connected.store(0);
}

void clearReplyState() {
    g_link.connected.store(0);
    resetParser();
    g_link.parser.payloadLength = 0;
    std::memset(g_link.frameBuffer, 0, sizeof g_link.frameBuffer);
    std::memset(g_link.replyBuffer, 0, sizeof g_link.replyBuffer);
    std::memset(g_link.reportBuffer, 0, sizeof g_link.reportBuffer);
}

} // namespace

TESSU_API int TESSU_CALL GetLastErrorMessage(void) { return tessu::g_link.lastError.load(); }

TESSU_API int TESSU_CALL deviceInit(const char* address, int comNumber, unsigned int baudOrPort) {
    // A new link replaces the old one: its inventory ends and it is closed first.
    endInventory();
    closeLink();
    g_link.serialMode.store(comNumber);
    if (comNumber == 0 && address == nullptr)
        return fail(TESSU_ERR_NULL_ARGUMENT);
    const std::size_t length = address != nullptr ? strnlen(address, kAddressCapacity) : 0;
    if (comNumber != 0) {
        g_link.comNumber.store(comNumber);
        if (comNumber < 1)
            return fail(TESSU_ERR_COM_NUMBER);
        if (baudOrPort < static_cast<unsigned>(kMinBaud) || baudOrPort > static_cast<unsigned>(kMaxBaud))
            return fail(TESSU_ERR_BAUD_OR_PORT);
    } else {
        if (baudOrPort < kMinPort || baudOrPort > kMaxPort)
            return fail(TESSU_ERR_BAUD_OR_PORT);
        if (length < kMinAddressLength || length > kMaxAddressLength)
            return fail(TESSU_ERR_ADDRESS_LENGTH);
    }
    // Serial mode does not use the address; a long one is cut to what the record holds.
    const std::size_t stored = std::min(length, kAddressCapacity - 1);
    std::memset(g_link.address, 0, sizeof g_link.address);
    if (stored > 0)
        std::memcpy(g_link.address, address, stored);
    g_link.baudOrPort.store(baudOrPort);
    clearReplyState();
    if (comNumber != 0) {
        g_link.serialHandle.store(-1);
        g_link.serialOpen.store(0);
        return 0;
    }
    if (!startSocketLayer())
        return fail(TESSU_ERR_SOCKET_LIBRARY);
    return 0;
}

TESSU_API int TESSU_CALL deviceConnect(void) {
    if (g_link.connected.load() != 0)
        return 0;
    joinStoppedReaderThread();
    if (!activeTransport().open())
        return -1;  // the transport stored its code (-24..-27 serial, -15 TCP)
    g_link.connected.store(1);
#ifndef TESSU_LEGACY_CONNECT
    // A reader may still be streaming reports from an earlier inventory: stop it.
    SendFrame(codec::kStopCode, 0, nullptr);
    pauseMs(kConnectPauseMs);
#endif
    return 0;
}

TESSU_API void TESSU_CALL deviceDisconnect(void) {
    if (g_link.connected.load() == 0)
        return;
    joinStoppedReaderThread();  // after StopInv the stop frames go out before the close
    closeLink();
}

TESSU_API int TESSU_CALL deviceUnInit(void) {
    endInventory();
    closeLink();
    std::memset(g_link.address, 0, sizeof g_link.address);
    g_link.serialMode.store(0);
    resetParser();
    g_link.serialHandle.store(-1);
    g_link.serialOpen.store(0);
    return endSocketLayer();
}
