// The reader settings (SetAlive .. SetClock) against a scripted reader.
#include "command_test_support.h"

#include <gmock/gmock.h>

#include <array>

namespace tessu::test {
namespace {

using namespace std::chrono_literals;
using ::testing::Combine;
using ::testing::ElementsAreArray;
using ::testing::ValuesIn;
using tessu::test::PrintTo;

// Checks the reader setting calls against a scripted reader reached over TCP or serial. It covers
// the data each call sends, the exact serial frame, which argument checks refuse a call and how
// they are ordered against the link check, what goes to standard output, how the first reply byte
// is judged, and the pauses and link states around the exchange. Most suites script one reply per
// command code with reader().answer, make the call, and read back what the reader got through
// requests() or received(). Fixtures connect in SetUp through connectOver, while the not-connected
// suite has no such fixture and calls with no link.
constexpr std::uint8_t kAlive = 0x10;
constexpr std::uint8_t kDefaultZone = 0x17;
constexpr std::uint8_t kNeighJudge = 0x1A;
// 0x1B is also the serial frame's start byte, which the frame and exchange tests rely on.
constexpr std::uint8_t kReadZone = 0x1B;
constexpr std::uint8_t kReadPassword = 0x1C;
constexpr std::uint8_t kABMode = 0x1D;
constexpr std::uint8_t kDeviceNo = 0x20;
constexpr std::uint8_t kDigitalInputs = 0x38;
constexpr std::uint8_t kDigitalOutput = 0x39;
constexpr std::uint8_t kClock = 0x43;

// Seven two-digit hex fields joined by dashes, 20 characters long. The single-digit and
// missing-field cases are padded with spaces to the same length, since a 19-character string is
// refused.
constexpr const char* kClockExample = "0E-0C-1F-03-17-3B-3B";

// Four-byte buffer that GetDI fills in the payload and reply cases; GetDI copies at most four
// bytes of its reply, as the inputs test checks with a larger buffer.
unsigned char g_states[4];

// ---- What goes on the wire ---------------------------------------------------------------

struct PayloadCase {
    std::string name;
    // Command code that the request must carry and that the scripted reply answers.
    std::uint8_t code;
    // Makes the library call, which must return 0 once the scripted reply arrives.
    CommandCall call;
    // Data bytes of the request after the code; empty for GetDI.
    Bytes expectedData;
};

// SetAlive keeps only the low byte, so 0x1234 sends 0x34. SetDeviceNo sends two bytes with the
// number last. SetNeighJudgeTime sends 00 00 for zero and 01 03 for three. SetReadPassword reads
// up to four comma-separated hex fields of at most two digits in either case: "12345678" gives 12
// 00 00 00, a non-hex digit ends the parse with the remaining fields zero, and text after field
// 4's two digits is ignored. SetClock sends each dash-separated hex field as one byte, and missing
// fields stay zero.
const PayloadCase kPayloadCases[] = {
    {"AliveSendsTheLowByte", kAlive, [] { return SetAlive(0x1234); }, {0x34}},
    {"DigitalInputsSendNoData", kDigitalInputs, [] { return GetDI(g_states); }, {}},
    {"DigitalOutput2High", kDigitalOutput, [] { return SetDO(2, 1); }, {0x02, 0x01}},
    {"DigitalOutput1Low", kDigitalOutput, [] { return SetDO(1, 0); }, {0x01, 0x00}},
    {"DefaultZoneOn", kDefaultZone, [] { return SetDefaultZone(true); }, {0x01}},
    {"DefaultZoneOff", kDefaultZone, [] { return SetDefaultZone(false); }, {0x00}},
    {"ReadZoneEpc", kReadZone, [] { return SetReadZone(1, 2, 6); }, {0x01, 0x02, 0x06}},
    {"ReadZoneLastUserWord", kReadZone, [] { return SetReadZone(3, 31, 1); }, {0x03, 0x1F, 0x01}},
    {"ReadZoneEmptyAtTidEnd", kReadZone, [] { return SetReadZone(2, 6, 0); }, {0x02, 0x06, 0x00}},
    {"DeviceNo", kDeviceNo, [] { return SetDeviceNo(5); }, {0x00, 0x05}},
    {"NeighJudgeOff", kNeighJudge, [] { return SetNeighJudgeTime(0); }, {0x00, 0x00}},
    {"NeighJudgeThreeSeconds", kNeighJudge, [] { return SetNeighJudgeTime(3); }, {0x01, 0x03}},
    {"ABModeOn", kABMode, [] { return SetABMode(1); }, {0x01}},
    {"ABModeOff", kABMode, [] { return SetABMode(0); }, {0x00}},
    {"ReadPasswordFourFieldsEitherCase",
     kReadPassword,
     [] { return SetReadPassword("11,22,aB,Cd"); },
     {0x11, 0x22, 0xAB, 0xCD}},
    {"ReadPasswordEightDigitsNoCommas",
     kReadPassword,
     [] { return SetReadPassword("12345678"); },
     {0x12, 0x00, 0x00, 0x00}},
    {"ReadPasswordWhiteSpaceAndSingleDigits",
     kReadPassword,
     [] { return SetReadPassword(" 1,\t2,3 ,4"); },
     {0x01, 0x02, 0x03, 0x00}},
    {"ReadPasswordStopsAtANonHexDigit",
     kReadPassword,
     [] { return SetReadPassword("1G,22,33,44"); },
     {0x01, 0x00, 0x00, 0x00}},
    {"ReadPasswordIgnoresTextAfterField4",
     kReadPassword,
     [] { return SetReadPassword("AB,CD,EF,0123456"); },
     {0xAB, 0xCD, 0xEF, 0x01}},
    {"ClockExample",
     kClock,
     [] { return SetClock(kClockExample); },
     {0x0E, 0x0C, 0x1F, 0x03, 0x17, 0x3B, 0x3B}},
    {"ClockHour59",
     kClock,
     [] { return SetClock("0E-0C-1F-03-3B-3B-3B"); },
     {0x0E, 0x0C, 0x1F, 0x03, 0x3B, 0x3B, 0x3B}},
    {"ClockLargestFields",
     kClock,
     [] { return SetClock("63-0C-1F-06-3B-3B-3B"); },
     {0x63, 0x0C, 0x1F, 0x06, 0x3B, 0x3B, 0x3B}},
    {"ClockSingleDigitFields",
     kClock,
     [] { return SetClock("1-2-3-4-5-6-7       "); },
     {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}},
    {"ClockMissingFieldsStayZero",
     kClock,
     [] { return SetClock("0E-0C-1F-03-17      "); },
     {0x0E, 0x0C, 0x1F, 0x03, 0x17, 0x00, 0x00}},
};

using SettingPayloadTest = CommandCaseTest<PayloadCase>;

// Every code is answered with a reply whose first byte is 0x00, a success status. The test then
// demands exactly one request with the case's code and data, so a retry or an extra command fails
// it.
TEST_P(SettingPayloadTest, SendsOneRequestWithItsData) {
    const PayloadCase& c = testCase();
    reader().answer(c.code, {reader().reply(c.code, {0x00, 0x00})});

    EXPECT_EQ(c.call(), 0) << "error " << GetLastErrorMessage();

    const std::vector<RequestFrame> sent = reader().requests();
    // ASSERT stops the test before sent[0] is read when the count is wrong.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, c.code);
    EXPECT_THAT(sent[0].data, ElementsAreArray(c.expectedData));
}

// Combine runs every payload case over both link kinds in kBothLinks, so both links must carry the
// same code and data.
INSTANTIATE_TEST_SUITE_P(Setting, SettingPayloadTest,
                         Combine(ValuesIn(kBothLinks), ValuesIn(kPayloadCases)), LinkParamName());

// Whole serial frames, where the code 0x1B is also the frame's start byte.
struct SerialFrameCase {
    std::string name;
    std::uint8_t code;
    CommandCall call;
    // Every byte the reader received, from the start byte to the last byte after the data.
    Bytes frame;
};

// The data bytes inside each frame are the same as in the payload cases for the same calls, so
// only the framing around them is new here.
const SerialFrameCase kSerialFrameCases[] = {
    {"ReadZone",
     kReadZone,
     [] { return SetReadZone(1, 2, 6); },
     {0x1B, 0x1B, 0x00, 0x00, 0x03, 0x00, 0x01, 0x02, 0x06, 0x05}},
    {"Clock",
     kClock,
     [] { return SetClock(kClockExample); },
     {0x1B, 0x43, 0x00, 0x00, 0x07, 0x00, 0x0E, 0x0C, 0x1F, 0x03, 0x17, 0x3B, 0x3B, 0x09}},
};

class SerialFrameTest : public ConnectedReaderTest,
                        public ::testing::WithParamInterface<SerialFrameCase> {
  protected:
    void SetUp() override { connectOver(LinkKind::Serial); }
};

TEST_P(SerialFrameTest, WritesTheExactFrameAndTakesItsReply) {
    // A success status: the call can succeed only if the reply with this code was parsed.
    reader().answer(GetParam().code, {reader().reply(GetParam().code, {0x00})});
    EXPECT_EQ(GetParam().call(), 0) << "error " << GetLastErrorMessage();
    // The whole received byte stream must equal the frame, so nothing may be written before or
    // after it.
    EXPECT_THAT(reader().received(), ElementsAreArray(GetParam().frame));
}

INSTANTIATE_TEST_SUITE_P(Setting, SerialFrameTest, ValuesIn(kSerialFrameCases), CaseName());

// ---- Checks: their codes, their order around the link check, and that nothing is sent ------

struct CheckCase {
    std::string name;
    CommandCall call;
    // Code that GetLastErrorMessage must report after the call returns -1.
    int expectedError;
};

// The codes show the check order. SetDO tests the output number before the level, so 3, 2 gives
// the number code. SetReadZone tests the bank before the range. The range rule is start plus count
// within the bank: EPC 2+6=8 passes and 3+6=9 fails, TID ends at word 6, and user ends at word 32.
// Start 255 plus 1 would wrap to 0 in a byte and is still refused. Clock fields are read as hex,
// so a month of "12" is 0x12 (18) and fails. "63" (99) is the largest year accepted and "64" (100)
// fails.
const CheckCase kConnectedCheckCases[] = {
    {"DigitalOutputNumber0", [] { return SetDO(0, 0); }, TESSU_ERR_OUTPUT_NUMBER},
    {"DigitalOutputNumberBeforeLevel", [] { return SetDO(3, 2); }, TESSU_ERR_OUTPUT_NUMBER},
    {"DigitalOutputLevel2", [] { return SetDO(1, 2); }, TESSU_ERR_OUTPUT_LEVEL},
    {"DigitalInputsNullBuffer", [] { return GetDI(nullptr); }, TESSU_ERR_NULL_ARGUMENT},
    {"ABMode2", [] { return SetABMode(2); }, TESSU_ERR_SERIAL_OPEN},
    {"ReadZoneReservedBank", [] { return SetReadZone(0, 0, 1); }, TESSU_ERR_BANK},
    {"ReadZoneBank4", [] { return SetReadZone(4, 0, 1); }, TESSU_ERR_BANK},
    {"ReadZoneBankBeforeRange", [] { return SetReadZone(0, 255, 255); }, TESSU_ERR_BANK},
    {"ReadZoneEpcPastWord8", [] { return SetReadZone(1, 3, 6); }, TESSU_ERR_RANGE},
    {"ReadZoneTidPastWord6", [] { return SetReadZone(2, 0, 7); }, TESSU_ERR_RANGE},
    {"ReadZoneUserPastWord32", [] { return SetReadZone(3, 32, 1); }, TESSU_ERR_RANGE},
    {"ReadZoneSumThatWouldWrapAByte", [] { return SetReadZone(3, 255, 1); }, TESSU_ERR_RANGE},
    {"ReadPasswordNull", [] { return SetReadPassword(nullptr); }, TESSU_ERR_PASSWORD},
    {"ReadPassword7Characters", [] { return SetReadPassword("1234567"); }, TESSU_ERR_PASSWORD},
    {"ClockNull", [] { return SetClock(nullptr); }, TESSU_ERR_NULL_ARGUMENT},
    {"Clock19Characters", [] { return SetClock("0E-0C-1F-03-17-3B-3"); }, TESSU_ERR_SERIAL_QUEUES},
    {"ClockDecimalMonthReadsAsHex", [] { return SetClock("14-12-31-03-23-59-59"); },
     TESSU_ERR_SERIAL_QUEUES},
    {"ClockYearAbove99", [] { return SetClock("64-01-01-01-01-01-01"); }, TESSU_ERR_SERIAL_QUEUES},
    {"ClockMonthAbove12", [] { return SetClock("01-0D-01-01-01-01-01"); }, TESSU_ERR_SERIAL_QUEUES},
    {"ClockDayAbove31", [] { return SetClock("01-01-20-01-01-01-01"); }, TESSU_ERR_SERIAL_QUEUES},
    {"ClockWeekdayAbove6", [] { return SetClock("01-01-01-07-01-01-01"); },
     TESSU_ERR_SERIAL_QUEUES},
    {"ClockHourAbove59", [] { return SetClock("01-01-01-01-3C-01-01"); }, TESSU_ERR_SERIAL_QUEUES},
    {"ClockMinuteAbove59", [] { return SetClock("01-01-01-01-01-3C-01"); },
     TESSU_ERR_SERIAL_QUEUES},
    {"ClockSecondAbove59", [] { return SetClock("01-01-01-01-01-01-FF"); },
     TESSU_ERR_SERIAL_QUEUES},
};

class SettingCheckTest : public ConnectedReaderTest,
                         public ::testing::WithParamInterface<CheckCase> {
  protected:
    void SetUp() override { connectOver(LinkKind::Tcp); }
};

TEST_P(SettingCheckTest, RefusesWithItsCodeAndSendsNothing) {
    // -1 is the failure return that every call in this file is held to; the code itself comes from
    // GetLastErrorMessage.
    EXPECT_EQ(GetParam().call(), -1);
    EXPECT_EQ(GetLastErrorMessage(), GetParam().expectedError);
    // An empty request log proves that the check came before anything was written to the link.
    EXPECT_TRUE(reader().requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Setting, SettingCheckTest, ValuesIn(kConnectedCheckCases), CaseName());

// Without a link only SetDO's early checks come before -21.
const CheckCase kNotConnectedCases[] = {
    {"DigitalOutputNumber", [] { return SetDO(3, 0); }, TESSU_ERR_OUTPUT_NUMBER},
    {"DigitalOutputNumberBeforeLevel", [] { return SetDO(3, 5); }, TESSU_ERR_OUTPUT_NUMBER},
    {"DigitalOutputLevel", [] { return SetDO(2, 2); }, TESSU_ERR_OUTPUT_LEVEL},
    {"DigitalOutputValid", [] { return SetDO(1, 1); }, TESSU_ERR_NOT_CONNECTED},
    {"Alive", [] { return SetAlive(10); }, TESSU_ERR_NOT_CONNECTED},
    {"DigitalInputsNullBuffer", [] { return GetDI(nullptr); }, TESSU_ERR_NOT_CONNECTED},
    {"DefaultZone", [] { return SetDefaultZone(true); }, TESSU_ERR_NOT_CONNECTED},
    {"ReadZoneReservedBank", [] { return SetReadZone(0, 0, 1); }, TESSU_ERR_NOT_CONNECTED},
    {"DeviceNo", [] { return SetDeviceNo(1); }, TESSU_ERR_NOT_CONNECTED},
    {"NeighJudge", [] { return SetNeighJudgeTime(1); }, TESSU_ERR_NOT_CONNECTED},
    {"ABMode2", [] { return SetABMode(2); }, TESSU_ERR_NOT_CONNECTED},
    {"ReadPasswordNull", [] { return SetReadPassword(nullptr); }, TESSU_ERR_NOT_CONNECTED},
    {"ClockNull", [] { return SetClock(nullptr); }, TESSU_ERR_NOT_CONNECTED},
    {"ClockTooShort", [] { return SetClock("0E-0C"); }, TESSU_ERR_NOT_CONNECTED},
};

// No connectOver runs here, so the calls have no link. Arguments refused when connected, such as a
// null clock string, bank 0 or a null GetDI buffer, here give TESSU_ERR_NOT_CONNECTED.
class SettingNotConnectedTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(SettingNotConnectedTest, ChecksTheLinkAfterOnlyTheEarlyChecks) {
    EXPECT_EQ(GetParam().call(), -1);
    EXPECT_EQ(GetLastErrorMessage(), GetParam().expectedError);
}

INSTANTIATE_TEST_SUITE_P(Setting, SettingNotConnectedTest, ValuesIn(kNotConnectedCases),
                         CaseName());

// ---- Standard output -----------------------------------------------------------------------

struct OutputCase {
    std::string name;
    // Whether SetUp connects over TCP; false leaves the call without a link.
    bool connected;
    CommandCall call;
    // Exact text the call must write to standard output; empty when it must print nothing.
    std::string expectedOutput;
    int expectedError; // 0: success
};

// SetDeviceNo prints its line even when the call then fails with not connected. SetClock prints
// its seven bytes as uppercase hex, each followed by a space, only when its checks pass and a link
// is there.
const OutputCase kOutputCases[] = {
    {"DeviceNoLineEvenWithoutLink", false, [] { return SetDeviceNo(5); }, "deviceNo = 5\n",
     TESSU_ERR_NOT_CONNECTED},
    {"DeviceNoLine", true, [] { return SetDeviceNo(255); }, "deviceNo = 255\n", 0},
    {"ClockBytes", true, [] { return SetClock(kClockExample); }, "0E 0C 1F 03 17 3B 3B \n", 0},
    {"ClockRefusedPrintsNothing", true, [] { return SetClock("14-12-31-03-23-59-59"); }, "",
     TESSU_ERR_SERIAL_QUEUES},
    {"ClockWithoutLinkPrintsNothing", false, [] { return SetClock(kClockExample); }, "",
     TESSU_ERR_NOT_CONNECTED},
};

class SettingOutputTest : public ConnectedReaderTest,
                          public ::testing::WithParamInterface<OutputCase> {
  protected:
    void SetUp() override {
        if (GetParam().connected)
            connectOver(LinkKind::Tcp);
    }
};

TEST_P(SettingOutputTest, WritesExactlyItsLine) {
    const OutputCase& c = GetParam();
    if (c.connected) {
        // Both codes are scripted in every connected case, so one body serves both the
        // device-number and the clock cases.
        reader().answer(kDeviceNo, {reader().reply(kDeviceNo, {0x00})});
        reader().answer(kClock, {reader().reply(kClock, {0x00})});
    }

    ::testing::internal::CaptureStdout();
    const int result = c.call();
    // Capture ends before the expectations run, so a failing check cannot leave stdout redirected.
    const std::string output = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(output, c.expectedOutput);
    // Any nonzero expected code means the call must return -1.
    EXPECT_EQ(result, c.expectedError == 0 ? 0 : -1);
    if (c.expectedError != 0) {
        EXPECT_EQ(GetLastErrorMessage(), c.expectedError);
    }
}

INSTANTIATE_TEST_SUITE_P(Setting, SettingOutputTest, ValuesIn(kOutputCases), CaseName());

// ---- Replies: the status byte and the code stored when no reply came -----------------------

struct SettingCase {
    std::string name;
    std::uint8_t code;
    CommandCall call;
    // Code stored when the reply carries no data: Alive, DigitalInputs and DigitalOutput report
    // TESSU_ERR_NO_REPLY, and the other settings report TESSU_ERR_REFUSED.
    int noReplyError;
    bool refusalCounts; // GetDI hands its reply over without judging it
};

const SettingCase kSettingCases[] = {
    {"Alive", kAlive, [] { return SetAlive(30); }, TESSU_ERR_NO_REPLY, true},
    {"DigitalInputs", kDigitalInputs, [] { return GetDI(g_states); }, TESSU_ERR_NO_REPLY, false},
    {"DigitalOutput", kDigitalOutput, [] { return SetDO(1, 1); }, TESSU_ERR_NO_REPLY, true},
    {"DefaultZone", kDefaultZone, [] { return SetDefaultZone(true); }, TESSU_ERR_REFUSED, true},
    {"ReadZone", kReadZone, [] { return SetReadZone(1, 2, 6); }, TESSU_ERR_REFUSED, true},
    {"DeviceNo", kDeviceNo, [] { return SetDeviceNo(7); }, TESSU_ERR_REFUSED, true},
    {"NeighJudge", kNeighJudge, [] { return SetNeighJudgeTime(3); }, TESSU_ERR_REFUSED, true},
    {"ABMode", kABMode, [] { return SetABMode(1); }, TESSU_ERR_REFUSED, true},
    {"ReadPassword", kReadPassword, [] { return SetReadPassword("11,22,33,44"); },
     TESSU_ERR_REFUSED, true},
    {"Clock", kClock, [] { return SetClock(kClockExample); }, TESSU_ERR_REFUSED, true},
};

struct ReplyCase {
    std::string name;
    // Data of the scripted reply with the matching code; an empty list scripts a reply with no
    // data bytes.
    Bytes data;
};

// Only the first byte matters. 0x80 first is a refusal even with more bytes after it, while 0xFF
// followed by 0x80 is a success.
const ReplyCase kReplyCases[] = {
    {"Refusal", {0x80}},
    {"RefusalWithMore", {0x80, 0x00, 0x01}},
    {"OtherStatus", {0xFF, 0x80}},
    {"Empty", {}},
};

// Works out the expected code for one setting and one reply. Empty data yields the setting's
// no-reply code, a leading 0x80 yields TESSU_ERR_REFUSED for every setting but GetDI, and anything
// else yields 0. For example, GetDI with {0x80} expects success.
int expectedError(const SettingCase& setting, const ReplyCase& reply) {
    if (reply.data.empty())
        return setting.noReplyError;
    if (reply.data[0] == 0x80 && setting.refusalCounts)
        return TESSU_ERR_REFUSED;
    return 0;
}

class SettingReplyTest
    : public ConnectedReaderTest,
      public ::testing::WithParamInterface<std::tuple<LinkKind, SettingCase, ReplyCase>> {
  protected:
    // Connects over the link kind in the first tuple element; the other two elements pick the
    // setting and the reply.
    void SetUp() override { connectOver(std::get<0>(GetParam())); }
};

TEST_P(SettingReplyTest, JudgesOnlyTheFirstReplyByte) {
    const auto& [kind, setting, reply] = GetParam();
    reader().answer(setting.code, {reader().reply(setting.code, reply.data)});

    const int result = setting.call();

    const int expected = expectedError(setting, reply);
    if (expected == 0) {
        EXPECT_EQ(result, 0) << "error " << GetLastErrorMessage();
    } else {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(GetLastErrorMessage(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Setting, SettingReplyTest,
                         Combine(ValuesIn(kBothLinks), ValuesIn(kSettingCases),
                                 ValuesIn(kReplyCases)),
                         [](const auto& info) {
                             // Names each test link_setting_reply, joining the three names with
                             // underscores.
                             return linkKindName(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name + "_" +
                                    std::get<2>(info.param).name;
                         });

// GetDI hands over the reply's data, at most 4 bytes of it.
struct InputsCase {
    std::string name;
    // Data of the scripted reply, which is copied into the caller's buffer as it stands.
    Bytes reply;
    Bytes expectedStates; // the rest of the buffer stays untouched
};

// Fill byte for the caller's buffer; any byte still equal to it after the call was not written.
constexpr unsigned char kUntouched = 0xEE;

// A leading 0x80 is copied as a state rather than judged as a refusal, and a ten-byte reply writes
// only four bytes.
const InputsCase kInputsCases[] = {
    {"TwoStates", {0x01, 0x00}, {0x01, 0x00}},
    {"RefusalByteIsAState", {0x80, 0x01}, {0x80, 0x01}},
    {"LongReplyFillsFourBytes", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4}},
};

using DigitalInputsTest = CommandCaseTest<InputsCase>;

TEST_P(DigitalInputsTest, CopiesAtMostFourBytes) {
    reader().answer(kDigitalInputs, {reader().reply(kDigitalInputs, testCase().reply)});
    // Sixteen bytes, well past the four GetDI may write, so any write beyond four shows as a
    // changed byte.
    std::array<unsigned char, 16> states;
    states.fill(kUntouched);

    EXPECT_EQ(GetDI(states.data()), 0) << "error " << GetLastErrorMessage();

    Bytes expected = testCase().expectedStates;
    // Pads the expected prefix to the buffer length with the fill byte, so bytes 4 to 15 must stay
    // untouched.
    expected.resize(states.size(), kUntouched);
    EXPECT_THAT(states, ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(Setting, DigitalInputsTest,
                         Combine(ValuesIn(kBothLinks), ValuesIn(kInputsCases)), LinkParamName());

// ---- The exchange around the settings ------------------------------------------------------

class SettingExchangeTest : public ConnectedReaderTest,
                            public ::testing::WithParamInterface<LinkKind> {
  protected:
    void SetUp() override { connectOver(GetParam()); }
};

TEST_P(SettingExchangeTest, SkipsAReplyOfAnotherCodeBeforeTheMatchingOne) {
    // On serial the matching code 0x1B is also the frame start byte, yet it must be read as the
    // code.
    reader().answer(kReadZone,
                    {reader().reply(kReadPassword, {0x80}), reader().reply(kReadZone, {0x00})});
    // The stray reply carries another code and a refusal byte, so success shows it was skipped
    // rather than judged.
    EXPECT_EQ(SetReadZone(1, 2, 6), 0) << "error " << GetLastErrorMessage();
}

INSTANTIATE_TEST_SUITE_P(Setting, SettingExchangeTest, ValuesIn(kBothLinks), LinkParamName());

struct PauseCase {
    std::string name;
    std::uint8_t code;
    CommandCall call;
    // Shortest time the call may take, even though its reply is scripted before the call.
    std::chrono::milliseconds atLeast;
};

// SetAlive waits at least 500 ms and SetDefaultZone at least 300 ms before taking the reply.
const PauseCase kPauseCases[] = {
    {"Alive", kAlive, [] { return SetAlive(1); }, 500ms},
    {"DefaultZone", kDefaultZone, [] { return SetDefaultZone(false); }, 300ms},
};

class SettingPauseTest : public ConnectedReaderTest,
                         public ::testing::WithParamInterface<PauseCase> {
  protected:
    void SetUp() override { connectOver(LinkKind::Tcp); }
};

TEST_P(SettingPauseTest, PausesBeforeTakingAnEarlyReply) {
    reader().answer(GetParam().code, {reader().reply(GetParam().code, {0x00})});
    int result = -1;
    const auto took = timeCall(GetParam().call, result);
    EXPECT_EQ(result, 0);
    // EXPECT_GE lets the call run longer than the pause but never shorter.
    EXPECT_GE(took, GetParam().atLeast);
}

INSTANTIATE_TEST_SUITE_P(Setting, SettingPauseTest, ValuesIn(kPauseCases), CaseName());

class SettingLinkStateTest : public ConnectedReaderTest {};

// No reply is scripted, so the reader stays silent. SetNeighJudgeTime then reports
// TESSU_ERR_REFUSED, its no-reply code from kSettingCases, and the count of one shows the request
// is not repeated.
TEST_F(SettingLinkStateTest, SilentReaderGivesTheNoReplyCode) {
    connectOver(LinkKind::Serial);
    EXPECT_EQ(SetNeighJudgeTime(3), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_REFUSED);
    EXPECT_EQ(reader().requestCount(kNeighJudge), 1u);
}

// Report callback that drops every report, giving BeginMultiInv a function to call.
void TESSU_CALL ignoreReports(unsigned char, void*, int) {}

// While an inventory runs, every setting in kSettingCases must return -1 with
// TESSU_ERR_INVENTORY_RUNNING and send no request of its own code.
TEST_F(SettingLinkStateTest, EverySettingRefusesWhileAnInventoryRuns) {
    connectOver(LinkKind::Tcp);
    ASSERT_EQ(BeginMultiInv(ignoreReports), 0);
    // Waiting for one request with code 0x2A makes the settings below run only after BeginMultiInv
    // has reached the reader.
    ASSERT_TRUE(reader().waitForRequests(0x2A, 1));

    for (const SettingCase& setting : kSettingCases) {
        // SCOPED_TRACE tags any failure with the setting's name, because the loop shares one test.
        SCOPED_TRACE(setting.name);
        EXPECT_EQ(setting.call(), -1);
        EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_INVENTORY_RUNNING);
        EXPECT_EQ(reader().requestCount(setting.code), 0u);
    }
    // StopInv must succeed after the refused calls, ending the inventory they ran under.
    EXPECT_EQ(StopInv(), 0);
}

} // namespace
} // namespace tessu::test
