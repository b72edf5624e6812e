/*
 * Asks the reader for its version: one request with code 0x31 whose reply must be exactly 16
 * bytes, written into the caller's buffer.
 */
#include "Tessu.h"
#include "exchange.h"
#include "link_state.h"

namespace {
constexpr std::uint8_t kVersionCode = 0x31;
constexpr std::size_t kVersionLength = 16;
} // namespace

TESSU_API int TESSU_CALL GetDevVersion(char* buffer) {
    using namespace tessu;
    if (!requireConnected())
        return -1;
    if (buffer == nullptr)
        return fail(TESSU_ERR_NULL_ARGUMENT);
    return requestExactReply(kVersionCode, reinterpret_cast<std::uint8_t*>(buffer), kVersionLength);
}
