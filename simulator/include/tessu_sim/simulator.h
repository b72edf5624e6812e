// tessu-sim as a library: a behavioural UHF reader that tests start in-process.
//
//   tessu::sim::Simulator reader({.tagCount = 5, .seed = 7});
//   std::uint16_t port = reader.startTcp();       // 127.0.0.1, ephemeral port
//   std::string slave = reader.startPty(7);       // and/or COM7 through TESSU_COM7
//
// Every member is thread-safe. A TCP client is served until it disconnects; then the next one
// is accepted. Inspection and set-up calls act on the same model the clients see.
#ifndef TESSU_SIM_SIMULATOR_H
#define TESSU_SIM_SIMULATOR_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tessu_sim/faults.h"
#include "tessu_sim/reader_settings.h"
#include "tessu_sim/tag.h"

namespace tessu::sim {

inline constexpr std::uint16_t kDefaultTcpPort = 20058;

// An EPC and where it can be seen, for an explicit population.
struct TagSpec {
    Epc epc{};
    std::uint8_t antennaMask = kAllAntennas;
};

struct SimulatorConfig {
    // Population: the explicit tags when not empty, else tagCount tags drawn from seed.
    std::vector<TagSpec> tags;
    std::size_t tagCount = 8;
    std::uint32_t seed = 1;
    // Antennas of generated tags: 0 gives each a random non-empty subset drawn from seed.
    std::uint8_t generatedAntennaMask = 0;
    // Tag reports per second while an inventory runs; 0 sends as fast as the link takes them.
    double reportsPerSecond = 500.0;
    std::uint8_t deviceNumber = 1;
    std::string version = "Tessu Sim v1.3.0"; // sent as 16 bytes, cut or padded with zeros
    AntennaBlock antennas;                    // default: all four on, 200 ms, 30.0 dBm
    Faults faults;
};

class Simulator {
  public:
    explicit Simulator(SimulatorConfig config = {});
    ~Simulator(); // stops everything
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // ---- Serving -----------------------------------------------------------------------

    // Serves the TCP frame variant on 127.0.0.1 (port 0: ephemeral). Returns the bound port,
    // 0 on failure. Clients are served one after another.
    std::uint16_t startTcp(std::uint16_t port = 0);
    // Creates a pseudo-terminal serving the serial variant, sets TESSU_COM<comNumber> to its
    // slave path and returns that path ("" on failure).
    std::string startPty(int comNumber);
    // Closes every connection and the pseudo-terminal; the model keeps its state.
    void stop();

    std::uint16_t tcpPort() const; // 0 when not serving TCP
    std::string ptyPath() const;   // "" when no pseudo-terminal
    bool tcpClientConnected() const;

    // ---- Tags --------------------------------------------------------------------------

    std::vector<Tag> tags() const;
    std::optional<Tag> findTag(const Epc& epc) const;
    // A bank's bytes (2 per word); empty when no tag has this EPC.
    Bytes readBank(const Epc& epc, Bank bank) const;
    void addTag(Tag tag); // banks are normalised to their sizes
    void setTags(std::vector<Tag> tags);
    bool removeTag(const Epc& epc);
    // Applies change to the tag with this EPC under the model's lock; false when none.
    bool updateTag(const Epc& epc, const std::function<void(Tag&)>& change);
    // The tag that tag commands act on: the first tag in list order that is not killed and is
    // visible on an enabled antenna.
    std::optional<Tag> addressedTag() const;

    // ---- Reader state ------------------------------------------------------------------

    AntennaBlock antennas() const;
    void setAntennas(const AntennaBlock& block);
    ReaderSettings settings() const;
    void setDeviceNumber(std::uint8_t number);
    void setDigitalInputs(std::uint8_t input1, std::uint8_t input2);
    // The 16-byte records held in the tag buffer, one per distinct EPC, oldest first.
    std::vector<Bytes> tagBuffer() const;
    void setReportRate(double reportsPerSecond);

    // ---- Faults ------------------------------------------------------------------------

    Faults faults() const;
    void setFaults(const Faults& faults);

    // ---- What clients did --------------------------------------------------------------

    // Good frames received, by command code (bad frames are skipped and not counted).
    std::size_t requestCount(std::uint8_t code) const;
    std::map<std::uint8_t, std::size_t> requestCounts() const;
    void clearRequestCounts();
    // Waits (bounded) until at least count frames with this code have arrived.
    bool waitForRequests(std::uint8_t code, std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    std::size_t reportsSent() const; // tag reports written, all connections
    bool inventoryRunning() const;
    // Waits (bounded) until no inventory runs on any connection.
    bool waitForInventoryIdle(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tessu::sim

#endif
