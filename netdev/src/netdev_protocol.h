// The module protocol's datagrams (netdev/PROTOCOL.md): layout, encoding and decoding.
// Pure: no sockets here, so the library, the simulated module and the tests share it.
#ifndef NETDEV_PROTOCOL_H
#define NETDEV_PROTOCOL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace netdev {

// A zero-terminated text in a fixed field; Capacity counts the terminator, so nothing a
// module or a caller sends can grow it.
template <std::size_t Capacity> class BoundedText {
  public:
    static constexpr std::size_t kCapacity = Capacity;

    BoundedText() = default;

    // Takes printable ASCII of at most Capacity - 1 characters; anything else leaves the
    // text as it was and returns false.
    bool assign(std::string_view text) {
        if (text.size() >= Capacity)
            return false;
        for (char c : text)
            if (c < 0x20 || c > 0x7E)
                return false;
        chars_.fill('\0');
        text.copy(chars_.data(), text.size());
        return true;
    }

    const char* c_str() const { return chars_.data(); }
    std::string_view view() const { return std::string_view(chars_.data()); }
    bool operator==(const BoundedText&) const = default;

  private:
    std::array<char, Capacity> chars_{};
};

using AddressText = BoundedText<16>; // "255.255.255.255" and its terminator
using NameText = BoundedText<32>;
using DeviceId = std::array<std::uint8_t, 6>; // the module's MAC address

// Everything a module reports and takes. Ports are in host order here; the wire and the
// library's callers use network order.
struct ModuleSettings {
    DeviceId deviceId{};
    std::uint8_t workMode = 0;      // 0 TCP server, 1 TCP client, 2 UDP group
    std::uint8_t ipMode = 0;        // 0 static, 1 dynamic
    std::uint8_t baudrateIndex = 4; // 0 = 1200 .. 12 = 230400
    std::uint8_t parity = 0;        // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint8_t dataBits = 0;      // 0 = 8, 1 = 7, 2 = 6, 3 = 5
    std::uint8_t flowControl = 0;   // 0 none, 1 hardware, 2 software
    std::uint16_t port = 0;
    std::uint16_t destPort = 0;
    AddressText ip;
    AddressText netMask;
    AddressText gateway;
    AddressText destName;
    NameText deviceName;

    bool operator==(const ModuleSettings&) const = default;
};

std::string deviceIdText(const DeviceId& id); // "AA:BB:CC:DD:EE:FF"

namespace protocol {

constexpr std::uint16_t kDefaultPort = 48899;
constexpr std::uint8_t kVersion = 1;

enum class MessageType : std::uint8_t {
    Search = 1,      // library -> any module: who is there?
    SearchReply = 2, // module -> library: its identity, status and settings
    SetParam = 3,    // library -> one module: take these settings
    SetAck = 4,      // module -> library: applied or refused
};

enum class AckStatus : std::uint8_t { Applied = 0, Refused = 1 };

constexpr std::size_t kHeaderSize = 16;    // magic 4, version 1, type 1, request id 4, device id 6
constexpr std::size_t kSettingsSize = 106; // six positions, two ports, four addresses, a name
constexpr std::size_t kSearchSize = kHeaderSize;
constexpr std::size_t kSearchReplySize = kHeaderSize + 1 + kSettingsSize;
constexpr std::size_t kSetParamSize = kHeaderSize + kSettingsSize;
constexpr std::size_t kSetAckSize = kHeaderSize + 1;
// Receive buffers are one byte larger than the largest message, so an oversize datagram
// shows as too long instead of being cut to a plausible size.
constexpr std::size_t kReceiveBufferSize = kSearchReplySize + 1;

struct Message {
    MessageType type = MessageType::Search;
    std::uint32_t requestId = 0;
    DeviceId deviceId{};
    std::uint8_t status = 0;   // SearchReply: the module's status; SetAck: an AckStatus
    ModuleSettings settings{}; // SearchReply and SetParam; its deviceId is the header's
};

using Datagram = std::vector<std::uint8_t>;

Datagram encodeSearch(std::uint32_t requestId);
Datagram encodeSearchReply(std::uint32_t requestId, std::uint8_t status,
                           const ModuleSettings& settings);
Datagram encodeSetParam(std::uint32_t requestId, const ModuleSettings& settings);
Datagram encodeSetAck(std::uint32_t requestId, const DeviceId& deviceId, AckStatus status);

// Accepts only a well-formed datagram of exactly its type's size; anything else is nullopt.
std::optional<Message> decode(std::span<const std::uint8_t> datagram);

} // namespace protocol
} // namespace netdev

#endif
