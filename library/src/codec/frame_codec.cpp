/*
 * Builds and parses the reader's frames in a serial and a TCP variant. Each frame has header bytes
 * 0 to 5 holding start bytes, the command code and the payload length, then the payload, then one
 * check byte that XORs the payload only. Parsing is a byte-driven state machine kept in
 * ParserState between calls. States 0 to 5 read the header and state 6 the payload and check byte,
 * after which the parser returns to 0. parseUntilFrame stops at the first completed frame, so the
 * caller must pass the unused rest of its chunk back in.
 */
#include "frame_codec.h"

#include <algorithm>
#include <cstring>

namespace tessu::codec {

// For example, 0x12 and 0x34 give 0x26. An empty payload gives 0 without reading data.
std::uint8_t checkByte(const std::uint8_t* data, std::size_t length) {
    std::uint8_t check = 0;
    for (std::size_t i = 0; i < length; ++i)
        check ^= data[i];
    return check;
}

std::size_t maxBuildData(Variant variant) {
    return variant == Variant::Serial ? kMaxSerialData : kMaxData;
}

std::size_t buildFrame(Variant variant, std::uint8_t code, const std::uint8_t* data,
                       std::size_t length, std::uint8_t* out) {
    // A payload over the variant's limit yields no frame: 0 is returned and out is left unwritten.
    if (length > maxBuildData(variant))
        return 0;
    if (variant == Variant::Serial) {
        out[0] = kSerialStart;
        out[1] = code;
        out[2] = 0;
        // Serial frames always carry 0 as the high length byte, and the parser ignores that byte.
        out[5] = 0;
    } else {
        out[0] = kTcpStart0;
        out[1] = kTcpStart1;
        out[2] = code;
        out[5] = static_cast<std::uint8_t>(length >> 8);
    }
    out[3] = 0;
    out[4] = static_cast<std::uint8_t>(length & 0xFF);
    if (length > 0)
        std::memcpy(out + kDataOffset, data, length);
    // out needs room for the header, the payload and this check byte.
    out[kDataOffset + length] = checkByte(data, length);
    return length + kHeaderSize + 1;
}

namespace {

void restart(ParserState& parser) {
    parser.state = 0;
    parser.payloadCount = 0;
}

// States 0..5 read the header; the variants differ only there.
void parseSerialHeader(ParserState& parser, std::uint8_t* frame, std::uint8_t b) {
    switch (parser.state) {
    case 0:
        if (b == kSerialStart)
            parser.state = 1;
        break;
    case 1:
        frame[kCodeOffset] = b;  // the code may itself be 0x1B: position decides, not value
        parser.state = 2;
        break;
    case 2:
        // The header byte after the code is kept at frame[3] in both variants.
        frame[3] = b;
        parser.state = 3;
        break;
    case 3:
        parser.state = 4;
        break;
    case 4:
        parser.payloadLength = b;
        parser.state = 5;
        break;
    case 5:  // high length byte is always 0 on serial and ignored
        parser.state = 6;
        break;
    }
}

void parseTcpHeader(ParserState& parser, std::uint8_t* frame, std::uint8_t b) {
    switch (parser.state) {
    case 0:
        if (b == kTcpStart0)
            parser.state = 1;
        break;
    case 1:
        if (b == kTcpStart1)
            parser.state = 2;  // anything else is skipped while waiting for the 'M'
        break;
    case 2:
        frame[kCodeOffset] = b;
        parser.state = 3;
        break;
    case 3:
        frame[3] = b;
        parser.state = 4;
        break;
    case 4:
        parser.payloadLength = b;
        parser.state = 5;
        break;
    case 5:
        // Little-endian length, e.g. 0x10 then 0x01 gives 16 + 256 = 272.
        parser.payloadLength += b * 256;
        parser.state = 6;
        break;
    }
}

} // namespace

bool parseByte(ParserState& parser, Variant variant, std::uint8_t* frame, std::uint8_t b) {
    if (parser.state < 6) {
        if (variant == Variant::Serial)
            parseSerialHeader(parser, frame, b);
        else
            parseTcpHeader(parser, frame, b);
        if (parser.state == 6) {
            parser.payloadCount = 0;
            // A declared length beyond kMaxData would overrun frame. The parser drops back to
            // seeking a start byte and scans the following payload bytes as candidates.
            if (parser.payloadLength > static_cast<int>(kMaxData))
                restart(parser);  // cannot be stored; look for the next frame start
        }
        return false;
    }
    if (parser.payloadCount < parser.payloadLength) {
        frame[kDataOffset + parser.payloadCount] = b;
        ++parser.payloadCount;
        return false;
    }
    // Only a matching check byte reports a frame. A mismatched frame is dropped, and the parser
    // restarts either way.
    const bool good =
        checkByte(frame + kDataOffset, static_cast<std::size_t>(parser.payloadCount)) == b;
    restart(parser);
    return good;
}

std::size_t parseUntilFrame(ParserState& parser, Variant variant, std::uint8_t* frame,
                            const std::uint8_t* bytes, std::size_t count, bool& completed) {
    std::size_t used = 0;
    while (used < count) {
        // Copies as much outstanding payload as the chunk holds in one memcpy. With 10 bytes due
        // and 4 left, it takes 4 and leaves 6 for the next call. The check byte still goes through
        // parseByte.
        if (parser.state == 6 && parser.payloadCount < parser.payloadLength) {
            const std::size_t run = std::min<std::size_t>(
                count - used, static_cast<std::size_t>(parser.payloadLength - parser.payloadCount));
            std::memcpy(frame + kDataOffset + parser.payloadCount, bytes + used, run);
            parser.payloadCount += static_cast<int>(run);
            used += run;
            continue;
        }
        // used counts the bytes consumed up to and including the check byte. Any bytes after it
        // belong to later frames.
        if (parseByte(parser, variant, frame, bytes[used++])) {
            completed = true;
            return used;
        }
    }
    completed = false;
    return used;
}

} // namespace tessu::codec
