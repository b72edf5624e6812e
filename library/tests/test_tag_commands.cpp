// ReadTagData, WriteTagData, LockTag and KillTag against a scripted reader.
#include "command_test_support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>

namespace tessu::test {
namespace {

using namespace std::chrono_literals;
using ::testing::Combine;
using ::testing::ElementsAreArray;
using ::testing::Values;
using ::testing::ValuesIn;
using tessu::test::PrintTo;

// Checks ReadTagData, WriteTagData, LockTag and KillTag against a scripted reader. It covers the
// request data each call sends and its order, the argument checks and which one wins when several
// fail, how a read reply is copied into the caller's buffer, and how a status reply is judged. It
// also checks that replies with another code are skipped, that there is a pause after the request,
// and that calls are refused for a silent reader or a running inventory. Each suite scripts
// replies per command code through reader().answer, makes the call, and compares the result,
// GetLastErrorMessage and the requests the reader logged.
constexpr std::uint8_t kRead = 0x26;
constexpr std::uint8_t kWrite = 0x27;
constexpr std::uint8_t kLock = 0x2D;
constexpr std::uint8_t kKill = 0x2E;

// Distinct bytes, so an order or a mix-up of the two passwords shows.
constexpr unsigned char kAccess[4] = {0x12, 0x34, 0x56, 0x78};
constexpr unsigned char kKillPassword[4] = {0xA1, 0xB2, 0xC3, 0xD4};
// Sixty-four bytes with only the first six set. Writes take count times two bytes from the front,
// so three words send AA BB CC DD 01 02 and four words add two zero bytes.
constexpr unsigned char kWords[64] = {0xAA, 0xBB, 0xCC, 0xDD, 0x01, 0x02};

// Thirty-two words whose bytes count up from 0 to 63, so any shifted or dropped byte in a
// whole-bank write shows.
Bytes userBankWords() {
    Bytes words(64);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint8_t>(i);
    return words;
}

// Joins byte lists in order to build an expected request from its fixed bytes, password and words.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Byte-list copies of the two passwords, used to build expected requests.
const Bytes kAccessBytes(kAccess, kAccess + 4);
const Bytes kKillBytes(kKillPassword, kKillPassword + 4);

// ---- What goes on the wire ---------------------------------------------------------------

struct PayloadCase {
    std::string name;
    std::uint8_t code;
    CommandCall call;
    Bytes expectedData;
    Bytes reply; // a successful answer, so the call completes at once
};

// A read sends the bank, start word, word count and access password, and its reply is count times
// two bytes (12 for 6 words). A write adds the words after the password, so 32 words send 0x20
// followed by 64 bytes. LockTag sends its two arguments, then the password. KillTag sends the kill
// password before the access password.
const PayloadCase kPayloadCases[] = {
    {"ReadEpcWords", kRead,
     [] {
         unsigned char data[12];
         return ReadTagData(1, 2, 6, data, kAccess);
     },
     concat({{0x01, 0x02, 0x06}, kAccessBytes}), Bytes(12, 0x11)},
    {"ReadLastReservedWord",
     kRead,
     [] {
         // Word 3 with count 1 is the last word the reserved bank accepts, since reserved reads
         // end at word 4.
         unsigned char data[2];
         return ReadTagData(0, 3, 1, data, kAccess);
     },
     concat({{0x00, 0x03, 0x01}, kAccessBytes}),
     {0x00, 0x00}},
    {"ReadWholeTid", kRead,
     [] {
         unsigned char data[12];
         return ReadTagData(2, 0, 6, data, kAccess);
     },
     concat({{0x02, 0x00, 0x06}, kAccessBytes}), Bytes(12, 0x22)},
    {"WriteUserWordsInMemoryOrder",
     kWrite,
     [] { return WriteTagData(3, 4, 3, kWords, kAccess); },
     concat({{0x03, 0x04, 0x03}, kAccessBytes, {0xAA, 0xBB, 0xCC, 0xDD, 0x01, 0x02}}),
     {0x00}},
    {"WriteWholeUserBank",
     kWrite,
     [] { return WriteTagData(3, 0, 32, userBankWords().data(), kAccess); },
     concat({{0x03, 0x00, 0x20}, kAccessBytes, userBankWords()}),
     {0x00}},
    {"WriteReservedPasswords",
     kWrite,
     [] { return WriteTagData(0, 0, 4, kWords, kAccess); },
     concat({{0x00, 0x00, 0x04}, kAccessBytes, Bytes(kWords, kWords + 8)}),
     {0x00}},
    {"LockUserPermanently",
     kLock,
     [] { return LockTag(3, 4, kAccess); },
     concat({{0x03, 0x04}, kAccessBytes}),
     {0x00}},
    {"UnlockKillPassword",
     kLock,
     [] { return LockTag(0, 0, kAccess); },
     concat({{0x00, 0x00}, kAccessBytes}),
     {0x00}},
    {"KillSendsKillPasswordFirst",
     kKill,
     [] { return KillTag(kKillPassword, kAccess); },
     concat({kKillBytes, kAccessBytes}),
     {0x00}},
};

using TagPayloadTest = CommandCaseTest<PayloadCase>;

TEST_P(TagPayloadTest, SendsOneRequestWithTheArgumentsInOrder) {
    const PayloadCase& c = testCase();
    reader().answer(c.code, {reader().reply(c.code, c.reply)});

    EXPECT_EQ(c.call(), 0) << "error " << GetLastErrorMessage();

    const std::vector<RequestFrame> sent = reader().requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, c.code);
    EXPECT_THAT(sent[0].data, ElementsAreArray(c.expectedData));
}

INSTANTIATE_TEST_SUITE_P(Tag, TagPayloadTest,
                         Combine(ValuesIn(kBothLinks), ValuesIn(kPayloadCases)), LinkParamName());

// ---- Argument checks: their codes, their order, and that nothing is sent --------------------

struct ArgumentCase {
    std::string name;
    CommandCall call;
    int expectedError;
};

// Data buffer for the calls whose other arguments are refused first.
unsigned char g_buffer[128];

// The codes show the check order: null data before null password, password before bank (bank 9
// with no password gives the password code), and bank before range. Read ranges end at word 4 of
// reserved, 8 of EPC, 6 of TID and 32 of user. Start 255 plus 2 is refused although it would wrap
// to 1 in a byte. Writes refuse bank 2 outright. LockTag checks the password, then its first
// argument (4 gives the lock-action code), then its second (5 gives the bank code).
const ArgumentCase kArgumentCases[] = {
    {"ReadNullDataBeforeNullPassword", [] { return ReadTagData(1, 0, 1, nullptr, nullptr); },
     TESSU_ERR_NULL_ARGUMENT},
    {"ReadNullPassword", [] { return ReadTagData(1, 0, 1, g_buffer, nullptr); },
     TESSU_ERR_PASSWORD},
    {"ReadPasswordBeforeBank", [] { return ReadTagData(9, 0, 1, g_buffer, nullptr); },
     TESSU_ERR_PASSWORD},
    {"ReadBank4", [] { return ReadTagData(4, 0, 1, g_buffer, kAccess); }, TESSU_ERR_BANK},
    {"ReadBankBeforeRange", [] { return ReadTagData(200, 200, 200, g_buffer, kAccess); },
     TESSU_ERR_BANK},
    {"ReadReservedPastWord4", [] { return ReadTagData(0, 3, 2, g_buffer, kAccess); },
     TESSU_ERR_RANGE},
    {"ReadEpcPastWord8", [] { return ReadTagData(1, 0, 9, g_buffer, kAccess); }, TESSU_ERR_RANGE},
    {"ReadTidPastWord6", [] { return ReadTagData(2, 0, 7, g_buffer, kAccess); }, TESSU_ERR_RANGE},
    {"ReadUserPastWord32", [] { return ReadTagData(3, 31, 2, g_buffer, kAccess); },
     TESSU_ERR_RANGE},
    {"ReadSumThatWouldWrapAByte", [] { return ReadTagData(3, 255, 2, g_buffer, kAccess); },
     TESSU_ERR_RANGE},
    {"WriteNullData", [] { return WriteTagData(1, 0, 1, nullptr, nullptr); },
     TESSU_ERR_NULL_ARGUMENT},
    {"WriteNullPassword", [] { return WriteTagData(1, 0, 1, kWords, nullptr); },
     TESSU_ERR_PASSWORD},
    {"WriteTidRefused", [] { return WriteTagData(2, 0, 1, kWords, kAccess); }, TESSU_ERR_BANK},
    {"WriteBank4", [] { return WriteTagData(4, 0, 1, kWords, kAccess); }, TESSU_ERR_BANK},
    {"WriteReservedPastWord4", [] { return WriteTagData(0, 3, 2, kWords, kAccess); },
     TESSU_ERR_RANGE},
    {"WriteEpcPastWord8", [] { return WriteTagData(1, 8, 1, kWords, kAccess); }, TESSU_ERR_RANGE},
    {"WriteUserPastWord32", [] { return WriteTagData(3, 0, 33, kWords, kAccess); },
     TESSU_ERR_RANGE},
    {"LockNullPasswordBeforeAction", [] { return LockTag(9, 9, nullptr); }, TESSU_ERR_PASSWORD},
    {"LockActionBeforeArea", [] { return LockTag(4, 7, kAccess); }, TESSU_ERR_LOCK_ACTION},
    {"LockArea5", [] { return LockTag(3, 5, kAccess); }, TESSU_ERR_BANK},
    {"KillNullKillPassword", [] { return KillTag(nullptr, kAccess); }, TESSU_ERR_PASSWORD},
    {"KillNullAccessPassword", [] { return KillTag(kKillPassword, nullptr); }, TESSU_ERR_PASSWORD},
};

class TagArgumentTest : public ConnectedReaderTest,
                        public ::testing::WithParamInterface<ArgumentCase> {
  protected:
    void SetUp() override { connectOver(LinkKind::Tcp); }
};

TEST_P(TagArgumentTest, RefusesWithItsCodeAndSendsNothing) {
    EXPECT_EQ(GetParam().call(), -1);
    EXPECT_EQ(GetLastErrorMessage(), GetParam().expectedError);
    EXPECT_TRUE(reader().requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Tag, TagArgumentTest, ValuesIn(kArgumentCases), CaseName());

// The link is checked before any argument.
class TagNotConnectedTest : public ::testing::TestWithParam<ArgumentCase> {};

// Every case carries an argument that is refused when connected, yet only the not-connected code
// comes back.
TEST_P(TagNotConnectedTest, RefusesWithNotConnected) {
    EXPECT_EQ(GetParam().call(), -1);
    EXPECT_EQ(GetLastErrorMessage(), GetParam().expectedError);
}

INSTANTIATE_TEST_SUITE_P(
    Tag, TagNotConnectedTest,
    Values(ArgumentCase{"ReadWithNullData", [] { return ReadTagData(1, 0, 1, nullptr, kAccess); },
                        TESSU_ERR_NOT_CONNECTED},
           ArgumentCase{"WriteToTid", [] { return WriteTagData(2, 0, 1, kWords, kAccess); },
                        TESSU_ERR_NOT_CONNECTED},
           ArgumentCase{"LockWithBadAction", [] { return LockTag(4, 0, kAccess); },
                        TESSU_ERR_NOT_CONNECTED},
           ArgumentCase{"KillWithNullPasswords", [] { return KillTag(nullptr, nullptr); },
                        TESSU_ERR_NOT_CONNECTED}),
    CaseName());

// ---- Reading: where the reply lands and how it is judged ---------------------------------

constexpr unsigned char kUntouched = 0xEE;

struct ReadReplyCase {
    std::string name;
    // Words asked for; the reply must hold at least twice this many bytes.
    std::uint8_t wordCount;
    Bytes reply;
    int expectedError;  // 0: success
    Bytes expectedData; // the leading bytes of the buffer; the rest stays untouched
};

// A reply of the single byte 0x80 is a refusal even for zero words, while 0x80 followed by more
// bytes is tag data. A reply shorter than two bytes per word is refused, a longer one fills only
// the words asked for, and an empty reply gives TESSU_ERR_NO_REPLY. On any failure the buffer
// keeps its fill byte.
const ReadReplyCase kReadReplyCases[] = {
    {"RefusalByteAlone", 1, {0x80}, TESSU_ERR_REFUSED, {}},
    {"RefusalByteAsFirstDataByte", 1, {0x80, 0x00}, 0, {0x80, 0x00}},
    {"WordsAsReceived", 2, {0x30, 0x00, 0xE2, 0x80}, 0, {0x30, 0x00, 0xE2, 0x80}},
    // A short reply would leave the caller with a partly filled buffer taken for tag data.
    {"ShortReplyIsAFailure", 2, {0x30, 0x00, 0xE2}, TESSU_ERR_REFUSED, {}},
    {"LongReplyFillsOnlyTheWordsAskedFor", 1, {0x01, 0x02, 0x03, 0x04, 0x05}, 0, {0x01, 0x02}},
    {"RefusalByteAloneForZeroWords", 0, {0x80}, TESSU_ERR_REFUSED, {}},
    {"ZeroWordsAndAnyReply", 0, {0x00}, 0, {}},
    {"EmptyReplyIsNoReply", 0, {}, TESSU_ERR_NO_REPLY, {}},
};

using ReadReplyTest = CommandCaseTest<ReadReplyCase>;

TEST_P(ReadReplyTest, JudgesTheReplyAndWritesOnlyTheWordsAskedFor) {
    const ReadReplyCase& c = testCase();
    reader().answer(kRead, {reader().reply(kRead, c.reply)});
    // 128 bytes of fill, more than any case writes, so every byte past count times two must stay
    // at 0xEE.
    std::array<unsigned char, 128> data;
    data.fill(kUntouched);

    // Bank 3 from word 0 is in range for every word count here, so only the reply decides the
    // outcome.
    const int result = ReadTagData(3, 0, c.wordCount, data.data(), kAccess);

    if (c.expectedError == 0) {
        EXPECT_EQ(result, 0) << "error " << GetLastErrorMessage();
    } else {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(GetLastErrorMessage(), c.expectedError);
    }
    Bytes expected = c.expectedData;
    expected.resize(data.size(), kUntouched);
    EXPECT_THAT(data, ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(Tag, ReadReplyTest,
                         Combine(ValuesIn(kBothLinks), ValuesIn(kReadReplyCases)), LinkParamName());

// ---- Write, lock and kill: the status byte --------------------------------------------------

struct StatusCase {
    std::string name;
    std::uint8_t code;
    CommandCall call;
    Bytes reply;
    int expectedError; // 0: success
};

// Returns the call instead of running it, so the same command can sit in several status cases and
// in the inventory test.
CommandCall writeTwoWords() {
    return [] { return WriteTagData(1, 2, 2, kWords, kAccess); };
}
CommandCall lockEpc() {
    return [] { return LockTag(2, 2, kAccess); };
}
CommandCall kill() {
    return [] { return KillTag(kKillPassword, kAccess); };
}

// Only a leading 0x80 fails: 0xFF 0x80 and 0x7F succeed, and an empty reply gives
// TESSU_ERR_NO_REPLY.
const StatusCase kStatusCases[] = {
    {"WriteRefused", kWrite, writeTwoWords(), {0x80}, TESSU_ERR_REFUSED},
    {"WriteRefusedWithMoreBytes", kWrite, writeTwoWords(), {0x80, 0x00, 0x00}, TESSU_ERR_REFUSED},
    {"WriteStatusZero", kWrite, writeTwoWords(), {0x00}, 0},
    {"WriteOtherStatus", kWrite, writeTwoWords(), {0xFF, 0x80}, 0},
    {"WriteEmptyReply", kWrite, writeTwoWords(), {}, TESSU_ERR_NO_REPLY},
    // Longer than any status reply: the library's own buffer must hold or bound it.
    {"WriteLongReply", kWrite, writeTwoWords(), Bytes(255, 0x01), 0},
    {"LockRefused", kLock, lockEpc(), {0x80}, TESSU_ERR_REFUSED},
    {"LockRefusedWithMoreBytes", kLock, lockEpc(), {0x80, 0x01}, TESSU_ERR_REFUSED},
    {"LockStatusZero", kLock, lockEpc(), {0x00}, 0},
    {"LockEmptyReply", kLock, lockEpc(), {}, TESSU_ERR_NO_REPLY},
    {"KillRefused", kKill, kill(), {0x80}, TESSU_ERR_REFUSED},
    {"KillRefusedWithMoreBytes", kKill, kill(), {0x80, 0x00, 0x00, 0x00}, TESSU_ERR_REFUSED},
    {"KillOtherStatus", kKill, kill(), {0x7F}, 0},
    {"KillEmptyReply", kKill, kill(), {}, TESSU_ERR_NO_REPLY},
};

using TagStatusTest = CommandCaseTest<StatusCase>;

TEST_P(TagStatusTest, FailsOnlyOnARefusalStatusOrNoReply) {
    const StatusCase& c = testCase();
    reader().answer(c.code, {reader().reply(c.code, c.reply)});

    const int result = c.call();

    if (c.expectedError == 0) {
        EXPECT_EQ(result, 0) << "error " << GetLastErrorMessage();
    } else {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(GetLastErrorMessage(), c.expectedError);
    }
}

INSTANTIATE_TEST_SUITE_P(Tag, TagStatusTest, Combine(ValuesIn(kBothLinks), ValuesIn(kStatusCases)),
                         LinkParamName());

// ---- Replies of other commands -------------------------------------------------------------

class TagOtherReplyTest : public ConnectedReaderTest,
                          public ::testing::WithParamInterface<LinkKind> {
  protected:
    void SetUp() override { connectOver(GetParam()); }
};

TEST_P(TagOtherReplyTest, SkipsAReplyOfAnotherCodeBeforeTheMatchingOne) {
    // The stray frame is a refusal and the matching one a success: taking the first would fail.
    reader().answer(kLock, {reader().reply(kKill, {0x80}), reader().reply(kLock, {0x00})});
    EXPECT_EQ(LockTag(1, 3, kAccess), 0) << "error " << GetLastErrorMessage();

    // The same holds for a read: the stray write refusal must be skipped, and the two data bytes
    // of the matching reply must land in the buffer.
    reader().answer(kRead, {reader().reply(kWrite, {0x80}), reader().reply(kRead, {0x12, 0x34})});
    unsigned char data[2] = {};
    EXPECT_EQ(ReadTagData(1, 2, 1, data, kAccess), 0) << "error " << GetLastErrorMessage();
    EXPECT_THAT(data, ElementsAreArray({0x12, 0x34}));
}

TEST_P(TagOtherReplyTest, PausesAtLeast500MsAfterTheRequest) {
    reader().answer(kKill, {reader().reply(kKill, {0x00})});
    int result = -1;
    const auto took = timeCall([] { return KillTag(kKillPassword, kAccess); }, result);
    EXPECT_EQ(result, 0);
    // KillTag must take at least 500 ms even though its reply was scripted before the call.
    EXPECT_GE(took, 500ms);
}

INSTANTIATE_TEST_SUITE_P(Tag, TagOtherReplyTest, ValuesIn(kBothLinks), LinkParamName());

// ---- A silent reader and a running inventory ------------------------------------------------

class TagLinkStateTest : public ConnectedReaderTest {};

// With no reply scripted on serial, KillTag gives TESSU_ERR_NO_REPLY after a single request.
// SetNeighJudgeTime reports TESSU_ERR_REFUSED in the same situation.
TEST_F(TagLinkStateTest, SilentReaderGivesNoReply) {
    connectOver(LinkKind::Serial);
    EXPECT_EQ(KillTag(kKillPassword, kAccess), -1);
    EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_NO_REPLY);
    EXPECT_EQ(reader().requestCount(kKill), 1u);
}

// Report callback that drops every report, giving BeginMultiInv a function to call.
void TESSU_CALL ignoreReports(unsigned char, void*, int) {}

TEST_F(TagLinkStateTest, EveryCommandRefusesWhileAnInventoryRuns) {
    connectOver(LinkKind::Tcp);
    ASSERT_EQ(BeginMultiInv(ignoreReports), 0);
    // Waiting for one request with code 0x2A makes the commands below run only after BeginMultiInv
    // has reached the reader.
    ASSERT_TRUE(reader().waitForRequests(0x2A, 1));

    // Pairs each command code with its call so the loop can check that no request of that code was
    // sent.
    const std::pair<std::uint8_t, CommandCall> commands[] = {
        {kRead, [] { return ReadTagData(1, 2, 1, g_buffer, kAccess); }},
        {kWrite, writeTwoWords()},
        {kLock, lockEpc()},
        {kKill, kill()},
    };
    for (const auto& [code, call] : commands) {
        // The cast makes the trace show the code as a number, since a std::uint8_t would stream as
        // a character.
        SCOPED_TRACE(static_cast<int>(code));
        EXPECT_EQ(call(), -1);
        EXPECT_EQ(GetLastErrorMessage(), TESSU_ERR_INVENTORY_RUNNING);
        EXPECT_EQ(reader().requestCount(code), 0u);
    }
    // StopInv must succeed after the refused calls, ending the inventory they ran under.
    EXPECT_EQ(StopInv(), 0);
}

} // namespace
} // namespace tessu::test
