// Serves the TCP frame variant on 127.0.0.1. Each client gets its own connection thread, so a
// second socket (a stop frame sent on the side) is heard while the first client is served.
#ifndef TESSU_SIM_TCP_SERVER_H
#define TESSU_SIM_TCP_SERVER_H

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "reader_model.h"
#include "wake_signal.h"

namespace tessu::sim {

class TcpServer {
  public:
    explicit TcpServer(ReaderModel& model);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Binds and listens (port 0: ephemeral); returns the bound port, 0 on failure.
    std::uint16_t start(std::uint16_t port);
    std::uint16_t port() const { return port_; }
    bool clientConnected() const { return clientsConnected_.load() > 0; }

  private:
    struct Client {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void acceptLoop();
    void serveClient(int fd, std::shared_ptr<std::atomic<bool>> done);
    void reapFinishedClients();

    ReaderModel& model_;
    WakeSignal wake_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptThread_;
    std::list<Client> clients_; // touched by the accept thread, then by the destructor
    std::atomic<int> clientsConnected_{0};
};

} // namespace tessu::sim

#endif
