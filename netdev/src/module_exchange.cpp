/*
 * Carries out the library's two network exchanges with modules, each on its own UDP socket bound
 * to every local interface on an ephemeral port and closed on return. A search sends one datagram
 * and collects replies until its window closes, while a settings write sends one datagram and
 * stops at the first matching acknowledgement. Both encode with the protocol layer, loop on
 * receiveUntil against a steady-clock deadline, decode each arrival and drop anything whose type,
 * request id or sender does not match. The search target is read from environment variables on
 * each call, so calls share no state.
 */
#include "module_exchange.h"

#include "udp_socket.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace netdev {

namespace {

// Answers may come from anywhere the search reached, so listen on every interface.
sockaddr_in anyLocalAddress() {
    return ipv4Address(htonl(INADDR_ANY), 0);
}

// A reply counts only when it arrives from the address in its own reported IP text. An unparsable
// reported IP fails the check. Only the address is compared here, not the port.
bool answersFromOwnAddress(const ReceivedDatagram& datagram, const ModuleSettings& reported) {
    in_addr own{};
    return ::inet_pton(AF_INET, reported.ip.c_str(), &own) == 1 &&
           own.s_addr == datagram.from.sin_addr.s_addr;
}

} // namespace

std::optional<sockaddr_in> searchTargetFromEnvironment() {
    in_addr address{};
    const char* addressText = std::getenv("NETDEV_SEARCH_ADDR");
    if (::inet_pton(AF_INET, addressText ? addressText : "127.0.0.1", &address) != 1)
        return std::nullopt;

    unsigned port = protocol::kDefaultPort;
    // The port text must be entirely digits in 1..65535. For example, "48899x" stops parsing at
    // 'x' and fails the end check, and "70000" fails the range check.
    if (const char* portText = std::getenv("NETDEV_SEARCH_PORT")) {
        const std::string_view text(portText);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
        if (error != std::errc{} || end != text.data() + text.size() || port == 0 || port > 65535)
            return std::nullopt;
    }
    return ipv4Address(address.s_addr, static_cast<std::uint16_t>(port));
}

std::vector<FoundModule> searchModules(const sockaddr_in& target, std::uint32_t requestId,
                                       std::chrono::milliseconds window, std::size_t maxModules) {
    std::vector<FoundModule> found;
    auto socket = UdpSocket::open(anyLocalAddress());
    if (!socket || !socket->sendTo(target, protocol::encodeSearch(requestId)))
        return found;

    const auto deadline = std::chrono::steady_clock::now() + window;
    // The loop runs for the whole window even after replies arrive, because receiveUntil gives
    // nullopt only at the deadline or on a poll error.
    while (auto datagram = socket->receiveUntil(deadline)) {
        const auto message = protocol::decode(datagram->bytes());
        if (!message || message->type != protocol::MessageType::SearchReply ||
            message->requestId != requestId || !answersFromOwnAddress(*datagram, message->settings))
            continue;
        // When a device ID repeats, the first reply is kept and later ones are dropped. Distinct
        // modules beyond maxModules are dropped too.
        const bool known = std::any_of(found.begin(), found.end(), [&](const FoundModule& module) {
            return module.reported.deviceId == message->deviceId;
        });
        if (!known && found.size() < maxModules)
            found.push_back({datagram->from, message->status, message->settings});
    }
    return found;
}

bool applySettings(const FoundModule& module, const ModuleSettings& settings,
                   std::uint32_t requestId, std::chrono::milliseconds wait) {
    auto socket = UdpSocket::open(anyLocalAddress());
    if (!socket || !socket->sendTo(module.address, protocol::encodeSetParam(requestId, settings)))
        return false;

    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Unrelated datagrams are skipped until the deadline, and the first matching acknowledgement
    // decides the result; no answer in time gives false.
    while (auto datagram = socket->receiveUntil(deadline)) {
        const auto message = protocol::decode(datagram->bytes());
        if (message && message->type == protocol::MessageType::SetAck &&
            message->requestId == requestId && message->deviceId == settings.deviceId &&
            sameEndpoint(datagram->from, module.address))
            return message->status == static_cast<std::uint8_t>(protocol::AckStatus::Applied);
    }
    return false;
}

} // namespace netdev
