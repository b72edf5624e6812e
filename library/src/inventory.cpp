// Inventory exports and the reader's tag buffer.
#include "Tessu.h"
#include "exchange.h"
#include "link_state.h"
#include "reader_thread.h"

namespace {

using namespace tessu;

constexpr std::uint8_t kReadBufferCode = 0x3A;
constexpr std::uint8_t kResetBufferCode = 0x3B;
constexpr std::size_t kStatusReplyCapacity = 16;

// Sets the run flag, sends the start request and starts the reader thread.
int startInventory(std::uint8_t code, TagReportCallback callback) {
    g_link.reportCallback.store(callback);
    g_link.inventoryRunning.store(1);
    resetParser();
    if (SendFrame(code, 0, nullptr) <= 0) {
        g_link.inventoryRunning.store(0);  // no thread runs, so nothing may wait for one
        return fail(TESSU_ERR_SEND);
    }
    startReaderThread();
    return 0;
}

// The checks both starts make, in their order; false with the code stored.
bool mayStart(TagReportCallback callback) {
    if (!requireConnected())
        return false;
    if (callback == nullptr) {
        setLastError(TESSU_ERR_NULL_ARGUMENT);
        return false;
    }
    return claimLinkForCommand();
}

} // namespace

TESSU_API int TESSU_CALL BeginOnceInv(TagReportCallback callback) {
    if (!mayStart(callback))
        return -1;
    AntennaParams antennas{};
    if (GetAnt(&antennas) != 0)
        return fail(TESSU_ERR_SERIAL_TIMEOUTS);  // the antennas could not be read
    // A disabled antenna counts as finished from the start.
    for (int k = 0; k < kAntennaCount; ++k)
        g_link.antennaDone[k].store(antennas.enabled[k] == 0 ? 1 : 0);
    return startInventory(TESSU_REPORT_SINGLE, callback);
}

TESSU_API int TESSU_CALL BeginMultiInv(TagReportCallback callback) {
    if (!mayStart(callback))
        return -1;
    return startInventory(TESSU_REPORT_CONTINUOUS, callback);
}

TESSU_API int TESSU_CALL StopInv(void) {
    if (!requireConnected())
        return -1;
    g_link.inventoryRunning.store(0);  // the reader thread sends the stop frames when it sees this
    return 0;
}

TESSU_API void TESSU_CALL ForceStop() {
    if (g_link.inventoryRunning.load() != 0) {
        g_link.inventoryRunning.store(0);  // the reader thread owns the link: let it stop
        return;
    }
    joinStoppedReaderThread();
    SendFrame(codec::kStopCode, 0, nullptr);
}

TESSU_API int TESSU_CALL ResetTagBuffer() {
    if (!requireConnected())
        return -1;
    std::uint8_t status[kStatusReplyCapacity] = {};
    Request request;
    request.code = kResetBufferCode;
    request.noReplyError = TESSU_ERR_NO_REPLY;
    request.reply = status;
    request.replyCapacity = sizeof status;
    return runRequest(request);
}

TESSU_API int TESSU_CALL ReadTagBuffer(TagReportCallback callback) {
    if (callback == nullptr)
        return fail(TESSU_ERR_NULL_ARGUMENT);
    if (!requireConnected())
        return -1;
    if (!claimLinkForCommand())
        return -1;
    g_link.reportCallback.store(callback);
    if (SendFrame(kReadBufferCode, 0, nullptr) <= 0)
        return fail(TESSU_ERR_SEND);
    pauseMs(kRequestPauseMs);
    const int count = ReadRawChunk();
    if (count > 0)
        dispatchReports(g_link.reportBuffer, static_cast<std::size_t>(count));
    return 0;
}
