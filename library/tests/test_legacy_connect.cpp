// The earlier revision's deviceConnect: it opens the link and returns, without a stop frame
// and without the pause. Everything else behaves as in the current revision.
#include "Tessu.h"
#include "fake_reader.h"

#include <gtest/gtest.h>

namespace tessu::test {
namespace {

using namespace std::chrono_literals;

class LegacyConnect : public ::testing::TestWithParam<LinkKind> {
  protected:
    void TearDown() override { FakeReader::resetLibrary(); }

    FakeReader reader{GetParam()};
};

// The pause belongs to the stop frame, so a connect that sends nothing has none; its length is
// not asserted, as a loaded machine may stretch any connect.
TEST_P(LegacyConnect, SendsNothing) {
    ASSERT_EQ(reader.initLibrary(), 0);

    ASSERT_EQ(deviceConnect(), 0);

    EXPECT_FALSE(reader.waitForBytes(1, 300ms));
}

TEST_P(LegacyConnect, LinkIsUsable) {
    const Bytes version(16, 'v');
    reader.answer(0x31, {reader.reply(0x31, version)});
    ASSERT_EQ(reader.connectLibrary(), 0);
    char buffer[16];

    ASSERT_EQ(GetDevVersion(buffer), 0);

    EXPECT_EQ(Bytes(buffer, buffer + 16), version);
    EXPECT_EQ(reader.requestCount(0x2B), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothLinks, LegacyConnect, ::testing::ValuesIn(kBothLinks),
                         LinkParamName());

} // namespace
} // namespace tessu::test
