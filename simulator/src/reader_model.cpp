/*
 * Implements the reader state that every connection and the Simulator facade share. Each public
 * method takes mutex_ for its whole body, and the private findLocked and addressedLocked helpers
 * expect that lock to be held already. Inventories feed reads through buildReports, which emits
 * wire records and also keeps the most recent report per EPC in the tag buffer. Request counts and
 * the running-inventory count signal changed_ after the lock is released, and the waitFor methods
 * block on it until their condition holds or the timeout passes.
 */
#include "reader_model.h"

#include <algorithm>
#include <cstring>

#include "tag_population.h"

namespace tessu::sim {

namespace {

// The tag buffer keeps one report per distinct EPC, up to this many; later EPCs are dropped
// as a full reader would.
constexpr std::size_t kTagBufferCapacity = 1024;
// Record layout: bytes 0..11 hold the EPC, 14 the device number and 15 the antenna; bytes 12 and
// 13 stay zero.
constexpr std::size_t kDeviceNumberOffset = 14;
constexpr std::size_t kAntennaOffset = 15;

} // namespace

// The version is copied up to the 16 bytes of version_. A shorter string leaves the remaining
// bytes zero, and a longer one is cut off.
ReaderModel::ReaderModel(const SimulatorConfig& config)
    : tags_(makePopulation(config)), antennas_(config.antennas), faults_(config.faults),
      reportRate_(config.reportsPerSecond) {
    settings_.deviceNumber = config.deviceNumber;
    std::memcpy(version_.data(), config.version.data(),
                std::min(config.version.size(), version_.size()));
}

// ---- Inventories -------------------------------------------------------------------------

std::vector<Epc> ReaderModel::visibleTags(int antenna) const {
    Lock lock(mutex_);
    std::vector<Epc> visible;
    for (const Tag& tag : tags_)
        if (!tag.killed && tag.visibleOn(antenna))
            visible.push_back(tag.epc());
    return visible;
}

// Every read yields a record in out and is counted in reportsSent_, even when the tag buffer is
// full. Only the buffer itself is capped.
void ReaderModel::buildReports(std::uint8_t code, const std::vector<TagRead>& reads,
                               std::vector<ReportRecord>& out) {
    Lock lock(mutex_);
    for (const TagRead& read : reads) {
        ReportRecord record{};
        std::copy(read.epc.begin(), read.epc.end(), record.begin());
        record[kDeviceNumberOffset] = settings_.deviceNumber;
        record[kAntennaOffset] = static_cast<std::uint8_t>(read.antenna);
        out.push_back(record);
        // A repeat EPC overwrites its existing slot with the new code and record, so the buffer
        // holds the latest report per EPC. With 1024 distinct EPCs already stored, a new EPC is
        // sent but not buffered.
        if (auto found = tagBufferIndex_.find(read.epc); found != tagBufferIndex_.end()) {
            tagBuffer_[found->second] = {code, record};
        } else if (tagBuffer_.size() < kTagBufferCapacity) {
            tagBufferIndex_.emplace(read.epc, tagBuffer_.size());
            tagBuffer_.push_back({code, record});
        }
    }
    reportsSent_ += reads.size();
}

std::vector<BufferedReport> ReaderModel::bufferedReports() const {
    Lock lock(mutex_);
    return tagBuffer_;
}

void ReaderModel::inventoryStarted() {
    Lock lock(mutex_);
    ++inventoriesRunning_;
}

// The notify comes after the lock is released, so woken waiters can take the mutex at once and
// recheck inventoriesRunning_.
void ReaderModel::inventoryEnded() {
    {
        Lock lock(mutex_);
        --inventoriesRunning_;
    }
    changed_.notify_all();
}

bool ReaderModel::inventoryRunning() const {
    Lock lock(mutex_);
    return inventoriesRunning_ > 0;
}

bool ReaderModel::waitForInventoryIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate is rechecked on each notify. It returns false only if the count is still
    // non-zero when the timeout expires.
    return changed_.wait_for(lock, timeout, [this] { return inventoriesRunning_ == 0; });
}

double ReaderModel::reportRate() const {
    Lock lock(mutex_);
    return reportRate_;
}

void ReaderModel::setReportRate(double reportsPerSecond) {
    Lock lock(mutex_);
    // Negative rates are clamped to 0, e.g. -5.0 is stored as 0.0.
    reportRate_ = std::max(0.0, reportsPerSecond);
}

// ---- Tags ----------------------------------------------------------------------------------

const Tag* ReaderModel::findLocked(const Epc& epc) const {
    auto found =
        std::find_if(tags_.begin(), tags_.end(), [&](const Tag& tag) { return tag.epc() == epc; });
    return found == tags_.end() ? nullptr : &*found;
}

// The tag a tag command reaches: the first live tag in the field of an enabled antenna.
const Tag* ReaderModel::addressedLocked() const {
    // Bit k is set for each antenna whose enabled flag is non-zero. For example, antennas 0 and 2
    // enabled give 0b101, so a live tag with antennaMask 0b010 is passed over.
    std::uint8_t enabledMask = 0;
    for (int k = 0; k < kAntennaCount; ++k)
        if (antennas_.enabled[k])
            enabledMask |= static_cast<std::uint8_t>(1u << k);
    auto found = std::find_if(tags_.begin(), tags_.end(), [&](const Tag& tag) {
        return !tag.killed && (tag.antennaMask & enabledMask) != 0;
    });
    return found == tags_.end() ? nullptr : &*found;
}

std::vector<Tag> ReaderModel::tags() const {
    Lock lock(mutex_);
    return tags_;
}

std::optional<Tag> ReaderModel::findTag(const Epc& epc) const {
    Lock lock(mutex_);
    if (const Tag* tag = findLocked(epc))
        return *tag;
    return std::nullopt;
}

void ReaderModel::addTag(Tag tag) {
    // Banks are resized before the lock is taken, since normaliseBanks touches only the local
    // copy.
    normaliseBanks(tag);
    Lock lock(mutex_);
    tags_.push_back(std::move(tag));
}

void ReaderModel::setTags(std::vector<Tag> tags) {
    for (Tag& tag : tags)
        normaliseBanks(tag);
    Lock lock(mutex_);
    tags_ = std::move(tags);
}

bool ReaderModel::removeTag(const Epc& epc) {
    Lock lock(mutex_);
    Tag* tag = findLocked(epc);
    if (!tag)
        return false;
    // The pointer returned by the non-const findLocked is turned back into an index into tags_.
    // Only the first tag with that EPC is removed.
    tags_.erase(tags_.begin() + (tag - tags_.data()));
    return true;
}

bool ReaderModel::updateTag(const Epc& epc, const std::function<void(Tag&)>& change) {
    Lock lock(mutex_);
    Tag* tag = findLocked(epc);
    if (!tag)
        return false;
    // The callback runs under the model lock, so it must not call back into this model. Bank sizes
    // are normalised afterwards, so any resizing the callback does is undone.
    change(*tag);
    normaliseBanks(*tag);
    return true;
}

std::optional<Tag> ReaderModel::addressedTag() const {
    Lock lock(mutex_);
    if (const Tag* tag = addressedLocked())
        return *tag;
    return std::nullopt;
}

// ---- Reader state --------------------------------------------------------------------------

AntennaBlock ReaderModel::antennas() const {
    Lock lock(mutex_);
    return antennas_;
}

void ReaderModel::setAntennas(const AntennaBlock& block) {
    Lock lock(mutex_);
    antennas_ = block;
}

ReaderSettings ReaderModel::settings() const {
    Lock lock(mutex_);
    return settings_;
}

void ReaderModel::setDeviceNumber(std::uint8_t number) {
    Lock lock(mutex_);
    settings_.deviceNumber = number;
}

void ReaderModel::setDigitalInputs(std::uint8_t input1, std::uint8_t input2) {
    Lock lock(mutex_);
    settings_.digitalInputs = {input1, input2};
}

// ---- Faults --------------------------------------------------------------------------------

Faults ReaderModel::faults() const {
    Lock lock(mutex_);
    return faults_;
}

void ReaderModel::setFaults(const Faults& faults) {
    Lock lock(mutex_);
    faults_ = faults;
    // The generation is bumped inside the lock, so a reader that sees the new generation then
    // reads the new faults.
    faultsGeneration_.fetch_add(1);
}

// ---- Counts --------------------------------------------------------------------------------

void ReaderModel::countRequest(std::uint8_t code) {
    {
        Lock lock(mutex_);
        // requestCounts_ has 256 slots, so any uint8 code indexes it directly.
        ++requestCounts_[code];
    }
    changed_.notify_all();
}

std::size_t ReaderModel::requestCount(std::uint8_t code) const {
    Lock lock(mutex_);
    return requestCounts_[code];
}

std::map<std::uint8_t, std::size_t> ReaderModel::requestCounts() const {
    Lock lock(mutex_);
    std::map<std::uint8_t, std::size_t> counts;
    for (std::size_t code = 0; code < requestCounts_.size(); ++code)
        if (requestCounts_[code] > 0)
            counts.emplace(static_cast<std::uint8_t>(code), requestCounts_[code]);
    return counts;
}

void ReaderModel::clearRequestCounts() {
    Lock lock(mutex_);
    requestCounts_.fill(0);
}

bool ReaderModel::waitForRequests(std::uint8_t code, std::size_t count,
                                  std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Returns true as soon as the count for code reaches count. Counts already at or above it
    // return immediately.
    return changed_.wait_for(lock, timeout, [&] { return requestCounts_[code] >= count; });
}

std::size_t ReaderModel::reportsSent() const {
    Lock lock(mutex_);
    return reportsSent_;
}

} // namespace tessu::sim
