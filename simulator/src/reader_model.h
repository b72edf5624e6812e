// The simulated reader's state, shared by every connection and by the inspection calls: the
// tag field, the antennas, the settings, the tag buffer, the faults and the request counts.
// Every member takes the one lock, so connections on different threads see one reader.
#ifndef TESSU_SIM_READER_MODEL_H
#define TESSU_SIM_READER_MODEL_H

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tessu_sim/simulator.h"

namespace tessu::sim {

inline constexpr std::size_t kReportLength = 16;
using ReportRecord = std::array<std::uint8_t, kReportLength>;

// One tag read: which tag, on which antenna.
struct TagRead {
    Epc epc{};
    int antenna = 0;
};

// A report as it sits in the tag buffer: the frame code it was sent with and its record.
struct BufferedReport {
    std::uint8_t code = 0;
    ReportRecord record{};
};

class ReaderModel {
  public:
    explicit ReaderModel(const SimulatorConfig& config);

    // The reply data to a request/reply command, or nothing for codes the reader does not
    // answer that way (inventory start and stop, the tag buffer dump, unknown codes).
    std::optional<Bytes> answer(std::uint8_t code, const std::uint8_t* data, std::size_t length);

    // ---- Inventories -------------------------------------------------------------------
    std::vector<Epc> visibleTags(int antenna) const; // not killed, visible there
    // Records for these reads, with the current device number; adds them to the tag buffer.
    void buildReports(std::uint8_t code, const std::vector<TagRead>& reads,
                      std::vector<ReportRecord>& out);
    std::vector<BufferedReport> bufferedReports() const;
    void inventoryStarted();
    void inventoryEnded();
    bool inventoryRunning() const;
    bool waitForInventoryIdle(std::chrono::milliseconds timeout) const;
    // A stop frame stops the reader's inventory whichever connection started it.
    void requestInventoryStop() { stopEpoch_.fetch_add(1); }
    std::uint64_t stopEpoch() const { return stopEpoch_.load(); }
    double reportRate() const;
    void setReportRate(double reportsPerSecond);

    // ---- Tags --------------------------------------------------------------------------
    std::vector<Tag> tags() const;
    std::optional<Tag> findTag(const Epc& epc) const;
    void addTag(Tag tag);
    void setTags(std::vector<Tag> tags);
    bool removeTag(const Epc& epc);
    bool updateTag(const Epc& epc, const std::function<void(Tag&)>& change);
    std::optional<Tag> addressedTag() const;

    // ---- Reader state ------------------------------------------------------------------
    AntennaBlock antennas() const;
    void setAntennas(const AntennaBlock& block);
    ReaderSettings settings() const;
    void setDeviceNumber(std::uint8_t number);
    void setDigitalInputs(std::uint8_t input1, std::uint8_t input2);

    // ---- Faults ------------------------------------------------------------------------
    Faults faults() const;
    void setFaults(const Faults& faults);
    // Changes with every setFaults, so a connection knows when to forget fault progress.
    std::uint64_t faultsGeneration() const { return faultsGeneration_.load(); }

    // ---- Counts ------------------------------------------------------------------------
    void countRequest(std::uint8_t code);
    std::size_t requestCount(std::uint8_t code) const;
    std::map<std::uint8_t, std::size_t> requestCounts() const;
    void clearRequestCounts();
    bool waitForRequests(std::uint8_t code, std::size_t count,
                         std::chrono::milliseconds timeout) const;
    std::size_t reportsSent() const;

  private:
    using Lock = std::lock_guard<std::mutex>;
    const Tag* findLocked(const Epc& epc) const;
    Tag* findLocked(const Epc& epc) {
        return const_cast<Tag*>(std::as_const(*this).findLocked(epc));
    }
    const Tag* addressedLocked() const;
    Tag* addressedLocked() { return const_cast<Tag*>(std::as_const(*this).addressedLocked()); }
    Bytes answerTagCommand(std::uint8_t code, const std::uint8_t* data, std::size_t length);
    std::optional<Bytes> answerSetting(std::uint8_t code, const std::uint8_t* data,
                                       std::size_t length);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Tag> tags_;
    AntennaBlock antennas_;
    ReaderSettings settings_;
    std::array<std::uint8_t, 16> version_{};
    std::vector<BufferedReport> tagBuffer_;
    std::map<Epc, std::size_t> tagBufferIndex_;
    Faults faults_;
    double reportRate_ = 0.0;
    std::array<std::size_t, 256> requestCounts_{};
    std::size_t reportsSent_ = 0;
    int inventoriesRunning_ = 0;
    std::atomic<std::uint64_t> stopEpoch_{0};
    std::atomic<std::uint64_t> faultsGeneration_{0};
};

} // namespace tessu::sim

#endif
