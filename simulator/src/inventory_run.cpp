/*
 * Drives one inventory as a small state machine. The advance call alternates between starting a
 * visit and emitting reads, and returns as soon as it must wait for the read interval, the end of
 * a visit or the idle recheck. nextEventTime checks the same conditions so that the caller can
 * sleep until advance has work again. min() there means now and max() means never.
 */
#include "inventory_run.h"

#include <algorithm>

namespace tessu::sim {

namespace {

// A continuous inventory with every antenna off looks at the block again this often.
constexpr auto kIdleRecheck = std::chrono::milliseconds(50);
// A run that fell behind (a slow client) does not burst to catch up more than this.
constexpr auto kMaxCatchUp = std::chrono::milliseconds(50);

// Gives the enabled antennas as 0-based indices in ascending order.
std::vector<int> enabledAntennas(const AntennaBlock& block) {
    std::vector<int> antennas;
    for (int k = 0; k < kAntennaCount; ++k)
        if (block.enabled[k])
            antennas.push_back(k);
    return antennas;
}

} // namespace

InventoryRun::InventoryRun(Kind kind, InventorySource source, double reportsPerSecond,
                           SteadyClock::time_point now)
    : kind_(kind), source_(std::move(source)), nextReadAt_(now) {
    // Example: 200 reports per second gives a 5 ms interval. A rate of zero or below leaves the
    // interval at zero, which means unpaced.
    if (reportsPerSecond > 0)
        readInterval_ = std::chrono::duration_cast<SteadyClock::duration>(
            std::chrono::duration<double>(1.0 / reportsPerSecond));
    pendingAntennas_ = enabledAntennas(source_.antennas());
    if (kind_ == Kind::Single && pendingAntennas_.empty())
        finished_ = true; // nothing to visit and nothing to report
}

// A continuous run with no antennas left reloads the enabled list; if none are enabled it waits
// kIdleRecheck before looking again. Each visit reads the antenna block again for its work time,
// clamping a negative time to 0, and takes a snapshot of the visible tags that stays fixed for the
// whole visit.
bool InventoryRun::startNextVisit(SteadyClock::time_point now) {
    if (pendingAntennas_.empty()) {
        if (kind_ == Kind::Single) {
            finished_ = true;
            return false;
        }
        if (now < idleUntil_)
            return false;
        pendingAntennas_ = enabledAntennas(source_.antennas());
        if (pendingAntennas_.empty()) {
            idleUntil_ = now + kIdleRecheck;
            return false;
        }
    }
    antenna_ = pendingAntennas_.front();
    pendingAntennas_.erase(pendingAntennas_.begin());
    const AntennaBlock block = source_.antennas();
    visitEnd_ = now + std::chrono::milliseconds(std::max(0, block.workTimeMs[antenna_]));
    visibleNow_ = source_.visibleTags(antenna_);
    nextTag_ = 0;
    readsThisVisit_ = 0;
    inVisit_ = true;
    return true;
}

void InventoryRun::advance(SteadyClock::time_point now, std::size_t maxReads,
                           std::vector<InventoryEvent>& out) {
    std::size_t reads = 0;
    while (!finished_ && reads < maxReads) {
        if (!inVisit_ && !startNextVisit(now))
            return;
        // Reads go on past the end of the visit until every visible tag has been read once.
        // Example: three tags and a work time of 0 give three reads, then the visit ends.
        const bool wantsRead = !visibleNow_.empty() && (passIncomplete() || now < visitEnd_);
        if (wantsRead) {
            if (readInterval_ != SteadyClock::duration::zero()) {
                if (nextReadAt_ > now)
                    return;
                // A late caller gets a limited burst of reads. Example: 200 ms late with a 5 ms
                // interval, nextReadAt_ jumps to now minus 50 ms, which allows about 11 reads in a
                // row before pacing resumes.
                nextReadAt_ = std::max(nextReadAt_ + readInterval_, now - kMaxCatchUp);
            }
            out.push_back({InventoryEvent::Kind::Read, {visibleNow_[nextTag_], antenna_}});
            // The read order cycles through the snapshot and carries on from where it left off
            // within the visit.
            nextTag_ = (nextTag_ + 1) % visibleNow_.size();
            ++readsThisVisit_;
            ++reads;
            continue;
        }
        if (now < visitEnd_)
            return; // nothing visible: the antenna still works out its time
        inVisit_ = false;
        if (kind_ == Kind::Single)
            out.push_back({InventoryEvent::Kind::AntennaDone, {Epc{}, antenna_}});
    }
}

SteadyClock::time_point InventoryRun::nextEventTime() const {
    if (finished_)
        return SteadyClock::time_point::max();
    if (!inVisit_)
        return pendingAntennas_.empty() && kind_ == Kind::Continuous
                   ? idleUntil_
                   : SteadyClock::time_point::min();
    // With no tags visible, the next event is the end of the visit; with tags visible and no
    // pacing, it is now.
    if (visibleNow_.empty())
        return visitEnd_;
    if (readInterval_ == SteadyClock::duration::zero())
        return SteadyClock::time_point::min();
    return passIncomplete() ? nextReadAt_ : std::min(nextReadAt_, visitEnd_);
}

} // namespace tessu::sim
