// The reader's answers to request/reply commands. A refused or malformed request is answered
// with the single status byte 0x80; an accepted setting with the status byte 0.
#include <algorithm>

#include "command_codes.h"
#include "reader_model.h"
#include "tag_memory.h"

namespace tessu::sim {

namespace {

// Shared one-byte replies: an accepted setting or tag command answers [0x00], a refusal [0x80].
const Bytes kOk{command::kStatusOk};
const Bytes kRefused{command::kStatusRefused};

// Reads four bytes. Every caller reaches it only after its length test has succeeded, through &&
// or || short-circuiting.
Password passwordAt(const std::uint8_t* data) {
    Password password{};
    std::copy_n(data, password.size(), password.begin());
    return password;
}

// Request data lengths of the tag commands.
constexpr std::size_t kTagAccessHeader = 7; // bank, start, count, access password
// 7 is bank, start and count (3 bytes) plus the 4-byte access password; 6 is action and area plus
// that password; 8 is two passwords.
constexpr std::size_t kLockRequest = 6;     // action, area, access password
constexpr std::size_t kKillRequest = 8;     // kill password, access password

// Largest start + length of the read zone per bank (1 EPC, 2 TID, 3 User).
bool readZoneFits(std::uint8_t bank, std::uint8_t start, std::uint8_t length) {
    // Bank 0 (Reserved) is never a read zone. For example, bank 2 (TID, 6 words) with start 4 and
    // length 2 gives 6 <= 6 and fits, while length 3 is refused.
    return bank >= 1 && bank < kBankCount &&
           static_cast<std::size_t>(start) + length <= kBankWords[bank];
}

// Largest value of each clock field: year, month, day, weekday, hour, minute, second.
constexpr std::array<std::uint8_t, 7> kClockLimits{99, 12, 31, 6, 59, 59, 59};

bool isFlag(std::uint8_t value) {
    return value <= 1;
}

} // namespace

// Version and antenna replies are raw data with no status byte. Each case takes mutex_ on its own.
// The kSetAntennas case decodes and validates the block before calling setAntennas, without
// holding the lock here. nullopt comes only from answerSetting for a code it has no case for.
std::optional<Bytes> ReaderModel::answer(std::uint8_t code, const std::uint8_t* data,
                                         std::size_t length) {
    switch (code) {
    case command::kVersion: {
        Lock lock(mutex_);
        return Bytes(version_.begin(), version_.end());
    }
    case command::kGetAntennas: {
        Lock lock(mutex_);
        const auto wire = antennas_.encode();
        return Bytes(wire.begin(), wire.end());
    }
    case command::kSetAntennas: {
        if (length != AntennaBlock::kWireSize)
            return kRefused;
        const AntennaBlock block = AntennaBlock::decode(data);
        if (!block.valid())
            return kRefused;
        setAntennas(block);
        return kOk;
    }
    case command::kClearTagBuffer: {
        Lock lock(mutex_);
        // The buffer and its index are emptied together under the same lock.
        tagBuffer_.clear();
        tagBufferIndex_.clear();
        return kOk;
    }
    case command::kReadTag:
    case command::kWriteTag:
    case command::kLockTag:
    case command::kKillTag:
        return answerTagCommand(code, data, length);
    default:
        return answerSetting(code, data, length);
    }
}

// mutex_ is held for the whole command so that the addressed Tag pointer stays valid. With no
// addressed tag, every tag command is refused before its data is read.
Bytes ReaderModel::answerTagCommand(std::uint8_t code, const std::uint8_t* data,
                                    std::size_t length) {
    Lock lock(mutex_);
    Tag* tag = addressedLocked();
    if (!tag)
        return kRefused;
    switch (code) {
    case command::kReadTag: {
        Bytes words;
        if (length != kTagAccessHeader ||
            !readWords(*tag, data[0], data[1], data[2], passwordAt(data + 3), words))
            return kRefused;
        return words;
    }
    case command::kWriteTag: {
        // The first test guarantees that data[2] exists. The length must then be the header plus 2
        // bytes per word: a count of 3 needs 13 bytes.
        if (length < kTagAccessHeader || length != kTagAccessHeader + 2u * data[2])
            return kRefused;
        return writeWords(*tag, data[0], data[1], data[2], data + kTagAccessHeader,
                          passwordAt(data + 3))
                   ? kOk
                   : kRefused;
    }
    case command::kLockTag:
        return length == kLockRequest && applyLock(*tag, data[0], data[1], passwordAt(data + 2))
                   ? kOk
                   : kRefused;
    default: // kill
        // answer() routes only four codes here, so default is always kill.
        return length == kKillRequest && killTag(*tag, passwordAt(data), passwordAt(data + 4))
                   ? kOk
                   : kRefused;
    }
}

// Setting commands check only a minimum length, so trailing extra bytes are ignored.
std::optional<Bytes> ReaderModel::answerSetting(std::uint8_t code, const std::uint8_t* data,
                                                std::size_t length) {
    Lock lock(mutex_);
    ReaderSettings& s = settings_;
    switch (code) {
    case command::kSetAlive:
        if (length < 1)
            return kRefused;
        s.aliveSeconds = data[0];
        return kOk;
    case command::kSetDefaultZone:
        if (length < 1 || !isFlag(data[0]))
            return kRefused;
        s.defaultZone = data[0] == 1;
        return kOk;
    case command::kSetNeighbourJudge: // on/off flag, then seconds
        if (length < 2 || !isFlag(data[0]))
            return kRefused;
        // Flag 0 stores 0 whatever data[1] holds: {1, 5} stores 5, {0, 5} stores 0.
        s.neighbourJudgeSeconds = data[0] ? data[1] : 0;
        return kOk;
    case command::kSetReadZone:
        if (length < 3 || !readZoneFits(data[0], data[1], data[2]))
            return kRefused;
        s.readZone = {data[0], data[1], data[2]};
        return kOk;
    case command::kSetReadPassword:
        if (length < 4)
            return kRefused;
        s.readPassword = passwordAt(data);
        return kOk;
    case command::kSetAbMode:
        if (length < 1 || !isFlag(data[0]))
            return kRefused;
        s.abMode = data[0];
        return kOk;
    // {0x00, 0x07} sets device number 7; {0x01, 0x00}, which is 256, is refused.
    case command::kSetDeviceNumber: // a 16-bit big-endian number whose high byte must be 0
        if (length < 2 || data[0] != 0)
            return kRefused;
        s.deviceNumber = data[1];
        return kOk;
    // No length check is made; the reply is the two stored input states.
    case command::kGetInputs: // the two input states, no status byte
        return Bytes(s.digitalInputs.begin(), s.digitalInputs.end());
    case command::kSetOutput:
        if (length < 2 || (data[0] != 1 && data[0] != 2) || !isFlag(data[1]))
            return kRefused;
        // Output number 1 or 2 maps to index 0 or 1.
        s.digitalOutputs[data[0] - 1] = data[1];
        return kOk;
    case command::kSetClock:
        // All seven fields are checked before any is stored, so a refused clock leaves the old one
        // intact. For example, month 13 or weekday 7 is refused.
        if (length < kClockLimits.size())
            return kRefused;
        for (std::size_t i = 0; i < kClockLimits.size(); ++i)
            if (data[i] > kClockLimits[i])
                return kRefused;
        std::copy_n(data, s.clock.size(), s.clock.begin());
        return kOk;
    default:
        return std::nullopt;
    }
}

} // namespace tessu::sim
