/*
 * Stops a reader over a TCP socket of its own. SocketHandle owns the descriptor and closes it on
 * every return path. connectWithin makes the socket non-blocking only for the connect, waits a
 * bounded time, then restores the flags, so the stop frames are written with ordinary blocking
 * sends.
 */
#include "reader_reset.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Command 0x2B with no data, in the TCP frame: 'C', 'M', the code, four zero bytes.
constexpr unsigned char kTcpStopFrame[] = {0x43, 0x4D, 0x2B, 0x00, 0x00, 0x00, 0x00};
constexpr int kStopFrameRepeats = 10;

class SocketHandle {
  public:
    // A failed socket() leaves m_fd at -1, which the caller checks and the destructor skips.
    SocketHandle() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~SocketHandle() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    int fd() const { return m_fd; }

  private:
    int m_fd;
};

// A plain connect may wait minutes for an address that never answers; this one waits at most
// the given time.
bool connectWithin(int fd, const sockaddr_in& peer, std::chrono::milliseconds wait) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS)
            return false;
        pollfd pending{fd, POLLOUT, 0};
        // poll returns 1 only when the socket became writable; 0 means the wait ran out, and a
        // negative value means an error.
        if (::poll(&pending, 1, static_cast<int>(wait.count())) != 1)
            return false;
        int error = 0;
        socklen_t length = sizeof error;
        // Being writable does not mean connected: SO_ERROR holds the connect's outcome.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return false;
    }
    // The original blocking flags come back before any send.
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

} // namespace

void sendStopFramesOverTcp(const QString& address, quint16 port,
                           std::chrono::milliseconds connectWait) {
    SocketHandle socket;
    if (socket.fd() < 0)
        return;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    // Only dotted IPv4 text parses; host names are not looked up.
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &peer.sin_addr) != 1)
        return;
    if (!connectWithin(socket.fd(), peer, connectWait))
        return;
    // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE.
    for (int i = 0; i < kStopFrameRepeats; ++i)
        ::send(socket.fd(), kTcpStopFrame, sizeof kTcpStopFrame, MSG_NOSIGNAL);
    ::shutdown(socket.fd(), SHUT_RDWR);
}
