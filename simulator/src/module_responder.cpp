/*
 * Answers discovery and settings datagrams on a loopback UDP socket from a background thread that
 * waits on the socket and a wake pipe. Each reply is built and sent while the mutex is held, and
 * settings() and appliedWrites() read under the same mutex, so callers on other threads see
 * consistent values. A call to start binds the socket and starts the thread; stop closes the
 * pipe's write end, joins the thread and only then releases the descriptors.
 */
#include "tessu_sim/module_responder.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tessu::sim {

namespace {

using netdev::protocol::AckStatus;
using netdev::protocol::MessageType;

// Number of positions a module knows for each list-like setting.
constexpr std::uint8_t kWorkModes = 3, kIpModes = 2, kBaudRates = 13, kParities = 5, kDataBits = 4,
                       kFlowControls = 3;

// inet_pton returns 1 only for a well-formed dotted IPv4 address.
bool isIpv4(const netdev::AddressText& text) {
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// A real module refuses settings it cannot take rather than half-applying them.
bool acceptable(const ModuleSettings& settings) {
    // Each list index must be below its count of positions. Example: baudrateIndex 12 passes and
    // 13 fails. All four address fields must also parse as IPv4.
    return settings.workMode < kWorkModes && settings.ipMode < kIpModes &&
           settings.baudrateIndex < kBaudRates && settings.parity < kParities &&
           settings.dataBits < kDataBits && settings.flowControl < kFlowControls &&
           isIpv4(settings.ip) && isIpv4(settings.netMask) && isIpv4(settings.gateway) &&
           isIpv4(settings.destName);
}

} // namespace

// Builds the default module, bound to loopback, with port and destPort both set to the reader's
// TCP port.
ModuleSettings ModuleResponder::simulatorModule(std::uint16_t readerTcpPort) {
    ModuleSettings settings;
    settings.deviceId = {0x02, 0x54, 0x45, 0x53, 0x53, 0x55}; // locally administered MAC
    settings.workMode = 0;                                    // TCP server: the reader's port
    settings.ipMode = 0;
    settings.baudrateIndex = 11; // 115200, the reader's serial speed
    settings.port = readerTcpPort;
    settings.destPort = readerTcpPort;
    settings.ip.assign("127.0.0.1");
    settings.netMask.assign("255.0.0.0");
    settings.gateway.assign("127.0.0.1");
    settings.destName.assign("127.0.0.1");
    settings.deviceName.assign("tessu-sim");
    return settings;
}

ModuleResponder::ModuleResponder(ModuleSettings initial) : settings_(initial) {}

ModuleResponder::~ModuleResponder() {
    stop();
}

// A second call returns the port already bound. A failure to open the socket or the pipe returns 0
// and starts no thread. socket_ is set before the thread starts because serve reads it.
std::uint16_t ModuleResponder::start(std::uint16_t udpPort) {
    if (socket_)
        return socket_->localPort();
    auto socket = netdev::UdpSocket::open(netdev::ipv4Address(htonl(INADDR_LOOPBACK), udpPort));
    if (!socket || ::pipe2(wakePipe_, O_CLOEXEC) != 0)
        return 0;
    socket_ = std::move(socket);
    thread_ = std::thread([this] { serve(); });
    return socket_->localPort();
}

void ModuleResponder::stop() {
    if (!thread_.joinable())
        return;
    ::close(std::exchange(wakePipe_[1], -1)); // the thread sees the pipe's end and returns
    // The thread is joined before the read end is closed and the socket is reset, so serve never
    // polls a closed descriptor.
    thread_.join();
    ::close(std::exchange(wakePipe_[0], -1));
    socket_.reset();
}

ModuleSettings ModuleResponder::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

unsigned ModuleResponder::appliedWrites() const {
    std::lock_guard lock(mutex_);
    return appliedWrites_;
}

// Blocks with no timeout and wakes only for a datagram or for activity on the pipe.
void ModuleResponder::serve() {
    for (;;) {
        pollfd waiting[2] = {{socket_->fd(), POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(waiting, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waiting[1].revents != 0)
            return;
        if (waiting[0].revents != 0)
            if (auto datagram = socket_->receiveWaiting())
                answer(*datagram);
    }
}

// A datagram that does not decode is ignored. A refused SetParam is still acknowledged, with the
// unchanged settings' device id and a Refused status.
void ModuleResponder::answer(const netdev::ReceivedDatagram& datagram) {
    const auto message = netdev::protocol::decode(datagram.bytes());
    if (!message)
        return;
    std::lock_guard lock(mutex_);
    switch (message->type) {
    case MessageType::Search:
        socket_->sendTo(datagram.from,
                        netdev::protocol::encodeSearchReply(message->requestId, 0, settings_));
        return;
    case MessageType::SetParam: {
        if (message->deviceId != settings_.deviceId)
            return; // meant for another module
        const bool take = acceptable(message->settings);
        if (take) {
            settings_ = message->settings;
            ++appliedWrites_;
        }
        socket_->sendTo(datagram.from, netdev::protocol::encodeSetAck(
                                           message->requestId, settings_.deviceId,
                                           take ? AckStatus::Applied : AckStatus::Refused));
        return;
    }
    case MessageType::SearchReply:
    case MessageType::SetAck:
        return; // a module's own kind of message; not for us
    }
}

} // namespace tessu::sim
