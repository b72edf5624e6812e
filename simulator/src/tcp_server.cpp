/*
 * Serves the TCP frame variant on the loopback interface. An accept thread polls the listening
 * socket together with the wake signal and starts one thread per client, which runs a Connection
 * over the shared model. Finished client threads are joined on the next accept. The destructor
 * raises the wake signal, then joins the accept thread and every client thread.
 */
#include "tcp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "connection.h"

namespace tessu::sim {

namespace {

// More clients at once than any use needs; later ones are turned away.
constexpr std::size_t kMaxClients = 8;

void makeNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

TcpServer::TcpServer(ReaderModel& model) : model_(model) {}

TcpServer::~TcpServer() {
    wake_.raise();
    if (acceptThread_.joinable())
        acceptThread_.join();
    for (Client& client : clients_)
        client.thread.join();
    if (listenFd_ >= 0)
        close(listenFd_);
}

std::uint16_t TcpServer::start(std::uint16_t port) {
    // Fails if the server is already listening or the wake signal could not be created.
    if (listenFd_ >= 0 || !wake_.valid())
        return 0;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // With port 0 the system picks a free port, and getsockname reads it back for port_.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, SOMAXCONN) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return 0;
    }
    listenFd_ = fd;
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return port_;
}

void TcpServer::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
        // EINTR leaves the loop running. The wake descriptor firing ends it.
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents != 0)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Finished clients are reaped first, so their slots count as free. While eight are still
        // active, a new client is closed at once.
        reapFinishedClients();
        if (clients_.size() >= kMaxClients) {
            close(client);
            continue;
        }
        const int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on); // replies at once
        makeNonBlocking(client);
        auto done = std::make_shared<std::atomic<bool>>(false);
        clientsConnected_.fetch_add(1);
        clients_.push_back(
            {std::thread([this, client, done] { serveClient(client, done); }), done});
    }
}

void TcpServer::serveClient(int fd, std::shared_ptr<std::atomic<bool>> done) {
    {
        // The Connection lives in its own scope, so it is destroyed before close(fd).
        Connection connection(fd, codec::Variant::Tcp, true, model_, wake_.fd());
        connection.serve();
    }
    close(fd);
    clientsConnected_.fetch_sub(1);
    // done is set last, so a reaper joining this thread sees the connected count already lowered.
    done->store(true);
}

void TcpServer::reapFinishedClients() {
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace tessu::sim
