// The simulator's serial-to-Ethernet module: answers the module library's searches on a UDP
// port of 127.0.0.1 and takes the settings it writes (netdev/PROTOCOL.md).
#ifndef TESSU_SIM_MODULE_RESPONDER_H
#define TESSU_SIM_MODULE_RESPONDER_H

#include "netdev_protocol.h"
#include "udp_socket.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

namespace tessu::sim {

using ModuleSettings = netdev::ModuleSettings;

class ModuleResponder {
  public:
    // A module at 127.0.0.1 that leads to the simulator's reader on readerTcpPort.
    static ModuleSettings simulatorModule(std::uint16_t readerTcpPort);

    explicit ModuleResponder(ModuleSettings initial);
    ~ModuleResponder();
    ModuleResponder(const ModuleResponder&) = delete;
    ModuleResponder& operator=(const ModuleResponder&) = delete;

    // Binds 127.0.0.1:udpPort (0 = ephemeral) and answers from a thread of its own.
    // Returns the bound port, or 0 when the port cannot be had.
    std::uint16_t start(std::uint16_t udpPort = 0);
    void stop();

    ModuleSettings settings() const;
    // How many settings writes were applied; a refused or foreign one does not count.
    unsigned appliedWrites() const;

  private:
    void serve();
    void answer(const netdev::ReceivedDatagram& datagram);

    mutable std::mutex mutex_;
    ModuleSettings settings_;
    unsigned appliedWrites_ = 0;
    std::optional<netdev::UdpSocket> socket_;
    int wakePipe_[2] = {-1, -1}; // stop() closes the write end to end the thread's wait
    std::thread thread_;
};

} // namespace tessu::sim

#endif
