// The reader's network module over a BSD stream socket.
#include "link_state.h"
#include "platform/posix/poll_io.h"
#include "transport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessu {

namespace {

constexpr int kConnectTimeoutMs = 5000;  // the system's own connect time-out can be minutes
constexpr int kReceiveBufferBytes = 65535;
constexpr int kSendTimeoutMs = 2000;
constexpr std::size_t kReplyChunk = 512;
constexpr int kReplyReadTimeoutMs = 2000;
constexpr int kRawReadTimeoutMs = 5000;

bool connectBounded(int fd, const sockaddr_in& target) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    if (posix::waitReady(fd, POLLOUT, kConnectTimeoutMs) != 1)
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool tcpOpen() {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(g_link.baudOrPort.load() & 0xFFFF));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || inet_pton(AF_INET, g_link.address, &target.sin_addr) != 1 ||
        !connectBounded(fd, target)) {
        if (fd >= 0)
            ::close(fd);
        setLastError(TESSU_ERR_TCP_CONNECT);
        return false;
    }
    int size = kReceiveBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);  // a larger buffer only helps
    g_link.tcpSocket.store(fd);
    return true;
}

void tcpClose() {
    const int fd = g_link.tcpSocket.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

bool tcpIsOpen() { return g_link.tcpSocket.load() >= 0; }

void tcpPurgeInput() {}  // unread bytes stay in the socket and are parsed by the next read

int tcpWrite(const std::uint8_t* bytes, std::size_t length) {
    const int fd = g_link.tcpSocket.load();
    std::size_t sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL: a reader that has closed the connection must not kill the process.
        const ssize_t result = ::send(fd, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (result > 0) {
            sent += static_cast<std::size_t>(result);
            continue;
        }
        if (result < 0 && (errno == EAGAIN || errno == EINTR) &&
            posix::waitReady(fd, POLLOUT, kSendTimeoutMs) == 1)
            continue;
        break;
    }
    return static_cast<int>(sent);
}

int tcpRead(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) {
    const int fd = g_link.tcpSocket.load();
    // Under a stream of reports data are usually waiting: try first, poll only when idle.
    ssize_t result = ::recv(fd, buffer, capacity, MSG_DONTWAIT);
    if (result < 0 && (errno == EAGAIN || errno == EINTR)) {
        const int ready = posix::waitReady(fd, POLLIN, timeoutMs);
        if (ready <= 0)
            return ready;
        result = ::recv(fd, buffer, capacity, MSG_DONTWAIT);
    }
    if (result < 0)
        return errno == EAGAIN || errno == EINTR ? 0 : -1;
    return static_cast<int>(result);  // 0: the peer closed the connection
}

const Transport kTcpTransport{tcpOpen,      tcpClose,  tcpIsOpen, tcpPurgeInput, tcpWrite,
                              tcpRead,      0,         kReplyChunk, kReplyReadTimeoutMs,
                              kRawReadTimeoutMs};

} // namespace

const Transport& tcpTransport() { return kTcpTransport; }

} // namespace tessu
