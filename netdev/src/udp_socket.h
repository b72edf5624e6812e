// A UDP socket for the module protocol, shared by the library and the simulated module.
// Header-only so the simulator can use it with nothing but this folder on its include path.
#ifndef NETDEV_UDP_SOCKET_H
#define NETDEV_UDP_SOCKET_H

#include "netdev_protocol.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <span>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace netdev {

inline sockaddr_in ipv4Address(in_addr_t addressNetworkOrder, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = addressNetworkOrder;
    address.sin_port = htons(port);
    return address;
}

inline bool sameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

struct ReceivedDatagram {
    sockaddr_in from{};
    std::size_t size = 0;
    std::array<std::uint8_t, protocol::kReceiveBufferSize> buffer{};

    std::span<const std::uint8_t> bytes() const { return {buffer.data(), size}; }
};

class UdpSocket {
  public:
    // Binds to the given local address; port 0 takes an ephemeral one.
    static std::optional<UdpSocket> open(const sockaddr_in& local) {
        UdpSocket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (socket.fd_ < 0)
            return std::nullopt;
        // Lets a search go to a broadcast address when the user names one.
        const int on = 1;
        ::setsockopt(socket.fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        if (::bind(socket.fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
            return std::nullopt;
        return socket;
    }

    UdpSocket(UdpSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UdpSocket& operator=(UdpSocket&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    ~UdpSocket() {
        if (fd_ >= 0)
            ::close(fd_);
    }

    int fd() const { return fd_; }

    std::uint16_t localPort() const {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }

    bool sendTo(const sockaddr_in& to, std::span<const std::uint8_t> bytes) const {
        const auto sent = ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
        return sent == static_cast<ssize_t>(bytes.size());
    }

    // Takes one waiting datagram without blocking. An oversize one is read and dropped
    // (nullopt), as is an error, so a caller's loop just goes on waiting.
    std::optional<ReceivedDatagram> receiveWaiting() const {
        ReceivedDatagram datagram;
        socklen_t length = sizeof datagram.from;
        const auto size = ::recvfrom(fd_, datagram.buffer.data(), datagram.buffer.size(),
                                     MSG_DONTWAIT | MSG_TRUNC,
                                     reinterpret_cast<sockaddr*>(&datagram.from), &length);
        if (size < 0 || static_cast<std::size_t>(size) > protocol::kReceiveBufferSize - 1)
            return std::nullopt;
        datagram.size = static_cast<std::size_t>(size);
        return datagram;
    }

    // Waits for the next datagram until the deadline; nullopt when it has passed.
    std::optional<ReceivedDatagram>
    receiveUntil(std::chrono::steady_clock::time_point deadline) const {
        using namespace std::chrono;
        for (;;) {
            const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd waiting{fd_, POLLIN, 0};
            const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()) + 1);
            if (ready < 0 && errno != EINTR)
                return std::nullopt;
            if (ready > 0)
                if (auto datagram = receiveWaiting())
                    return datagram;
        }
    }

  private:
    explicit UdpSocket(int fd) : fd_(fd) {}

    int fd_ = -1;
};

} // namespace netdev

#endif
