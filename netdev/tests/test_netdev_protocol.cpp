// The datagram codec on byte strings alone.
#include "fake_module_peer.h"
#include "netdev_protocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace netdev::protocol {
namespace {

using netdev::testing::moduleAt;

// Round-trips each of the four message types and checks the fields each one carries. Status 3 in
// the SearchReply comes back as 3.
TEST(NetdevProtocol, EveryMessageSurvivesEncodeAndDecode) {
    const ModuleSettings settings = moduleAt("10.1.2.3", 7);

    const auto search = decode(encodeSearch(0xCAFEF00D));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->type, MessageType::Search);
    EXPECT_EQ(search->requestId, 0xCAFEF00Du);

    const auto reply = decode(encodeSearchReply(42, 3, settings));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, MessageType::SearchReply);
    EXPECT_EQ(reply->requestId, 42u);
    EXPECT_EQ(reply->status, 3);
    EXPECT_EQ(reply->deviceId, settings.deviceId);
    EXPECT_EQ(reply->settings, settings);

    const auto set = decode(encodeSetParam(43, settings));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->type, MessageType::SetParam);
    EXPECT_EQ(set->settings, settings);

    const auto ack = decode(encodeSetAck(44, settings.deviceId, AckStatus::Refused));
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->type, MessageType::SetAck);
    EXPECT_EQ(ack->deviceId, settings.deviceId);
    EXPECT_EQ(ack->status, static_cast<std::uint8_t>(AckStatus::Refused));
}

// The byte layout is what other implementations of the protocol rely on.
TEST(NetdevProtocol, IntegersTravelInNetworkOrderAtFixedOffsets) {
    // Expected bytes: four magic bytes, version 1, type 4 for SetAck, the request ID high byte
    // first, the six device ID bytes, then the status byte, 0 for Applied.
    const Datagram ack =
        encodeSetAck(0x01020304, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}, AckStatus::Applied);
    const Datagram expected{'N',  'D',  'M',  'P',  1,    4,    0x01, 0x02, 0x03,
                            0x04, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0};
    EXPECT_EQ(ack, expected);

    ModuleSettings settings = moduleAt("1.2.3.4", 1);
    settings.port = 0x1234;
    settings.destPort = 0xABCD;
    const Datagram set = encodeSetParam(9, settings);
    ASSERT_EQ(set.size(), kSetParamSize);
    // In SetParam the ports sit six bytes past the header, high byte first. The IP text with its
    // terminator follows them directly.
    const std::size_t ports = kHeaderSize + 6;
    EXPECT_EQ(set[ports], 0x12);
    EXPECT_EQ(set[ports + 1], 0x34);
    EXPECT_EQ(set[ports + 2], 0xAB);
    EXPECT_EQ(set[ports + 3], 0xCD);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&set[ports + 4])), "1.2.3.4");
}

// Rebuilds a datagram from a decoded message with the matching encoder. The final return covers
// type values that no case matches.
Datagram reencode(const Message& message) {
    switch (message.type) {
    case MessageType::Search:
        return encodeSearch(message.requestId);
    case MessageType::SearchReply:
        return encodeSearchReply(message.requestId, message.status, message.settings);
    case MessageType::SetParam:
        return encodeSetParam(message.requestId, message.settings);
    case MessageType::SetAck:
        return encodeSetAck(message.requestId, message.deviceId,
                            static_cast<AckStatus>(message.status));
    }
    return {};
}

// Whatever decode accepts must be exactly what the encoder would have written: nothing in a
// datagram is silently dropped or repaired.
TEST(NetdevProtocol, MutatedDatagramsAreRejectedOrDecodeExactly) {
    const ModuleSettings settings = moduleAt("127.0.0.1", 1);
    const Datagram seeds[] = {encodeSearch(1), encodeSearchReply(2, 0, settings),
                              encodeSetParam(3, settings),
                              encodeSetAck(4, settings.deviceId, AckStatus::Applied)};
    // A fixed seed makes every run repeat the same mutations, so a reported round number always
    // points to the same datagram.
    std::mt19937 random(20240611);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        Datagram datagram = seeds[round % 4];
        // One to four edits per round: overwrite a random byte, resize to any length from 0 to
        // kReceiveBufferSize + 1 with a random fill byte, or append a random byte.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int edit = 0; edit < edits; ++edit) {
            switch (random() % 3) {
            case 0:
                datagram[random() % datagram.size()] = static_cast<std::uint8_t>(random());
                break;
            case 1:
                datagram.resize(random() % (kReceiveBufferSize + 2),
                                static_cast<std::uint8_t>(random()));
                break;
            default:
                datagram.push_back(static_cast<std::uint8_t>(random()));
            }
            // After a resize to 0, the next overwrite would take a modulo by zero. Putting one
            // byte back avoids that.
            if (datagram.empty())
                datagram.push_back(0);
        }
        if (const auto message = decode(datagram)) {
            ++accepted;
            // Anything decode accepts must re-encode byte for byte, so a single mismatch stops the
            // run at that round.
            ASSERT_EQ(reencode(*message), datagram) << "round " << round;
        }
    }
    EXPECT_GT(accepted, 0); // the mutations also reach datagrams that are still valid
}

struct Damage {
    const char* name;
    std::function<void(Datagram&)> apply;
};
void PrintTo(const Damage& row, std::ostream* out) {
    *out << row.name;
}

class NetdevProtocolRejects : public ::testing::TestWithParam<Damage> {};

// Starts from a valid SearchReply and applies one kind of damage. decode must reject every row.
TEST_P(NetdevProtocolRejects, DamagedDatagram) {
    Datagram datagram = encodeSearchReply(5, 0, moduleAt("127.0.0.1", 1));
    GetParam().apply(datagram);
    EXPECT_FALSE(decode(datagram));
}

// A SearchReply has a status byte after the header that SetParam lacks. Its IP text therefore
// starts one byte later than in the layout test above, at header + 1 + 10. The rows below treat it
// as a 16-byte field ending at kIpField + 15.
constexpr std::size_t kIpField = kHeaderSize + 1 + 10; // after status, positions and ports

// Type 4 is SetAck, as the layout test shows, and its fixed size differs from a SearchReply's.
// TypeOfAnotherSize is therefore a known type on a datagram of the wrong length.
INSTANTIATE_TEST_SUITE_P(
    , NetdevProtocolRejects,
    ::testing::Values(Damage{"Empty", [](Datagram& d) { d.clear(); }},
                      Damage{"HeaderOnlyPart", [](Datagram& d) { d.resize(kHeaderSize - 1); }},
                      Damage{"WrongMagic", [](Datagram& d) { d[0] = 'X'; }},
                      Damage{"WrongVersion", [](Datagram& d) { d[4] = 2; }},
                      Damage{"UnknownType", [](Datagram& d) { d[5] = 9; }},
                      Damage{"TypeOfAnotherSize", [](Datagram& d) { d[5] = 4; }},
                      Damage{"OneByteShort", [](Datagram& d) { d.pop_back(); }},
                      Damage{"OneByteLong", [](Datagram& d) { d.push_back(0); }},
                      Damage{"Oversize", [](Datagram& d) { d.resize(4096, 'A'); }},
                      Damage{"TextWithoutTerminator",
                             [](Datagram& d) { std::fill_n(d.begin() + kIpField, 16, '1'); }},
                      Damage{"JunkAfterTerminator", [](Datagram& d) { d[kIpField + 15] = 'x'; }},
                      Damage{"ControlCharacterInText", [](Datagram& d) { d[kIpField] = '\n'; }},
                      Damage{"HighByteInText", [](Datagram& d) { d[kIpField] = 0xC3; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NetdevProtocol, AckWithUnknownStatusIsRejected) {
    // The status is the ack's last byte. 0 is Applied per the layout test, and 2 must not decode
    // as a status.
    Datagram ack = encodeSetAck(1, {}, AckStatus::Applied);
    ack.back() = 2;
    EXPECT_FALSE(decode(ack));
}

// A refused assign leaves the previous text in place. A later, shorter assign must show only its
// own characters.
TEST(NetdevProtocol, BoundedTextRefusesWhatDoesNotFitAndKeepsItsValue) {
    AddressText text;
    ASSERT_TRUE(text.assign("255.255.255.255"));
    EXPECT_FALSE(text.assign("255.255.255.2550"));
    EXPECT_FALSE(text.assign("bad\ttext"));
    EXPECT_EQ(text.view(), "255.255.255.255");
    ASSERT_TRUE(text.assign("1.2.3.4"));
    EXPECT_EQ(text.view(), "1.2.3.4"); // the longer old text leaves nothing behind
}

} // namespace
} // namespace netdev::protocol
