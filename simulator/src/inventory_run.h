// The schedule of one inventory: which antenna is being visited, which tag is read next and
// when. Free of I/O and driven by the clock it is given, so it can be tested on its own.
//
// Each enabled antenna is visited for its work time. During a visit the tags visible there
// are read in turn at the report rate, each at least once even when the work time is short.
// A single inventory sends an antenna's finished marker when its visit ends and stops after
// the last enabled antenna; a continuous one starts over, re-reading the antenna block.
#ifndef TESSU_SIM_INVENTORY_RUN_H
#define TESSU_SIM_INVENTORY_RUN_H

#include <chrono>
#include <functional>
#include <vector>

#include "reader_model.h"

namespace tessu::sim {

using SteadyClock = std::chrono::steady_clock;

struct InventoryEvent {
    enum class Kind { Read, AntennaDone } kind = Kind::Read;
    TagRead read; // Read: the tag; AntennaDone: read.antenna is the antenna that finished
};

// Where the run learns what the field looks like, at the start of each visit.
struct InventorySource {
    std::function<AntennaBlock()> antennas;
    std::function<std::vector<Epc>(int antenna)> visibleTags;
};

class InventoryRun {
  public:
    enum class Kind { Single, Continuous };

    InventoryRun(Kind kind, InventorySource source, double reportsPerSecond,
                 SteadyClock::time_point now);

    // Appends the events due at now, at most maxReads tag reads. A rate of 0 reads as fast
    // as the caller asks.
    void advance(SteadyClock::time_point now, std::size_t maxReads,
                 std::vector<InventoryEvent>& out);
    bool finished() const { return finished_; }
    // When advance next has something to do (now when it is not rate- or time-bound).
    SteadyClock::time_point nextEventTime() const;
    Kind kind() const { return kind_; }

  private:
    bool startNextVisit(SteadyClock::time_point now);
    bool passIncomplete() const { return readsThisVisit_ < visibleNow_.size(); }

    Kind kind_;
    InventorySource source_;
    SteadyClock::duration readInterval_{}; // zero: unpaced
    bool finished_ = false;
    // Antennas still to visit in this cycle, in order.
    std::vector<int> pendingAntennas_;
    bool inVisit_ = false;
    int antenna_ = 0;
    std::vector<Epc> visibleNow_;
    std::size_t nextTag_ = 0;
    std::size_t readsThisVisit_ = 0;
    SteadyClock::time_point visitEnd_{};
    SteadyClock::time_point nextReadAt_{};
    SteadyClock::time_point idleUntil_{}; // continuous with no antenna enabled
};

} // namespace tessu::sim

#endif
