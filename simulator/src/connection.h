// One client's link to the simulated reader: parses its requests, answers them from the model,
// streams the reports of its inventories, and applies the faults. Runs on its own thread.
#ifndef TESSU_SIM_CONNECTION_H
#define TESSU_SIM_CONNECTION_H

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "codec/frame_codec.h"
#include "frame_output.h"
#include "inventory_run.h"
#include "reader_model.h"

namespace tessu::sim {

class Connection {
  public:
    // fd is non-blocking; isSocket selects send() over write(). The caller closes fd.
    Connection(int fd, codec::Variant variant, bool isSocket, ReaderModel& model, int wakeFd);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Serves until the peer leaves, the wake descriptor fires or a close fault hangs up.
    void serve();

  private:
    bool readInput(); // false when the peer has gone
    void handleFrame(std::uint8_t code, const std::uint8_t* data, std::size_t length);
    void respond(std::uint8_t code, const std::uint8_t* data, std::size_t length);
    void reply(std::uint8_t code, const Bytes& data);
    void sendTagBuffer();
    void startInventory(InventoryRun::Kind kind);
    void endInventory();
    void produceReports(SteadyClock::time_point now);
    void refreshFaults();
    bool muted() const { return faults_.silent || hungUp_; }
    int pollTimeoutMs(SteadyClock::time_point now, bool blocked) const;

    int fd_;
    codec::Variant variant_;
    bool isSocket_;
    ReaderModel& model_;
    int wakeFd_;
    codec::ParserState parser_;
    std::array<std::uint8_t, codec::kFrameCapacity> frame_{};
    FrameOutput output_;
    std::optional<InventoryRun> inventory_;
    std::uint64_t inventoryStopEpoch_ = 0;
    std::vector<InventoryEvent> events_;
    Faults faults_;
    std::uint64_t faultsGeneration_;
    bool hungUp_ = false; // a pseudo-terminal that hit its close fault
};

} // namespace tessu::sim

#endif
