// The library against simulated modules on loopback: the real one from the simulator and a
// scripted peer for answers a well-behaved module never gives.
#include "NetDevManage.h"
#include "fake_module_peer.h"
#include "tessu_sim/module_responder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace {

using netdev::ModuleSettings;
using netdev::protocol::AckStatus;
using netdev::protocol::Datagram;
using netdev::protocol::MessageType;
using netdev::testing::FakeModulePeer;
using netdev::testing::moduleAt;
using netdev::testing::SeenMessage;
using tessu::sim::ModuleResponder;
using Clock = std::chrono::steady_clock;

// Maps a null C string to a visible marker, so a null result can be compared with std::string and
// shows up in the failure message.
std::string text(const char* value) {
    return value ? value : "<null>";
}

// Points the next NDM_StartSearchDev at a loopback port through environment variables. The last
// setenv argument overwrites earlier values, so each test can retarget the search.
void searchOn(std::uint16_t port) {
    ::setenv("NETDEV_SEARCH_ADDR", "127.0.0.1", 1);
    ::setenv("NETDEV_SEARCH_PORT", std::to_string(port).c_str(), 1);
}

// Each test begins with a running responder and a completed search that found exactly that one
// module. Index 0 is that module and every other index is outside the results.
class NetdevLibrary : public ::testing::Test {
  protected:
    // A module whose settings differ from the defaults in every field.
    ModuleResponder responder{moduleAt("127.0.0.1", 0x51)};

    void SetUp() override {
        const std::uint16_t port = responder.start();
        ASSERT_NE(port, 0);
        searchOn(port);
        ASSERT_EQ(NDM_StartSearchDev(), 1);
    }
};

// Ports come back in network byte order, hence htons on the expected values. Every other value is
// what moduleAt gave the responder.
TEST_F(NetdevLibrary, SearchReportsTheModuleAsItIs) {
    EXPECT_EQ(text(NDM_GetIP(0)), "127.0.0.1");
    EXPECT_EQ(text(NDM_GetDevID(0)), "02:00:00:00:00:51");
    EXPECT_EQ(text(NDM_GetDevName(0)), "module");
    EXPECT_EQ(text(NDM_GetNetMask(0)), "255.0.0.0");
    EXPECT_EQ(text(NDM_GetGateWay(0)), "127.0.0.254");
    EXPECT_EQ(text(NDM_GetDestName(0)), "127.0.0.9");
    EXPECT_EQ(NDM_GetPort(0), htons(20058));
    EXPECT_EQ(NDM_GetDestPort(0), htons(4196));
    EXPECT_EQ(NDM_GetWorkMode(0), 1);
    EXPECT_EQ(NDM_GetIPMode(0), 1);
    EXPECT_EQ(NDM_GetBaudrateIndex(0), 9);
    EXPECT_EQ(NDM_GetParity(0), 2);
    EXPECT_EQ(NDM_GetDataBits(0), 1);
    EXPECT_EQ(NDM_GetStatus(0), 0);
}

// The setters only stage values for index 0. Nothing reaches the module until NDM_SetParam, after
// which the responder must hold each staged value.
TEST_F(NetdevLibrary, SetParamSendsEveryStagedValueAndTheModuleHoldsThem) {
    EXPECT_EQ(NDM_SetWorkMode(0, 2), 0);
    EXPECT_EQ(NDM_SetIPMode(0, 0), 0);
    EXPECT_EQ(NDM_SetIP(0, "127.0.0.1"), 0);
    EXPECT_EQ(NDM_SetNetMask(0, "255.255.255.0"), 0);
    // 70000 does not fit in 16 bits. Masking gives 70000 - 65536 = 4464, the port the module is
    // expected to hold afterwards.
    EXPECT_EQ(NDM_SetPort(0, htons(70000 & 0xFFFF)), 0);
    EXPECT_EQ(NDM_SetGateWay(0, "192.168.1.3"), 0);
    EXPECT_EQ(NDM_SetDestName(0, "192.168.1.4"), 0);
    EXPECT_EQ(NDM_SetDestPort(0, htons(4197)), 0);
    EXPECT_EQ(NDM_SetBaudrateIndex(0, 12), 0);
    EXPECT_EQ(NDM_SetParity(0, 4), 0);
    EXPECT_EQ(NDM_SetDataBits(0, 3), 0);
    EXPECT_EQ(NDM_SetFlowControl(0, 2), 0);
    EXPECT_EQ(NDM_SetDevName(0, "renamed"), 0);
    // Taken before the write, so pointer identity can be checked after it.
    const char* ipBefore = NDM_GetIP(0);

    ASSERT_EQ(NDM_SetParam(0), 0);

    const ModuleSettings held = responder.settings();
    // The C interface has no setter for the device ID. It must travel unchanged, since the
    // responder only takes writes carrying its own ID.
    EXPECT_EQ(held.deviceId, moduleAt("127.0.0.1", 0x51).deviceId);
    EXPECT_EQ(held.workMode, 2);
    EXPECT_EQ(held.ipMode, 0);
    EXPECT_EQ(held.ip.view(), "127.0.0.1");
    EXPECT_EQ(held.netMask.view(), "255.255.255.0");
    EXPECT_EQ(held.port, 4464);
    EXPECT_EQ(held.gateway.view(), "192.168.1.3");
    EXPECT_EQ(held.destName.view(), "192.168.1.4");
    EXPECT_EQ(held.destPort, 4197);
    EXPECT_EQ(held.baudrateIndex, 12);
    EXPECT_EQ(held.parity, 4);
    EXPECT_EQ(held.dataBits, 3);
    EXPECT_EQ(held.flowControl, 2);
    EXPECT_EQ(held.deviceName.view(), "renamed");
    // The library now reports what the module holds, through the pointers it gave out.
    EXPECT_EQ(NDM_GetIP(0), ipBefore);
    EXPECT_EQ(text(NDM_GetNetMask(0)), "255.255.255.0");
    EXPECT_EQ(NDM_GetPort(0), htons(4464));
}

// Only the port is staged, so every other field written must be the value the search reported. The
// module ends up equal to moduleAt with just the port changed.
TEST_F(NetdevLibrary, StagedValuesStartFromWhatTheModuleReported) {
    ASSERT_EQ(NDM_SetPort(0, htons(5000)), 0);
    ASSERT_EQ(NDM_SetParam(0), 0);

    ModuleSettings expected = moduleAt("127.0.0.1", 0x51);
    expected.port = 5000;
    EXPECT_EQ(responder.settings(), expected);
}

TEST_F(NetdevLibrary, ModuleRefusalIsAFailureAndChangesNothing) {
    ASSERT_EQ(NDM_SetWorkMode(0, 3), 0); // no such work mode
    // The responder refuses, and the library turns the refusal into -1 while still reporting the
    // work mode from the search.
    EXPECT_EQ(NDM_SetParam(0), -1);
    EXPECT_EQ(responder.settings(), moduleAt("127.0.0.1", 0x51));
    EXPECT_EQ(responder.appliedWrites(), 0u);
    EXPECT_EQ(NDM_GetWorkMode(0), 1);
}

// 1, 2 and 255 all lie outside a one-module result, up to the top of the unsigned char range.
// Getters give null or 0, setters and SetParam give -1, and no write reaches the responder.
TEST_F(NetdevLibrary, IndexOutsideTheResultsGivesNothingAndChangesNothing) {
    for (unsigned char index : {1, 2, 255}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(NDM_GetIP(index), nullptr);
        EXPECT_EQ(NDM_GetDevID(index), nullptr);
        EXPECT_EQ(NDM_GetDevName(index), nullptr);
        EXPECT_EQ(NDM_GetNetMask(index), nullptr);
        EXPECT_EQ(NDM_GetGateWay(index), nullptr);
        EXPECT_EQ(NDM_GetDestName(index), nullptr);
        EXPECT_EQ(NDM_GetPort(index), 0);
        EXPECT_EQ(NDM_GetDestPort(index), 0);
        EXPECT_EQ(NDM_GetWorkMode(index), 0);
        EXPECT_EQ(NDM_GetBaudrateIndex(index), 0);
        EXPECT_EQ(NDM_SetWorkMode(index, 0), -1);
        EXPECT_EQ(NDM_SetIP(index, "127.0.0.1"), -1);
        EXPECT_EQ(NDM_SetPort(index, htons(1)), -1);
        EXPECT_EQ(NDM_SetParam(index), -1);
    }
    EXPECT_EQ(responder.appliedWrites(), 0u);
    EXPECT_EQ(NDM_GetWorkMode(0), 1); // module 0 is untouched too
}

// IP text is taken at 15 characters but refused at 16. The device name is taken at 31 characters
// but refused at 32, and a newline in text is refused. Null is refused as well.
TEST_F(NetdevLibrary, TextSettersTakeOnlyWhatFitsTheirField) {
    EXPECT_EQ(NDM_SetIP(0, "255.255.255.255"), 0);
    EXPECT_EQ(NDM_SetIP(0, "255.255.255.2550"), -1);
    EXPECT_EQ(NDM_SetIP(0, nullptr), -1);
    EXPECT_EQ(NDM_SetDevName(0, std::string(31, 'n').c_str()), 0);
    EXPECT_EQ(NDM_SetDevName(0, std::string(32, 'n').c_str()), -1);
    EXPECT_EQ(NDM_SetDestName(0, "line\nbreak"), -1);
}

// With the responder stopped, the new search finds nothing. The old result must not survive it, so
// index 0 is gone and SetParam has nothing to write to.
TEST_F(NetdevLibrary, ANewSearchReplacesTheResults) {
    responder.stop();
    EXPECT_EQ(NDM_StartSearchDev(), 0);
    EXPECT_EQ(NDM_GetIP(0), nullptr);
    EXPECT_EQ(NDM_SetParam(0), -1);
}

// The search succeeded before the stop, so SetParam sends to a silent module. It must give up
// within 1.5 s.
TEST_F(NetdevLibrary, SetParamToAVanishedModuleFailsWithinItsWait) {
    responder.stop();
    const auto started = Clock::now();
    EXPECT_EQ(NDM_SetParam(0), -1);
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(1500));
}

// The peer never answers, so the search returns 0 within 1.5 s. The peer then checks that a Search
// really reached the port that was configured.
TEST(NetdevSearch, NobodyAnsweringFindsNothingWithinTheWindow) {
    FakeModulePeer silent;
    searchOn(silent.port());
    const auto started = Clock::now();
    EXPECT_EQ(NDM_StartSearchDev(), 0);
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(1500));
    EXPECT_TRUE(silent.await(MessageType::Search)) << "the search went elsewhere";
}

// Each row makes one of the two search settings unusable while the other stays valid.
struct BadTarget {
    const char* name;
    const char* address; // nullptr: the module's own
    const char* port;    // nullptr: the module's own
};
void PrintTo(const BadTarget& row, std::ostream* out) {
    *out << row.name;
}

class NetdevSearchTarget : public ::testing::TestWithParam<BadTarget> {};

// A module is listening where the defaults would point, so falling back would find it.
TEST_P(NetdevSearchTarget, UnusableTargetFindsNothing) {
    // The module's own port is what a null port field leaves in place. A library that fell back to
    // usable values would therefore find this responder and return 1.
    ModuleResponder responder(moduleAt("127.0.0.1", 1));
    const std::uint16_t port = responder.start();
    ASSERT_NE(port, 0);
    ::setenv("NETDEV_SEARCH_ADDR", GetParam().address ? GetParam().address : "127.0.0.1", 1);
    ::setenv("NETDEV_SEARCH_PORT", GetParam().port ? GetParam().port : std::to_string(port).c_str(),
             1);
    EXPECT_EQ(NDM_StartSearchDev(), 0);
}

// A host name and an out-of-range octet are the address cases. Zero, 65536, trailing letters and
// an empty string are the port cases.
INSTANTIATE_TEST_SUITE_P(, NetdevSearchTarget,
                         ::testing::Values(BadTarget{"HostName", "localhost", nullptr},
                                           BadTarget{"AddressOutOfRange", "256.0.0.1", nullptr},
                                           BadTarget{"PortZero", nullptr, "0"},
                                           BadTarget{"PortTooLarge", nullptr, "65536"},
                                           BadTarget{"PortWithLetters", nullptr, "48899x"},
                                           BadTarget{"PortEmpty", nullptr, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs a scripted answer to the library's next search on a thread of its own.
class ScriptedSearch {
  public:
    using Script = std::function<void(FakeModulePeer&, const SeenMessage& search)>;

    // The thread starts inside the initializer list and uses peer_. peer_ is declared before
    // thread_, so it is built first. The thread only waits for a Search, and the library can only
    // send one after searchOn below has run.
    explicit ScriptedSearch(Script script)
        : thread_([this, script] {
              if (auto search = peer_.await(MessageType::Search))
                  script(peer_, *search);
          }) {
        searchOn(peer_.port());
    }
    // If no search arrives, await gives up after its five-second default, so that step cannot hold
    // the join indefinitely.
    ~ScriptedSearch() { thread_.join(); }

  private:
    FakeModulePeer peer_;
    std::thread thread_;
};

const ModuleSettings kGood = moduleAt("127.0.0.3", 0x33);
const ModuleSettings kBad = moduleAt("127.0.0.1", 0x66);

struct BadAnswer {
    const char* name;
    const char* source;
    std::function<Datagram(std::uint32_t requestId)> make;
};
void PrintTo(const BadAnswer& row, std::ostream* out) {
    *out << row.name;
}

class NetdevSearchIgnores : public ::testing::TestWithParam<BadAnswer> {};

// The bad answer comes first; only the good one that follows may count.
TEST_P(NetdevSearchIgnores, AnswerThatMustNotCount) {
    // Both answers go from fresh sockets to the library's search socket. Only the good one has the
    // matching request ID, source address and valid bytes, so exactly one module should be found.
    ScriptedSearch script([bad = GetParam()](FakeModulePeer&, const SeenMessage& search) {
        FakeModulePeer::sendFrom(bad.source, search.from, bad.make(search.message.requestId));
        FakeModulePeer::sendFrom(
            "127.0.0.3", search.from,
            netdev::protocol::encodeSearchReply(search.message.requestId, 0, kGood));
    });
    ASSERT_EQ(NDM_StartSearchDev(), 1);
    EXPECT_EQ(text(NDM_GetDevID(0)), "02:00:00:00:00:33");
    EXPECT_EQ(text(NDM_GetIP(0)), "127.0.0.3");
}

// Takes the datagram by value, overwrites one byte and returns the copy. offset must be within the
// datagram, since operator[] does no bounds check.
Datagram withByte(Datagram datagram, std::size_t offset, std::uint8_t value) {
    datagram[offset] = value;
    return datagram;
}

INSTANTIATE_TEST_SUITE_P(
    , NetdevSearchIgnores,
    ::testing::Values(
        BadAnswer{
            "StaleRequestId", "127.0.0.1",
            [](std::uint32_t id) { return netdev::protocol::encodeSearchReply(id + 1, 0, kBad); }},
        // Reports 127.0.0.1 as its own address but answers from 127.0.0.2.
        BadAnswer{
            "ForeignSource", "127.0.0.2",
            [](std::uint32_t id) { return netdev::protocol::encodeSearchReply(id, 0, kBad); }},
        BadAnswer{"WrongType", "127.0.0.1",
                  [](std::uint32_t id) { return netdev::protocol::encodeSetParam(id, kBad); }},
        BadAnswer{"Malformed", "127.0.0.1",
                  [](std::uint32_t) { return Datagram{'N', 'D', 'M', 'P', 1, 2, 0xFF}; }},
        BadAnswer{"UnterminatedText", "127.0.0.1",
                  [](std::uint32_t id) {
                      // Fills the last 32 bytes with 'x', so the text field at the end of the
                      // reply has no terminator.
                      Datagram d = netdev::protocol::encodeSearchReply(id, 0, kBad);
                      std::fill(d.end() - 32, d.end(), 'x');
                      return d;
                  }},
        BadAnswer{"Oversize", "127.0.0.1",
                  [](std::uint32_t id) {
                      Datagram d = netdev::protocol::encodeSearchReply(id, 0, kBad);
                      // Zero padding keeps a valid reply as a prefix, so the library must judge
                      // the datagram by its full 8192-byte size.
                      d.resize(8192, 0);
                      return d;
                  }},
        BadAnswer{"WrongVersion", "127.0.0.1",
                  [](std::uint32_t id) {
                      // Byte 4 is the version byte, the same byte the codec tests change for
                      // WrongVersion.
                      return withByte(netdev::protocol::encodeSearchReply(id, 0, kBad), 4, 9);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// The fourth answer reuses device ID 2 from another address. Keeping the first and ordering by
// arrival gives three modules: .4, .2, .3.
TEST(NetdevSearch, KeepsOneModulePerDeviceIdInArrivalOrder) {
    ScriptedSearch script([](FakeModulePeer&, const SeenMessage& search) {
        const struct {
            const char* address;
            std::uint8_t idByte;
        } answers[] = {{"127.0.0.4", 4},
                       {"127.0.0.2", 2},
                       {"127.0.0.3", 3},
                       {"127.0.0.5", 2}}; // the last one repeats the second's device ID
        for (const auto& answer : answers)
            FakeModulePeer::sendFrom(
                answer.address, search.from,
                netdev::protocol::encodeSearchReply(search.message.requestId, 0,
                                                    moduleAt(answer.address, answer.idByte)));
    });
    ASSERT_EQ(NDM_StartSearchDev(), 3);
    EXPECT_EQ(text(NDM_GetIP(0)), "127.0.0.4");
    EXPECT_EQ(text(NDM_GetIP(1)), "127.0.0.2");
    EXPECT_EQ(text(NDM_GetIP(2)), "127.0.0.3");
    EXPECT_EQ(NDM_GetIP(3), nullptr);
}

struct BadAck {
    const char* name;
    // Answers the library's settings write, or does not.
    std::function<void(FakeModulePeer&, const SeenMessage& write)> answer;
};
void PrintTo(const BadAck& row, std::ostream* out) {
    *out << row.name;
}

class NetdevSetParamRejects : public ::testing::TestWithParam<BadAck> {};

// The search is answered normally from the peer's own socket. The peer then waits for the write
// and answers it in one of the ways the library must not count as success.
TEST_P(NetdevSetParamRejects, AcknowledgementThatMustNotCount) {
    const ModuleSettings module = moduleAt("127.0.0.1", 0x44);
    ScriptedSearch script(
        [module, bad = GetParam()](FakeModulePeer& peer, const SeenMessage& search) {
            peer.reply(search.from,
                       netdev::protocol::encodeSearchReply(search.message.requestId, 0, module));
            if (auto write = peer.await(MessageType::SetParam))
                bad.answer(peer, *write);
        });
    ASSERT_EQ(NDM_StartSearchDev(), 1);
    const auto started = Clock::now();
    EXPECT_EQ(NDM_SetParam(0), -1);
    // Every case, including no answer at all, must end within 1.5 s. The reported work mode keeps
    // the value from the search.
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(1500));
    EXPECT_EQ(NDM_GetWorkMode(0), module.workMode);
}

INSTANTIATE_TEST_SUITE_P(
    , NetdevSetParamRejects,
    ::testing::Values(
        BadAck{"NoAnswer", [](FakeModulePeer&, const SeenMessage&) {}},
        BadAck{"Refused",
               [](FakeModulePeer& peer, const SeenMessage& write) {
                   peer.reply(write.from, netdev::protocol::encodeSetAck(write.message.requestId,
                                                                         write.message.deviceId,
                                                                         AckStatus::Refused));
               }},
        BadAck{"StaleRequestId",
               [](FakeModulePeer& peer, const SeenMessage& write) {
                   // Flipping the lowest bit gives a request ID that differs from the real one
                   // while every other field stays valid.
                   peer.reply(write.from, netdev::protocol::encodeSetAck(
                                              write.message.requestId ^ 1, write.message.deviceId,
                                              AckStatus::Applied));
               }},
        BadAck{"OtherDevice",
               [](FakeModulePeer& peer, const SeenMessage& write) {
                   peer.reply(write.from, netdev::protocol::encodeSetAck(write.message.requestId,
                                                                         {1, 2, 3, 4, 5, 6},
                                                                         AckStatus::Applied));
               }},
        // Same address, but not the port the module answered the search from.
        BadAck{"OtherPort",
               [](FakeModulePeer&, const SeenMessage& write) {
                   FakeModulePeer::sendFrom("127.0.0.1", write.from,
                                            netdev::protocol::encodeSetAck(write.message.requestId,
                                                                           write.message.deviceId,
                                                                           AckStatus::Applied));
               }},
        BadAck{"Malformed",
               [](FakeModulePeer& peer, const SeenMessage& write) {
                   Datagram ack = netdev::protocol::encodeSetAck(
                       write.message.requestId, write.message.deviceId, AckStatus::Applied);
                   // One trailing byte makes the ack longer than its fixed size, so it must not
                   // decode.
                   ack.push_back(0);
                   peer.reply(write.from, ack);
               }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
