// Shared ground for tests of single commands: the library connected to a fake reader, and
// case tables run over both link kinds.
#ifndef TESSU_TEST_COMMAND_TEST_SUPPORT_H
#define TESSU_TEST_COMMAND_TEST_SUPPORT_H

#include "Tessu.h"
#include "fake_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

namespace tessu::test {

// A command under test, called with arguments fixed by its case.
using CommandCall = std::function<int()>;

// A fake reader of one link kind with the library connected to it; the record starts after
// the connect's own stop frame, so a test sees only what its command sent.
class ConnectedReaderTest : public ::testing::Test {
  protected:
    void connectOver(LinkKind kind) {
        reader_ = std::make_unique<FakeReader>(kind);
        ASSERT_EQ(reader_->connectLibrary(), 0);
        ASSERT_TRUE(reader_->waitForRequests(codec::kStopCode, 1));
        reader_->clearRecord();
    }
    void TearDown() override { FakeReader::resetLibrary(); }
    FakeReader& reader() { return *reader_; }

  private:
    std::unique_ptr<FakeReader> reader_;
};

// Cases of type Case (with a name member) crossed with the link kinds (see LinkParamName).
template <typename Case>
class CommandCaseTest : public ConnectedReaderTest,
                        public ::testing::WithParamInterface<std::tuple<LinkKind, Case>> {
  protected:
    void SetUp() override { connectOver(kind()); }
    LinkKind kind() const { return std::get<0>(this->GetParam()); }
    const Case& testCase() const { return std::get<1>(this->GetParam()); }
};

// Test names for tables run over one link kind (LinkParamName serves those over both).
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

// How long a call took, for lower bounds the exchange must keep.
inline std::chrono::milliseconds timeCall(const CommandCall& call, int& result) {
    const auto start = std::chrono::steady_clock::now();
    result = call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

} // namespace tessu::test

#endif
