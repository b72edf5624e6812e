// The reader's frame format, free of I/O: building frames and parsing them byte by byte.
//
//   offset  serial frame          TCP frame
//   0       0x1B                  'C' (0x43)
//   1       command code          'M' (0x4D)
//   2       0x00                  command code
//   3       0x00                  0x00
//   4       data length           data length, low byte
//   5       0x00                  data length, high byte
//   6..     data                  data
//   6+len   check byte            check byte  (XOR of the data bytes only)
#ifndef TESSU_FRAME_CODEC_H
#define TESSU_FRAME_CODEC_H

#include <cstddef>
#include <cstdint>

namespace tessu::codec {

enum class Variant { Serial, Tcp };

inline constexpr std::size_t kHeaderSize = 6;
inline constexpr std::size_t kMaxData = 520;  // the data area a parsed frame may fill
inline constexpr std::size_t kFrameCapacity = kHeaderSize + kMaxData + 1;  // 527
inline constexpr std::size_t kMaxSerialData = 255;  // serial length is one byte
inline constexpr std::size_t kCodeOffset = 2;       // where a parsed frame's code lands
inline constexpr std::size_t kDataOffset = 6;
inline constexpr std::uint8_t kSerialStart = 0x1B;
inline constexpr std::uint8_t kTcpStart0 = 'C';
inline constexpr std::uint8_t kTcpStart1 = 'M';
inline constexpr std::uint8_t kStopCode = 0x2B;

std::uint8_t checkByte(const std::uint8_t* data, std::size_t length);

// The largest data length one frame of this variant can carry when built.
std::size_t maxBuildData(Variant variant);

// Writes the frame for (code, data) into out, which holds at least length + 7 bytes.
// Returns the frame size, or 0 when length exceeds maxBuildData(variant).
std::size_t buildFrame(Variant variant, std::uint8_t code, const std::uint8_t* data,
                       std::size_t length, std::uint8_t* out);

// Parser position carried across calls; zero-initialised means "looking for a frame start".
struct ParserState {
    int state = 0;          // 0..6
    int payloadCount = 0;   // data bytes stored so far
    int payloadLength = 0;  // data length announced by the header
};

// Feeds one byte. The parsed frame is written into frame (kFrameCapacity bytes): the code at
// kCodeOffset, the data from kDataOffset, parser.payloadLength data bytes. Returns true exactly
// when b completed a frame whose check byte is right. A header that announces more than
// kMaxData bytes drops the frame and restarts the search for a frame start.
bool parseByte(ParserState& parser, Variant variant, std::uint8_t* frame, std::uint8_t b);

// Feeds bytes until one frame completes with a right check byte, copying data runs in bulk.
// Returns how many bytes were consumed; completed tells whether a frame ended at the last one.
// Equivalent to calling parseByte on each byte in turn and stopping at the first true.
std::size_t parseUntilFrame(ParserState& parser, Variant variant, std::uint8_t* frame,
                            const std::uint8_t* bytes, std::size_t count, bool& completed);

} // namespace tessu::codec

#endif
