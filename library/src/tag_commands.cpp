// Reading, writing, locking and killing tags: one request/reply exchange each.
#include "Tessu.h"
#include "exchange.h"
#include "link_state.h"
#include "memory_banks.h"

#include <cstring>

namespace tessu {
namespace {

constexpr std::uint8_t kReadCode = 0x26;
constexpr std::uint8_t kWriteCode = 0x27;
constexpr std::uint8_t kLockCode = 0x2D;
constexpr std::uint8_t kKillCode = 0x2E;

constexpr std::uint8_t kLastLockAction = 3; // 0 unlock .. 3 permanently locked
constexpr std::uint8_t kLastLockArea = 4;   // 0 kill password .. 4 User

// bank, start address, word count, access password; WriteTagData's words follow.
constexpr std::size_t kAddressedHeaderSize = 3 + kPasswordSize;
constexpr std::size_t kMaxWriteSize = kAddressedHeaderSize + 2 * kBankWords[kBankUser];

// The tag commands pause even when the send failed, and a missing reply is -20.
Request tagRequest(std::uint8_t code, const std::uint8_t* data, std::size_t length) {
    Request request;
    request.code = code;
    request.data = data;
    request.length = length;
    request.pauseBeforeSendCheck = true;
    request.noReplyError = TESSU_ERR_NO_REPLY;
    return request;
}

// The checks ReadTagData and WriteTagData share, in their order; 0 when the arguments pass.
int addressedArgumentsError(std::uint8_t bank, std::uint8_t start, std::uint8_t count,
                            const void* data, const std::uint8_t* password, bool writing) {
    if (data == nullptr)
        return TESSU_ERR_NULL_ARGUMENT;
    if (password == nullptr)
        return TESSU_ERR_PASSWORD;
    if (bank >= kBankCount || (writing && bank == kBankTid))
        return TESSU_ERR_BANK;
    if (!fitsInBank(bank, start, count))
        return TESSU_ERR_RANGE;
    return 0;
}

std::size_t putAddressedHeader(std::uint8_t* out, std::uint8_t bank, std::uint8_t start,
                               std::uint8_t count, const std::uint8_t* password) {
    out[0] = bank;
    out[1] = start;
    out[2] = count;
    std::memcpy(out + 3, password, kPasswordSize);
    return kAddressedHeaderSize;
}

} // namespace
} // namespace tessu

using namespace tessu;

extern "C" {

TESSU_API int TESSU_CALL ReadTagData(unsigned char bank, unsigned char startAddress,
                                     unsigned char wordCount, unsigned char* data,
                                     const unsigned char* accessPassword) {
    if (!requireConnected())
        return -1;
    if (int error =
            addressedArgumentsError(bank, startAddress, wordCount, data, accessPassword, false))
        return fail(error);

    std::uint8_t payload[kAddressedHeaderSize];
    putAddressedHeader(payload, bank, startAddress, wordCount, accessPassword);

    // The reply goes to a buffer of our own first: the caller's holds only the words asked for,
    // and a short reply must not leave a partly filled buffer that looks like the tag's data.
    std::uint8_t reply[codec::kMaxData];
    int replyLength = 0;
    Request request = tagRequest(kReadCode, payload, sizeof payload);
    request.testStatus = false; // 0x80 is a refusal only as the whole reply; else it is data
    request.reply = reply;
    request.replyCapacity = sizeof reply;
    request.replyLength = &replyLength;
    if (runRequest(request) != 0)
        return -1;

    const int wanted = 2 * wordCount;
    const bool refused = replyLength == 1 && reply[0] == kStatusRefused;
    if (refused || replyLength < wanted)
        return fail(TESSU_ERR_REFUSED);
    std::memcpy(data, reply, static_cast<std::size_t>(wanted));
    return 0;
}

TESSU_API int TESSU_CALL WriteTagData(unsigned char bank, unsigned char startAddress,
                                      unsigned char wordCount, const unsigned char* data,
                                      const unsigned char* accessPassword) {
    if (!requireConnected())
        return -1;
    if (int error =
            addressedArgumentsError(bank, startAddress, wordCount, data, accessPassword, true))
        return fail(error);

    std::uint8_t payload[kMaxWriteSize];
    const std::size_t header =
        putAddressedHeader(payload, bank, startAddress, wordCount, accessPassword);
    const std::size_t words = 2 * std::size_t{wordCount};
    std::memcpy(payload + header, data, words);
    return runRequest(tagRequest(kWriteCode, payload, header + words));
}

TESSU_API int TESSU_CALL LockTag(unsigned char action, unsigned char area,
                                 const unsigned char* accessPassword) {
    if (!requireConnected())
        return -1;
    if (accessPassword == nullptr)
        return fail(TESSU_ERR_PASSWORD);
    if (action > kLastLockAction)
        return fail(TESSU_ERR_LOCK_ACTION);
    if (area > kLastLockArea)
        return fail(TESSU_ERR_BANK);

    std::uint8_t payload[2 + kPasswordSize] = {action, area};
    std::memcpy(payload + 2, accessPassword, kPasswordSize);
    return runRequest(tagRequest(kLockCode, payload, sizeof payload));
}

TESSU_API int TESSU_CALL KillTag(const unsigned char* killPassword,
                                 const unsigned char* accessPassword) {
    if (!requireConnected())
        return -1;
    if (killPassword == nullptr || accessPassword == nullptr)
        return fail(TESSU_ERR_PASSWORD);

    std::uint8_t payload[2 * kPasswordSize];
    std::memcpy(payload, killPassword, kPasswordSize);
    std::memcpy(payload + kPasswordSize, accessPassword, kPasswordSize);
    return runRequest(tagRequest(kKillCode, payload, sizeof payload));
}

} // extern "C"
