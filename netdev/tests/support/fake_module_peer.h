// A scripted stand-in for modules: it receives what the library sends and lets a test answer
// with anything, from any loopback address, including answers a real module never sends.
#ifndef NETDEV_TESTS_FAKE_MODULE_PEER_H
#define NETDEV_TESTS_FAKE_MODULE_PEER_H

#include "netdev_protocol.h"
#include "udp_socket.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

namespace netdev::testing {

struct SeenMessage {
    sockaddr_in from{};
    protocol::Message message;
};

class FakeModulePeer {
  public:
    FakeModulePeer(); // listens on 127.0.0.1, ephemeral port

    std::uint16_t port() const { return socket_.localPort(); }
    sockaddr_in address() const;

    // The next well-formed message of this type, or nullopt when the wait has passed.
    std::optional<SeenMessage> await(protocol::MessageType type,
                                     std::chrono::milliseconds wait = std::chrono::seconds(5));

    // Sends from the peer's own socket.
    void reply(const sockaddr_in& to, std::span<const std::uint8_t> bytes) const;
    // Sends from a fresh socket on another loopback address (e.g. "127.0.0.2").
    static void sendFrom(const char* sourceAddress, const sockaddr_in& to,
                         std::span<const std::uint8_t> bytes);

  private:
    UdpSocket socket_;
};

// A module description whose own address is ip; idByte makes its device ID unique.
ModuleSettings moduleAt(const char* ip, std::uint8_t idByte);

} // namespace netdev::testing

#endif
