/*
 * Encodes and decodes the module protocol's four fixed-size datagrams. Each begins with a 16-byte
 * header written by writeHeader and read back in the same order by decode. Search replies and
 * setting writes then carry the settings block, and search replies and acknowledgements carry one
 * status byte. Writer appends big-endian integers and zero-padded text fields, and Reader consumes
 * the same layout at a running offset. decode checks magic, version and exact per-type length
 * before Reader reads further, so Reader stays inside the span. Also formats a device ID as
 * colon-separated hex.
 */
#include "netdev_protocol.h"

#include <algorithm>
#include <cstdio>

namespace netdev {

std::string deviceIdText(const DeviceId& id) {
    // Six bytes print as "XX:" five times plus "XX", which is 17 characters, and the terminator
    // makes 18.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", id[0], id[1], id[2], id[3],
                  id[4], id[5]);
    return text;
}

namespace protocol {

namespace {

// decode rejects any datagram whose first four bytes differ from these.
constexpr std::array<std::uint8_t, 4> kMagic{'N', 'D', 'M', 'P'};

class Writer {
  public:
    explicit Writer(std::size_t size) { bytes_.reserve(size); }

    void u8(std::uint8_t value) { bytes_.push_back(value); }
    // Writes the high byte first, for example 8000 (0x1F40) goes out as 0x1F then 0x40.
    void u16(std::uint16_t value) {
        u8(static_cast<std::uint8_t>(value >> 8));
        u8(static_cast<std::uint8_t>(value));
    }
    // For example, 0x01020304 goes out as 01 02 03 04.
    void u32(std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value >> 16));
        u16(static_cast<std::uint16_t>(value));
    }
    template <std::size_t N> void raw(const std::array<std::uint8_t, N>& field) {
        bytes_.insert(bytes_.end(), field.begin(), field.end());
    }
    template <std::size_t N> void text(const BoundedText<N>& field) {
        const std::string_view view = field.view();
        bytes_.insert(bytes_.end(), view.begin(), view.end());
        bytes_.insert(bytes_.end(), N - view.size(), 0);
    }
    Datagram take() { return std::move(bytes_); }

  private:
    Datagram bytes_;
};

// Reads a datagram whose size was checked beforehand; text fields may still be malformed.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t u8() { return bytes_[offset_++]; }
    std::uint16_t u16() {
        // The high byte is read in its own statement because the operands of | are unsequenced,
        // and this fixes the wire order.
        const auto high = u8();
        return static_cast<std::uint16_t>(high << 8 | u8());
    }
    std::uint32_t u32() {
        // The same ordering rule applies: the high half is read first in a separate statement.
        const std::uint32_t high = u16();
        return high << 16 | u16();
    }
    template <std::size_t N> std::array<std::uint8_t, N> raw() {
        std::array<std::uint8_t, N> field{};
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_), N, field.begin());
        offset_ += N;
        return field;
    }
    // A text field must end within itself and be padded with zeros after its text.
    template <std::size_t N> bool text(BoundedText<N>& field) {
        const auto chars = bytes_.subspan(offset_, N);
        offset_ += N;
        const auto end = std::find(chars.begin(), chars.end(), 0);
        // For N = 4, "ab\0\0" is accepted, while "ab\0c" (non-zero after the end) and "abcd" (no
        // zero) are both rejected.
        if (end == chars.end() || !std::all_of(end, chars.end(), [](auto b) { return b == 0; }))
            return false;
        // assign also rejects non-printable characters, so a control character in a text field
        // fails the decode.
        return field.assign(std::string_view(reinterpret_cast<const char*>(chars.data()),
                                             static_cast<std::size_t>(end - chars.begin())));
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

// The header is magic 4, version 1, type 1, request id 4 and device ID 6 bytes, which totals
// kHeaderSize (16).
void writeHeader(Writer& out, MessageType type, std::uint32_t requestId, const DeviceId& id) {
    out.raw(kMagic);
    out.u8(kVersion);
    out.u8(static_cast<std::uint8_t>(type));
    out.u32(requestId);
    out.raw(id);
}

// The block is six one-byte positions (6), two ports (4), four 16-byte addresses (64) and a
// 32-byte name, totalling 106. readSettings must read in exactly this order.
void writeSettings(Writer& out, const ModuleSettings& settings) {
    out.u8(settings.workMode);
    out.u8(settings.ipMode);
    out.u8(settings.baudrateIndex);
    out.u8(settings.parity);
    out.u8(settings.dataBits);
    out.u8(settings.flowControl);
    out.u16(settings.port);
    out.u16(settings.destPort);
    out.text(settings.ip);
    out.text(settings.netMask);
    out.text(settings.gateway);
    out.text(settings.destName);
    out.text(settings.deviceName);
}

// Integer fields cannot fail. The && chain stops at the first malformed text field, leaving the
// later fields unread.
bool readSettings(Reader& in, ModuleSettings& settings) {
    settings.workMode = in.u8();
    settings.ipMode = in.u8();
    settings.baudrateIndex = in.u8();
    settings.parity = in.u8();
    settings.dataBits = in.u8();
    settings.flowControl = in.u8();
    settings.port = in.u16();
    settings.destPort = in.u16();
    return in.text(settings.ip) && in.text(settings.netMask) && in.text(settings.gateway) &&
           in.text(settings.destName) && in.text(settings.deviceName);
}

// For an unknown type the nullopt returned here compares unequal to every size in decode, so the
// datagram is rejected.
std::optional<std::size_t> sizeOf(std::uint8_t type) {
    switch (static_cast<MessageType>(type)) {
    case MessageType::Search:
        return kSearchSize;
    case MessageType::SearchReply:
        return kSearchReplySize;
    case MessageType::SetParam:
        return kSetParamSize;
    case MessageType::SetAck:
        return kSetAckSize;
    }
    return std::nullopt;
}

} // namespace

Datagram encodeSearch(std::uint32_t requestId) {
    Writer out(kSearchSize);
    // A search names no device, so its device ID is all zeros, which decode requires.
    writeHeader(out, MessageType::Search, requestId, DeviceId{});
    return out.take();
}

Datagram encodeSearchReply(std::uint32_t requestId, std::uint8_t status,
                           const ModuleSettings& settings) {
    Writer out(kSearchReplySize);
    writeHeader(out, MessageType::SearchReply, requestId, settings.deviceId);
    out.u8(status);
    writeSettings(out, settings);
    return out.take();
}

Datagram encodeSetParam(std::uint32_t requestId, const ModuleSettings& settings) {
    Writer out(kSetParamSize);
    writeHeader(out, MessageType::SetParam, requestId, settings.deviceId);
    writeSettings(out, settings);
    return out.take();
}

Datagram encodeSetAck(std::uint32_t requestId, const DeviceId& deviceId, AckStatus status) {
    Writer out(kSetAckSize);
    writeHeader(out, MessageType::SetAck, requestId, deviceId);
    out.u8(static_cast<std::uint8_t>(status));
    return out.take();
}

std::optional<Message> decode(std::span<const std::uint8_t> datagram) {
    // The size and magic are checked before Reader exists, so the header reads that follow stay in
    // bounds.
    if (datagram.size() < kHeaderSize ||
        !std::equal(kMagic.begin(), kMagic.end(), datagram.begin()))
        return std::nullopt;
    Reader in(datagram);
    in.raw<kMagic.size()>();
    if (in.u8() != kVersion)
        return std::nullopt;
    const std::uint8_t type = in.u8();
    // Exact sizes are 16 for Search, 123 for SearchReply, 122 for SetParam and 17 for SetAck. A
    // 124-byte datagram, one byte past the largest, never matches.
    if (sizeOf(type) != datagram.size())
        return std::nullopt;

    Message message;
    message.type = static_cast<MessageType>(type);
    message.requestId = in.u32();
    message.deviceId = in.raw<6>();
    switch (message.type) {
    case MessageType::Search:
        if (message.deviceId != DeviceId{})
            return std::nullopt; // a search names no device
        break;
    case MessageType::SearchReply:
        message.status = in.u8();
        if (!readSettings(in, message.settings))
            return std::nullopt;
        break;
    case MessageType::SetParam:
        if (!readSettings(in, message.settings))
            return std::nullopt;
        break;
    case MessageType::SetAck:
        message.status = in.u8();
        // Only Applied (0) and Refused (1) are accepted.
        if (message.status > static_cast<std::uint8_t>(AckStatus::Refused))
            return std::nullopt;
        break;
    }
    // For every type, settings.deviceId equals the header's ID; for Search and SetAck the other
    // settings stay at their defaults.
    message.settings.deviceId = message.deviceId;
    return message;
}

} // namespace protocol
} // namespace netdev
