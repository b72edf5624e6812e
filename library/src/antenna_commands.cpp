// The four antennas' enable flags, work times and powers, as one 36-byte block.
#include "Tessu.h"
#include "exchange.h"
#include "link_state.h"

namespace {

using namespace tessu;

constexpr std::uint8_t kGetAntennasCode = 0x32;
constexpr std::uint8_t kSetAntennasCode = 0x33;
constexpr int kSetAttempts = 10;
constexpr std::uint8_t kStatusAccepted = 0x00;
constexpr std::uint8_t kStatusNone = 0xFF;  // no status received yet
constexpr std::size_t kStatusCapacity = 32;

} // namespace

TESSU_API int TESSU_CALL SetAnt(const AntennaParams* params) {
    if (!requireConnected())
        return -1;
    if (params == nullptr)
        return fail(TESSU_ERR_NULL_ARGUMENT);
    if (!claimLinkForCommand())
        return -1;
    std::uint8_t status[kStatusCapacity] = {kStatusNone};
    bool anySent = false;
    // The reader may answer "not yet": send again until it accepts, at most ten times.
    for (int attempt = 0; attempt < kSetAttempts && status[0] != kStatusAccepted; ++attempt) {
        const int sent = SendFrame(kSetAntennasCode, sizeof *params,
                                   reinterpret_cast<const std::uint8_t*>(params));
        pauseMs(kRequestPauseMs);
        if (sent > 0) {
            anySent = true;
            WaitReply(kSetAntennasCode, status, sizeof status);
        }
    }
    if (status[0] == kStatusAccepted)
        return 0;
    // Only an accepted block is success: a refusal, silence or "not yet" to the end fails.
    return fail(anySent ? TESSU_ERR_REFUSED : TESSU_ERR_SEND);
}

TESSU_API int TESSU_CALL GetAnt(AntennaParams* params) {
    if (!requireConnected())
        return -1;
    if (params == nullptr)
        return fail(TESSU_ERR_NULL_ARGUMENT);
    return requestExactReply(kGetAntennasCode, reinterpret_cast<std::uint8_t*>(params),
                             sizeof *params);
}
