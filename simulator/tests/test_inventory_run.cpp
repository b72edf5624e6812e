// The inventory schedule on a clock the test moves: antenna visits, markers, pacing.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "inventory_run.h"
#include "test_field.h"

namespace tessu::sim {
namespace {

using std::chrono::milliseconds;

using test::epcNumber;

// A field of three tags: 1 on antenna 0, 2 on antennas 0 and 1, 3 on antenna 1.
class InventoryRunTest : public ::testing::Test {
  protected:
    // The source reads block through this on every call, so a test that changes block during a run
    // is seen by the run. Visible tags depend only on the antenna index, not on the block.
    InventorySource source() {
        return {[this] { return block; },
                [this](int antenna) {
                    std::vector<Epc> visible;
                    if (antenna == 0)
                        visible = {epcNumber(1), epcNumber(2)};
                    if (antenna == 1)
                        visible = {epcNumber(2), epcNumber(3)};
                    return visible;
                }};
    }
    // Advances in 1 ms steps until the run has finished or the time is up.
    std::vector<InventoryEvent> runFor(InventoryRun& run, milliseconds span) {
        std::vector<InventoryEvent> events;
        // Each 1 ms step lets the run emit up to 1000 events due by t. The loop ends early once a
        // single run reports finished.
        for (auto t = now; t <= now + span && !run.finished(); t += milliseconds(1))
            run.advance(t, 1000, events);
        return events;
    }

    // Antennas 0 and 1 are on for 20 and 30 ms, so one full cycle of the enabled antennas lasts 50
    // ms.
    AntennaBlock block = [] {
        AntennaBlock b;
        b.enabled = {1, 1, 0, 0};
        b.workTimeMs = {20, 30, 40, 40};
        return b;
    }();
    SteadyClock::time_point now{};
};

TEST_F(InventoryRunTest, SingleVisitsEachEnabledAntennaThenMarksItFinished) {
    // 1000 reports per second paces one read per millisecond.
    InventoryRun run(InventoryRun::Kind::Single, source(), 1000.0, now);
    const auto events = runFor(run, milliseconds(200));
    ASSERT_TRUE(run.finished());

    std::vector<int> markers;
    std::set<std::pair<std::uint8_t, int>> reads;
    for (const InventoryEvent& e : events) {
        if (e.kind == InventoryEvent::Kind::AntennaDone) {
            markers.push_back(e.read.antenna);
        } else {
            // Markers come in antenna order, so every read must be on an antenna after the last
            // marker seen. A read on an already-finished antenna fails here.
            EXPECT_TRUE(markers.empty() || markers.back() < e.read.antenna)
                << "a read after its antenna's marker";
            reads.insert({e.read.epc[11], e.read.antenna});
        }
    }
    EXPECT_EQ(markers, (std::vector<int>{0, 1}));
    // Unlike threeTagField, this source puts tag 3 on antenna 1, so it is read.
    const std::set<std::pair<std::uint8_t, int>> expected{{1, 0}, {2, 0}, {2, 1}, {3, 1}};
    EXPECT_EQ(reads, expected);
    // The last marker closes the run, with no read after it.
    EXPECT_EQ(events.back().kind, InventoryEvent::Kind::AntennaDone);
}

TEST_F(InventoryRunTest, ReportRateBoundsTheReadsOfAVisit) {
    block.workTimeMs = {100, 100, 0, 0};
    // At 200 reads per second a read takes 5 ms, so a 100 ms visit yields about 100 / 5 = 20
    // reads. The bounds 15 and 22 leave slack for the visit's edges.
    InventoryRun run(InventoryRun::Kind::Single, source(), 200.0, now);
    const auto events = runFor(run, milliseconds(300));
    std::map<int, int> readsPerAntenna;
    for (const InventoryEvent& e : events)
        if (e.kind == InventoryEvent::Kind::Read)
            ++readsPerAntenna[e.read.antenna];
    // 200 reads per second for 100 ms: about 20 per antenna, never many more.
    EXPECT_GE(readsPerAntenna[0], 15);
    EXPECT_LE(readsPerAntenna[0], 22);
    EXPECT_LE(readsPerAntenna[1], 22);
}

TEST_F(InventoryRunTest, EveryVisibleTagIsReadEvenWhenTheWorkTimeIsTooShort) {
    block.workTimeMs = {0, 0, 0, 0};
    // With zero work time a visit still lasts until each visible tag has been read once: 2 tags on
    // antenna 0 plus 2 on antenna 1 gives 4 reads.
    InventoryRun run(InventoryRun::Kind::Single, source(), 10.0, now); // 100 ms per read
    const auto events = runFor(run, milliseconds(1000));
    ASSERT_TRUE(run.finished());
    int reads = 0;
    for (const InventoryEvent& e : events)
        reads += e.kind == InventoryEvent::Kind::Read ? 1 : 0;
    EXPECT_EQ(reads, 4);
}

TEST_F(InventoryRunTest, SingleWithNoAntennaEnabledEndsAtOnceWithoutEvents) {
    block.enabled = {0, 0, 0, 0};
    // A single run with no enabled antenna is finished already at construction, and advancing it
    // later emits nothing.
    InventoryRun run(InventoryRun::Kind::Single, source(), 1000.0, now);
    EXPECT_TRUE(run.finished());
    std::vector<InventoryEvent> events;
    run.advance(now + milliseconds(10), 100, events);
    EXPECT_TRUE(events.empty());
}

TEST_F(InventoryRunTest, ContinuousCyclesWithoutMarkersAndSeesAntennaChanges) {
    InventoryRun run(InventoryRun::Kind::Continuous, source(), 1000.0, now);
    // 120 ms covers two 50 ms cycles and part of a third. A continuous run never reports finished
    // and never emits AntennaDone.
    auto events = runFor(run, milliseconds(120)); // two and more cycles of 50 ms
    EXPECT_FALSE(run.finished());
    for (const InventoryEvent& e : events)
        EXPECT_EQ(e.kind, InventoryEvent::Kind::Read);
    std::set<int> antennas;
    for (const InventoryEvent& e : events)
        antennas.insert(e.read.antenna);
    EXPECT_EQ(antennas, (std::set<int>{0, 1}));

    block.enabled = {0, 1, 0, 0}; // taken at the start of the next cycle
    // Each jump moves the start of the next runFor past the last window. The 60 ms run lets the
    // current cycle end so the new block is taken, and only the window after it is checked.
    now += milliseconds(121);
    runFor(run, milliseconds(60));
    now += milliseconds(61);
    events = runFor(run, milliseconds(100));
    for (const InventoryEvent& e : events)
        EXPECT_EQ(e.read.antenna, 1);
}

TEST_F(InventoryRunTest, UnpacedRunReadsAsManyAsAsked) {
    // A rate of 0 turns pacing off: a single advance yields exactly the 500 events asked for, and
    // the next event is already due.
    InventoryRun run(InventoryRun::Kind::Continuous, source(), 0.0, now);
    std::vector<InventoryEvent> events;
    run.advance(now, 500, events);
    EXPECT_EQ(events.size(), 500u);
    EXPECT_LE(run.nextEventTime(), now);
}

} // namespace
} // namespace tessu::sim
