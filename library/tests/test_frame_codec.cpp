// The frame codec on byte strings alone: building, the check byte, and the parser's
// resynchronisation after everything a link can deliver.
#include "codec/frame_codec.h"
#include "fake_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <vector>

namespace tessu::codec {
namespace {

using test::Bytes;
using test::concat;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

Bytes build(Variant variant, std::uint8_t code, const Bytes& data) {
    // Room for the data, the header and one check byte. The vector is cut to the length buildFrame
    // returns, and a refused frame returns 0, which leaves it empty.
    Bytes out(data.size() + kHeaderSize + 1);
    out.resize(buildFrame(variant, code, data.data(), data.size(), out.data()));
    return out;
}

struct Parsed {
    std::uint8_t code;
    Bytes data;
    // The defaulted equality lets the gmock matchers compare parsed frames field by field.
    bool operator==(const Parsed&) const = default;
};

void PrintTo(const Parsed& frame, std::ostream* out) {
    *out << "code 0x" << std::hex << int(frame.code) << " with " << std::dec << frame.data.size()
         << " data bytes";
}

// How a link's bytes reach the parser: one at a time, or in chunks with data runs in bulk.
enum class Feed { ByteByByte, Bulk };

// Feeds bytes to one parser that lives across calls, as a link's reads do. The frame area is
// followed by a guard so that a store past its 527 bytes shows.
class Parser {
  public:
    // The whole area starts filled with the guard value, so any store beyond the frame capacity
    // changes a guard byte.
    Parser(Variant variant, Feed feed) : variant_(variant), feed_(feed) { area_.fill(kGuard); }

    std::vector<Parsed> feed(const Bytes& bytes) {
        std::vector<Parsed> frames;
        // The frame area is reused, so each completed frame is copied by current() at once, before
        // the next byte can overwrite it.
        if (feed_ == Feed::ByteByByte) {
            for (std::uint8_t b : bytes)
                if (parseByte(state_, variant_, area_.data(), b))
                    frames.push_back(current());
            return frames;
        }
        for (std::size_t used = 0; used < bytes.size();) {
            bool completed = false;
            // parseUntilFrame returns how many bytes it consumed and reports a completed frame.
            // The loop resumes after those bytes, so several frames in one chunk are each copied
            // before the next one is parsed.
            used += parseUntilFrame(state_, variant_, area_.data(), bytes.data() + used,
                                    bytes.size() - used, completed);
            if (completed)
                frames.push_back(current());
        }
        return frames;
    }
    bool guardIntact() const {
        // Only the bytes past kFrameCapacity are guard bytes. The frame area itself may hold
        // anything.
        for (std::size_t i = kFrameCapacity; i < area_.size(); ++i)
            if (area_[i] != kGuard)
                return false;
        return true;
    }

  private:
    Parsed current() const {
        // Takes the code byte and the data at their fixed offsets in the area, with the data
        // length taken from the parser state.
        return {area_[kCodeOffset], Bytes(area_.begin() + kDataOffset,
                                          area_.begin() + kDataOffset + state_.payloadLength)};
    }
    static constexpr std::uint8_t kGuard = 0xEE;
    Variant variant_;
    Feed feed_;
    ParserState state_;
    std::array<std::uint8_t, kFrameCapacity + 64> area_;
};

TEST(FrameBuild, StopFramesAreExact) {
    // A stop frame carries no data, so it is the header plus a check byte of 0. TCP starts with
    // 'C' 'M' (0x43 0x4D); serial starts with 0x1B.
    EXPECT_THAT(build(Variant::Tcp, kStopCode, {}), ElementsAre(0x43, 0x4D, 0x2B, 0, 0, 0, 0));
    EXPECT_THAT(build(Variant::Serial, kStopCode, {}), ElementsAre(0x1B, 0x2B, 0, 0, 0, 0, 0));
}

TEST(FrameBuild, CheckByteIsXorOfTheDataOnly) {
    // 0x01 ^ 0x02 ^ 0x04 = 0x07. The header, including the code 0x1C, is not part of the check.
    EXPECT_THAT(build(Variant::Serial, 0x1C, {0x01, 0x02, 0x04}),
                ElementsAre(0x1B, 0x1C, 0, 0, 3, 0, 0x01, 0x02, 0x04, 0x07));
    EXPECT_THAT(build(Variant::Tcp, 0x1C, {0x01, 0x02, 0x04}),
                ElementsAre('C', 'M', 0x1C, 0, 3, 0, 0x01, 0x02, 0x04, 0x07));
    EXPECT_EQ(checkByte(nullptr, 0), 0x00);
    const Bytes same{0x5A, 0x5A};
    EXPECT_EQ(checkByte(same.data(), same.size()), 0x00);
}

TEST(FrameBuild, TcpLengthIsSixteenBitLittleEndian) {
    // 300 is 0x012C, so the length bytes are 0x2C then 0x01. The frame is 300 data bytes plus 6
    // header bytes plus 1 check byte, 307 in all.
    const Bytes frame = build(Variant::Tcp, 0x27, Bytes(300, 0x11));
    ASSERT_EQ(frame.size(), 307u);
    EXPECT_EQ(frame[4], 0x2C);
    EXPECT_EQ(frame[5], 0x01);
    EXPECT_EQ(frame.back(), 0x00); // 300 equal bytes cancel out
}

TEST(FrameBuild, RefusesDataBeyondTheVariantsLimit) {
    std::array<std::uint8_t, kFrameCapacity + 8> out{};
    const Bytes data(kMaxData + 1, 0x01);
    // A serial frame at its data limit is that many bytes plus 7. One byte more is refused with 0.
    // TCP at kMaxData fills exactly kFrameCapacity, and one byte more is also refused.
    EXPECT_EQ(buildFrame(Variant::Serial, 0x27, data.data(), kMaxSerialData, out.data()),
              kMaxSerialData + 7);
    EXPECT_EQ(buildFrame(Variant::Serial, 0x27, data.data(), kMaxSerialData + 1, out.data()), 0u);
    EXPECT_EQ(buildFrame(Variant::Tcp, 0x27, data.data(), kMaxData, out.data()), kFrameCapacity);
    EXPECT_EQ(buildFrame(Variant::Tcp, 0x27, data.data(), kMaxData + 1, out.data()), 0u);
}

struct ParseCase {
    const char* name;
    Variant variant;
    Bytes input;
    std::vector<Parsed> expected;
};
void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.name;
}
void PrintTo(Feed feed, std::ostream* out) {
    *out << (feed == Feed::Bulk ? "bulk" : "byte by byte");
}

// Data that contain the serial start byte 0x1B and the TCP start pair 0x43 0x4D, so the parser
// must not restart on them in the middle of a frame.
const Bytes kVersion = {'V',  '2',  '.',  '1', 0x0A, 0x0D, 0x11, 0x13,
                        0x1B, 0x43, 0x4D, 0,   0xFF, 0x80, 0x7F, 0x03};

Bytes withBadCheck(Bytes frame) {
    // Flipping the lowest bit always gives a check byte that no longer matches the data.
    frame.back() ^= 0x01;
    return frame;
}

Bytes withoutFirstByte(const Bytes& frame) {
    return Bytes(frame.begin() + 1, frame.end());
}

// A TCP header announcing more data than the frame area holds.
Bytes oversizeTcpHeader(std::uint16_t length) {
    // Code 0x31 with the announced length in little-endian order and no data after it.
    return {'C',
            'M',
            0x31,
            0x00,
            static_cast<std::uint8_t>(length & 0xFF),
            static_cast<std::uint8_t>(length >> 8)};
}

// Worked cases. An empty serial frame needs check 0, so check 0x01 yields nothing. 'C' 0x78 breaks
// the start pair, and the next 'C' then pairs with the frame's 'M'. Serial takes the length from
// byte 4 only, so 0x7F after it is ignored, and 0xA0 ^ 0x0A = 0xAA checks. A frame whose check
// byte is bad is dropped, and the next good frame still arrives. Announcements of kMaxData + 1,
// 600 or 0xFFFF bytes are dropped, and the frame after them still parses.
const ParseCase kParseCases[] = {
    {"TcpFrame", Variant::Tcp, build(Variant::Tcp, 0x31, kVersion), {{0x31, kVersion}}},
    {"SerialFrame", Variant::Serial, build(Variant::Serial, 0x31, kVersion), {{0x31, kVersion}}},
    {"TcpEmptyFrame", Variant::Tcp, build(Variant::Tcp, 0x2B, {}), {{0x2B, {}}}},
    {"SerialEmptyFrameWithBadCheck", Variant::Serial, {0x1B, 0x2B, 0, 0, 0, 0, 0x01}, {}},
    {"TcpGarbageBeforeFrame",
     Variant::Tcp,
     concat({{0x00, 0xFF, 0x4D, 0x1B, 0x2B}, build(Variant::Tcp, 0x31, {1, 2})}),
     {{0x31, {1, 2}}}},
    {"SerialGarbageBeforeFrame",
     Variant::Serial,
     concat({{0x00, 0xFF, 0x43, 0x4D, 0x2B}, build(Variant::Serial, 0x31, {1, 2})}),
     {{0x31, {1, 2}}}},
    {"TcpSkipsBytesBetweenCAndM",
     Variant::Tcp,
     concat({{'C', 0x78, 'C'}, withoutFirstByte(build(Variant::Tcp, 0x31, {9}))}),
     {{0x31, {9}}}},
    {"SerialCodeMayEqualTheStartByte",
     Variant::Serial,
     build(Variant::Serial, 0x1B, {0x1B, 0x1B}),
     {{0x1B, {0x1B, 0x1B}}}},
    {"SerialIgnoresTheHighLengthByte",
     Variant::Serial,
     {0x1B, 0x31, 0, 0, 2, 0x7F, 0xA0, 0x0A, 0xAA},
     {{0x31, {0xA0, 0x0A}}}},
    {"TcpLongFrame",
     Variant::Tcp,
     build(Variant::Tcp, 0x27, Bytes(300, 0x42)),
     {{0x27, Bytes(300, 0x42)}}},
    {"TcpFrameFillingTheDataArea",
     Variant::Tcp,
     build(Variant::Tcp, 0x27, Bytes(kMaxData, 7)),
     {{0x27, Bytes(kMaxData, 7)}}},
    {"TcpBadCheckThenGoodFrame",
     Variant::Tcp,
     concat({withBadCheck(build(Variant::Tcp, 0x31, {1, 2, 3})), build(Variant::Tcp, 0x31, {4})}),
     {{0x31, {4}}}},
    {"SerialBadCheckThenGoodFrame",
     Variant::Serial,
     concat({withBadCheck(build(Variant::Serial, 0x31, {1, 2, 3})),
             build(Variant::Serial, 0x31, {4})}),
     {{0x31, {4}}}},
    {"TcpTwoFramesBackToBack",
     Variant::Tcp,
     concat({build(Variant::Tcp, 0x2A, {1}), build(Variant::Tcp, 0x31, {2})}),
     {{0x2A, {1}}, {0x31, {2}}}},
    {"SerialTwoFramesBackToBack",
     Variant::Serial,
     concat({build(Variant::Serial, 0x2A, {1}), build(Variant::Serial, 0x31, {2})}),
     {{0x2A, {1}}, {0x31, {2}}}},
    // The dropped frame's data are scanned for a start again; the filler holds none.
    {"TcpOversizeAnnouncementDroppedThenNextFrame",
     Variant::Tcp,
     concat({oversizeTcpHeader(600), Bytes(600, 0x55), build(Variant::Tcp, 0x31, {5})}),
     {{0x31, {5}}}},
    {"TcpAnnouncementJustAboveTheDataArea",
     Variant::Tcp,
     concat({oversizeTcpHeader(kMaxData + 1), build(Variant::Tcp, 0x31, {6})}),
     {{0x31, {6}}}},
    {"TcpLargestAnnouncement",
     Variant::Tcp,
     concat({oversizeTcpHeader(0xFFFF), Bytes(2000, 0x00), build(Variant::Tcp, 0x31, {7})}),
     {{0x31, {7}}}},
};

class FrameParse : public ::testing::TestWithParam<std::tuple<ParseCase, Feed>> {
  protected:
    const ParseCase& testCase() const { return std::get<0>(GetParam()); }
    Parser makeParser() const { return Parser(testCase().variant, std::get<1>(GetParam())); }
};

// The guard check matters most for the oversize announcements, whose data must never be stored
// past the frame area.
TEST_P(FrameParse, DeliversExactlyTheGoodFrames) {
    Parser parser = makeParser();
    EXPECT_THAT(parser.feed(testCase().input), ElementsAreArray(testCase().expected));
    EXPECT_TRUE(parser.guardIntact());
}

// A link may cut a chunk anywhere: the parser carries its state to the next call.
TEST_P(FrameParse, SameResultWhenSplitAtAnyByte) {
    const Bytes& input = testCase().input;
    // The step 1 + size / 64 keeps each case to about 65 cuts. Inputs under 64 bytes are cut at
    // every position, including 0 and the full length. The 2013-byte 0xFFFF case steps by 32.
    for (std::size_t cut = 0; cut <= input.size(); cut += 1 + input.size() / 64) {
        // Each cut starts from a fresh parser, so no state carries over from the previous cut.
        Parser parser = makeParser();
        std::vector<Parsed> frames = parser.feed(Bytes(input.begin(), input.begin() + cut));
        const std::vector<Parsed> rest = parser.feed(Bytes(input.begin() + cut, input.end()));
        frames.insert(frames.end(), rest.begin(), rest.end());
        EXPECT_THAT(frames, ElementsAreArray(testCase().expected)) << "cut after " << cut;
        EXPECT_TRUE(parser.guardIntact());
    }
}

INSTANTIATE_TEST_SUITE_P(Codec, FrameParse,
                         ::testing::Combine(::testing::ValuesIn(kParseCases),
                                            ::testing::Values(Feed::ByteByByte, Feed::Bulk)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Feed::Bulk ? "_Bulk" : "_Bytes");
                         });

TEST(FrameParse, AFrameIsReportedOnlyByItsCheckByte) {
    const Bytes frame = build(Variant::Tcp, 0x31, kVersion);
    Parser parser(Variant::Tcp, Feed::Bulk);
    // Without the check byte nothing is reported. Feeding that last byte alone then completes the
    // frame.
    EXPECT_TRUE(parser.feed(Bytes(frame.begin(), frame.end() - 1)).empty());
    EXPECT_EQ(parser.feed({frame.back()}).size(), 1u);
}

TEST(FrameParse, EveryBuiltFrameParsesBack) {
    for (Variant variant : {Variant::Serial, Variant::Tcp})
        for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{16},
                                   std::size_t{255}, maxBuildData(variant)}) {
            Bytes data(length);
            // i * 37 + 11, truncated to 8 bits, gives varied data bytes that include start bytes
            // and values of every size.
            for (std::size_t i = 0; i < length; ++i)
                data[i] = static_cast<std::uint8_t>(i * 37 + 11);
            Parser parser(variant, Feed::ByteByByte);
            // Each variant is tested at lengths 0, 1, 16 and 255 and at its own largest buildable
            // data size. Each built frame must parse back to exactly one frame with the same code
            // and data.
            EXPECT_THAT(parser.feed(build(variant, 0x26, data)), ElementsAre(Parsed{0x26, data}))
                << (variant == Variant::Tcp ? "TCP" : "serial") << ", " << length << " bytes";
        }
}

} // namespace
} // namespace tessu::codec
