#include "fake_module_peer.h"

#include <chrono>
#include <stdexcept>

namespace netdev::testing {

namespace {

// Binding with port 0 lets the system choose a free port. A failed bind throws, so the fixture
// that owns the socket fails when it is constructed rather than later.
UdpSocket openOn(const char* address) {
    in_addr local{};
    ::inet_pton(AF_INET, address, &local);
    auto socket = UdpSocket::open(ipv4Address(local.s_addr, 0));
    if (!socket)
        throw std::runtime_error(std::string("cannot bind ") + address);
    return std::move(*socket);
}

} // namespace

FakeModulePeer::FakeModulePeer() : socket_(openOn("127.0.0.1")) {}

sockaddr_in FakeModulePeer::address() const {
    return ipv4Address(htonl(INADDR_LOOPBACK), port());
}

std::optional<SeenMessage> FakeModulePeer::await(protocol::MessageType type,
                                                 std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // One deadline bounds the whole wait, so undecodable datagrams and messages of other types are
    // skipped without extending it. The loop ends when receiveUntil gives nothing.
    while (auto datagram = socket_.receiveUntil(deadline)) {
        auto message = protocol::decode(datagram->bytes());
        if (message && message->type == type)
            return SeenMessage{datagram->from, *message};
    }
    return std::nullopt;
}

void FakeModulePeer::reply(const sockaddr_in& to, std::span<const std::uint8_t> bytes) const {
    socket_.sendTo(to, bytes);
}

void FakeModulePeer::sendFrom(const char* sourceAddress, const sockaddr_in& to,
                              std::span<const std::uint8_t> bytes) {
    openOn(sourceAddress).sendTo(to, bytes);
}

ModuleSettings moduleAt(const char* ip, std::uint8_t idByte) {
    ModuleSettings settings;
    settings.deviceId = {0x02, 0x00, 0x00, 0x00, 0x00, idByte};
    settings.workMode = 1;
    settings.ipMode = 1;
    settings.baudrateIndex = 9;
    settings.parity = 2;
    settings.dataBits = 1;
    settings.flowControl = 1;
    settings.port = 20058;
    settings.destPort = 4196;
    settings.ip.assign(ip);
    settings.netMask.assign("255.0.0.0");
    settings.gateway.assign("127.0.0.254");
    settings.destName.assign("127.0.0.9");
    settings.deviceName.assign("module");
    return settings;
}

} // namespace netdev::testing
