// The reader's settings other than the antennas. Each setting is one request and at most one
// reply; the settings differ only in their checks, data and the columns of kSettings.
#include "Tessu.h"
#include "exchange.h"
#include "hex_fields.h"
#include "link_state.h"
#include "memory_banks.h"

#include <cstdio>
#include <initializer_list>
#include <iterator>

namespace tessu {
namespace {

enum class Setting {
    Alive,
    DigitalInputs,
    DigitalOutput,
    DefaultZone,
    ReadZone,
    DeviceNo,
    NeighJudgeTime,
    ABMode,
    ReadPassword,
    Clock
};

struct SettingColumns {
    Setting setting;
    std::uint8_t code;
    int pauseMs;
    int noReplyError;
    bool testStatus; // a first reply byte of 0x80 is a refusal
    bool printsData; // the data bytes go to standard output before the send
};

constexpr int kDefaultZonePauseMs = 300;

constexpr SettingColumns kSettings[] = {
    {Setting::Alive, 0x10, kRequestPauseMs, TESSU_ERR_NO_REPLY, true, false},
    {Setting::DigitalInputs, 0x38, kRequestPauseMs, TESSU_ERR_NO_REPLY, false, false},
    {Setting::DigitalOutput, 0x39, kRequestPauseMs, TESSU_ERR_NO_REPLY, true, false},
    {Setting::DefaultZone, 0x17, kDefaultZonePauseMs, TESSU_ERR_REFUSED, true, false},
    {Setting::ReadZone, 0x1B, kRequestPauseMs, TESSU_ERR_REFUSED, true, false},
    {Setting::DeviceNo, 0x20, kRequestPauseMs, TESSU_ERR_REFUSED, true, false},
    {Setting::NeighJudgeTime, 0x1A, kRequestPauseMs, TESSU_ERR_REFUSED, true, false},
    {Setting::ABMode, 0x1D, kRequestPauseMs, TESSU_ERR_REFUSED, true, false},
    {Setting::ReadPassword, 0x1C, kRequestPauseMs, TESSU_ERR_REFUSED, true, false},
    {Setting::Clock, 0x43, kRequestPauseMs, TESSU_ERR_REFUSED, true, true},
};

constexpr const SettingColumns& columnsOf(Setting setting) {
    return kSettings[static_cast<int>(setting)];
}
static_assert(
    [] {
        for (int i = 0; i < static_cast<int>(std::size(kSettings)); ++i)
            if (static_cast<int>(kSettings[i].setting) != i)
                return false;
        return true;
    }(),
    "kSettings rows follow the order of Setting");

constexpr std::size_t kMaxSettingData = 7; // the clock

// One call: the code of the first failed check (early ones come before the link check),
// or the data to send and where the reply goes.
struct SettingCall {
    int earlyError = 0;
    int checkError = 0;
    std::uint8_t data[kMaxSettingData] = {};
    std::size_t length = 0;
    std::uint8_t* reply = nullptr; // nullptr: only the status byte matters
    std::size_t replyCapacity = 0;
};

void printData(const SettingCall& call) {
    for (std::size_t i = 0; i < call.length; ++i)
        std::printf("%02X ", call.data[i]);
    std::printf("\n");
    std::fflush(stdout);
}

int runSetting(Setting setting, const SettingCall& call) {
    const SettingColumns& columns = columnsOf(setting);
    if (call.earlyError != 0)
        return fail(call.earlyError);
    if (!requireConnected())
        return -1;
    if (call.checkError != 0)
        return fail(call.checkError);
    if (columns.printsData)
        printData(call);

    Request request;
    request.code = columns.code;
    request.data = call.data;
    request.length = call.length;
    request.pauseMs = columns.pauseMs;
    request.noReplyError = columns.noReplyError;
    request.testStatus = columns.testStatus;
    request.reply = call.reply;
    request.replyCapacity = call.replyCapacity;
    return runRequest(request);
}

SettingCall withData(std::initializer_list<std::uint8_t> bytes) {
    SettingCall call;
    for (std::uint8_t b : bytes)
        call.data[call.length++] = b;
    return call;
}

SettingCall failedCheck(int code) {
    SettingCall call;
    call.checkError = code;
    return call;
}

constexpr std::size_t kDigitalInputsCapacity = 4;
constexpr std::size_t kPasswordTextMin = 8;
constexpr std::size_t kClockTextMin = 20;
constexpr std::size_t kClockFields = 7;
// Largest year in the century, month, day, day of the week, hour, minute, second. The hour
// goes up to 59, not 23: the reader has always taken that range.
constexpr std::uint8_t kClockFieldMax[kClockFields] = {99, 12, 31, 6, 59, 59, 59};

// Looks at no more than length characters of the text.
bool shorterThan(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (text[i] == '\0')
            return true;
    return false;
}

SettingCall clockCall(const char* text) {
    if (text == nullptr)
        return failedCheck(TESSU_ERR_NULL_ARGUMENT);
    if (shorterThan(text, kClockTextMin))
        return failedCheck(TESSU_ERR_SERIAL_QUEUES);
    SettingCall call;
    call.length = kClockFields;
    readHexFields(text, '-', call.data, kClockFields);
    for (std::size_t i = 0; i < kClockFields; ++i)
        if (call.data[i] > kClockFieldMax[i])
            return failedCheck(TESSU_ERR_SERIAL_QUEUES);
    return call;
}

SettingCall readPasswordCall(const char* text) {
    if (text == nullptr || shorterThan(text, kPasswordTextMin))
        return failedCheck(TESSU_ERR_PASSWORD);
    SettingCall call;
    call.length = kPasswordSize;
    readHexFields(text, ',', call.data, kPasswordSize);
    return call;
}

SettingCall readZoneCall(std::uint8_t bank, std::uint8_t start, std::uint8_t length) {
    // The Reserved bank holds the passwords and cannot be the read zone.
    if (bank == kBankReserved || bank >= kBankCount)
        return failedCheck(TESSU_ERR_BANK);
    if (!fitsInBank(bank, start, length))
        return failedCheck(TESSU_ERR_RANGE);
    return withData({bank, start, length});
}

SettingCall digitalOutputCall(std::uint8_t output, std::uint8_t level) {
    SettingCall call = withData({output, level});
    if (output != 1 && output != 2)
        call.earlyError = TESSU_ERR_OUTPUT_NUMBER;
    else if (level > 1)
        call.earlyError = TESSU_ERR_OUTPUT_LEVEL;
    return call;
}

} // namespace
} // namespace tessu

using namespace tessu;

extern "C" TESSU_API int TESSU_CALL SetAlive(int seconds) {
    return runSetting(Setting::Alive, withData({static_cast<std::uint8_t>(seconds)}));
}

TESSU_API int TESSU_CALL GetDI(unsigned char* states) {
    SettingCall call;
    if (states == nullptr)
        call.checkError = TESSU_ERR_NULL_ARGUMENT;
    call.reply = states;
    call.replyCapacity = kDigitalInputsCapacity;
    return runSetting(Setting::DigitalInputs, call);
}

TESSU_API int TESSU_CALL SetDO(unsigned char output, unsigned char level) {
    return runSetting(Setting::DigitalOutput, digitalOutputCall(output, level));
}

TESSU_API int TESSU_CALL SetDefaultZone(bool flag) {
    return runSetting(Setting::DefaultZone, withData({flag ? std::uint8_t{1} : std::uint8_t{0}}));
}

TESSU_API int TESSU_CALL SetReadZone(unsigned char bank, unsigned char start,
                                     unsigned char length) {
    return runSetting(Setting::ReadZone, readZoneCall(bank, start, length));
}

TESSU_API int TESSU_CALL SetDeviceNo(unsigned char number) {
    // Printed before anything else, so the line appears even when the link is down.
    std::printf("deviceNo = %d\n", number);
    std::fflush(stdout);
    return runSetting(Setting::DeviceNo, withData({0, number}));
}

TESSU_API int TESSU_CALL SetNeighJudgeTime(unsigned char seconds) {
    const std::uint8_t enabled = seconds != 0 ? 1 : 0;
    return runSetting(Setting::NeighJudgeTime, withData({enabled, seconds}));
}

TESSU_API int TESSU_CALL SetABMode(unsigned char mode) {
    SettingCall call = withData({mode});
    if (mode > 1)
        call.checkError = TESSU_ERR_SERIAL_OPEN; // -24 doubles as the code of a bad mode
    return runSetting(Setting::ABMode, call);
}

TESSU_API int TESSU_CALL SetReadPassword(const char* text) {
    return runSetting(Setting::ReadPassword, readPasswordCall(text));
}

TESSU_API int TESSU_CALL SetClock(const char* text) {
    return runSetting(Setting::Clock, clockCall(text));
}
