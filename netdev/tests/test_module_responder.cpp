// The simulated module on its own: what it answers, takes and refuses.
#include "fake_module_peer.h"
#include "tessu_sim/module_responder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using netdev::ModuleSettings;
using netdev::protocol::AckStatus;
using netdev::protocol::Datagram;
using netdev::protocol::MessageType;
using netdev::testing::FakeModulePeer;
using netdev::testing::moduleAt;
using tessu::sim::ModuleResponder;
using namespace std::chrono_literals;

// Starts a ModuleResponder on loopback for each test and drives it through a FakeModulePeer
// playing the library. The responder begins with initial, so tests can compare its settings
// against that value.
class SimulatedModule : public ::testing::Test {
  protected:
    const ModuleSettings initial = moduleAt("127.0.0.1", 0x21);
    ModuleResponder responder{initial};
    FakeModulePeer library; // plays the library's side
    sockaddr_in module{};

    void SetUp() override {
        const std::uint16_t port = responder.start();
        ASSERT_NE(port, 0);
        module = netdev::ipv4Address(htonl(INADDR_LOOPBACK), port);
    }

    // Sends a SetParam with request ID 77 and waits 500 ms for a SetAck. nullopt means nothing
    // answered, which tells a write for another device apart from a refusal. The ID check ties the
    // ack to this write.
    std::optional<std::uint8_t> write(const ModuleSettings& settings) {
        library.reply(module, netdev::protocol::encodeSetParam(77, settings));
        const auto ack = library.await(MessageType::SetAck, 500ms);
        if (!ack)
            return std::nullopt;
        EXPECT_EQ(ack->message.requestId, 77u);
        return ack->message.status;
    }
};

TEST_F(SimulatedModule, AnswersASearchWithItsSettingsAndTheRequestId) {
    library.reply(module, netdev::protocol::encodeSearch(0x1234));
    const auto reply = library.await(MessageType::SearchReply);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->message.requestId, 0x1234u);
    EXPECT_EQ(reply->message.settings, initial);
    EXPECT_TRUE(netdev::sameEndpoint(reply->from, module));
}

TEST_F(SimulatedModule, KeepsAnsweringAfterMalformedAndOversizeDatagrams) {
    Datagram search = netdev::protocol::encodeSearch(1);
    // Empty, three-byte, one-byte-short and 65000-byte datagrams go first. await returns the first
    // SearchReply it sees, so any answer to the junk would arrive before the one for ID 2 and fail
    // the check below.
    for (Datagram junk : {Datagram{}, Datagram(3, 0xFF), Datagram(search.begin(), search.end() - 1),
                          Datagram(65000, 'N')})
        library.reply(module, junk);
    library.reply(module, netdev::protocol::encodeSearch(2));
    const auto reply = library.await(MessageType::SearchReply);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->message.requestId, 2u) << "answered something it should have ignored";
}

TEST_F(SimulatedModule, TakesAWriteForItselfAndAcknowledgesIt) {
    ModuleSettings wanted = initial;
    wanted.port = 4196;
    wanted.ip.assign("192.168.1.200");
    // Changing the module's own IP to an address off loopback is still acknowledged as Applied,
    // and the applied count rises to exactly one.
    EXPECT_EQ(write(wanted), static_cast<std::uint8_t>(AckStatus::Applied));
    EXPECT_EQ(responder.settings(), wanted);
    EXPECT_EQ(responder.appliedWrites(), 1u);
}

TEST_F(SimulatedModule, IgnoresAWriteForAnotherModule) {
    ModuleSettings other = moduleAt("127.0.0.1", 0x22);
    // The device ID ends in 0x22 instead of 0x21, so the responder stays silent rather than
    // refusing, and no ack arrives within the wait.
    EXPECT_EQ(write(other), std::nullopt);
    EXPECT_EQ(responder.settings(), initial);
}

struct Unacceptable {
    const char* name;
    std::function<void(ModuleSettings&)> spoil;
};
// Lets gtest print a row by its name in failure messages.
void PrintTo(const Unacceptable& row, std::ostream* out) {
    *out << row.name;
}

class SimulatedModuleRefuses : public SimulatedModule,
                               public ::testing::WithParamInterface<Unacceptable> {};

// Each row breaks exactly one field on top of a valid port change. The write must be refused
// whole, leaving settings equal to initial and the applied count at zero.
TEST_P(SimulatedModuleRefuses, SettingsItCannotTake) {
    ModuleSettings wanted = initial;
    wanted.port = 1; // a good change that must not be applied alongside the bad one
    GetParam().spoil(wanted);
    EXPECT_EQ(write(wanted), static_cast<std::uint8_t>(AckStatus::Refused));
    EXPECT_EQ(responder.settings(), initial);
    EXPECT_EQ(responder.appliedWrites(), 0u);
}

// The empty first argument leaves the instance names without a prefix, and the last lambda names
// each instance after its row, so a failure shows which field was spoiled.
INSTANTIATE_TEST_SUITE_P(
    , SimulatedModuleRefuses,
    ::testing::Values(
        Unacceptable{"WorkMode", [](ModuleSettings& s) { s.workMode = 3; }},
        Unacceptable{"IpMode", [](ModuleSettings& s) { s.ipMode = 2; }},
        Unacceptable{"BaudRate", [](ModuleSettings& s) { s.baudrateIndex = 13; }},
        Unacceptable{"Parity", [](ModuleSettings& s) { s.parity = 5; }},
        Unacceptable{"DataBits", [](ModuleSettings& s) { s.dataBits = 4; }},
        Unacceptable{"FlowControl", [](ModuleSettings& s) { s.flowControl = 3; }},
        Unacceptable{"IpText", [](ModuleSettings& s) { s.ip.assign("1.2.3"); }},
        Unacceptable{"EmptyMask", [](ModuleSettings& s) { s.netMask.assign(""); }},
        Unacceptable{"GatewayText", [](ModuleSettings& s) { s.gateway.assign("256.0.0.1"); }},
        Unacceptable{"DestinationText", [](ModuleSettings& s) { s.destName.assign("host"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedModuleLifecycle, StopsPromptlyAndCanStartAgain) {
    ModuleResponder responder(ModuleResponder::simulatorModule(4001));
    ASSERT_NE(responder.start(), 0);
    responder.stop();
    const std::uint16_t port = responder.start();
    ASSERT_NE(port, 0);
    FakeModulePeer library;
    library.reply(netdev::ipv4Address(htonl(INADDR_LOOPBACK), port),
                  netdev::protocol::encodeSearch(5));
    const auto reply = library.await(MessageType::SearchReply);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->message.settings.port, 4001);
    EXPECT_EQ(reply->message.settings.ip.view(), "127.0.0.1");
}

} // namespace
