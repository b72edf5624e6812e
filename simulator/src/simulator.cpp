/*
 * Public Simulator facade over one ReaderModel, held behind a private Impl. TCP and
 * pseudo-terminal servers are created on demand and all share that model, so state set here is
 * seen by every client. serversMutex guards only the server pointers; the model has its own lock,
 * and the tag, settings, fault and count calls forward straight to it.
 */
#include "tessu_sim/simulator.h"

#include <mutex>

#include "pty_server.h"
#include "reader_model.h"
#include "tcp_server.h"

namespace tessu::sim {

struct Simulator::Impl {
    explicit Impl(const SimulatorConfig& config) : model(config) {}

    ReaderModel model;
    mutable std::mutex serversMutex;
    std::unique_ptr<TcpServer> tcp;
    std::vector<std::unique_ptr<PtyServer>> ptys;
};

Simulator::Simulator(SimulatorConfig config) : impl_(std::make_unique<Impl>(config)) {}

// Destruction goes through stop, so servers are torn down before the model they reference.
Simulator::~Simulator() {
    stop();
}

std::uint16_t Simulator::startTcp(std::uint16_t port) {
    std::lock_guard lock(impl_->serversMutex);
    // Only one TCP server may run: a second call returns 0, as does a failed bind. The server is
    // kept only when a port was bound.
    if (impl_->tcp)
        return 0;
    auto server = std::make_unique<TcpServer>(impl_->model);
    const std::uint16_t bound = server->start(port);
    if (bound != 0)
        impl_->tcp = std::move(server);
    return bound;
}

// Unlike TCP, any number of pseudo-terminals may be started. Each successful one is appended, and
// a failed one is discarded.
std::string Simulator::startPty(int comNumber) {
    std::lock_guard lock(impl_->serversMutex);
    auto server = std::make_unique<PtyServer>(impl_->model);
    std::string path = server->start(comNumber);
    if (!path.empty())
        impl_->ptys.push_back(std::move(server));
    return path;
}

void Simulator::stop() {
    std::unique_ptr<TcpServer> tcp;
    std::vector<std::unique_ptr<PtyServer>> ptys;
    {
        std::lock_guard lock(impl_->serversMutex);
        // Ownership moves to locals under the lock, and the servers are destroyed when these
        // locals leave scope.
        tcp = std::move(impl_->tcp);
        ptys = std::move(impl_->ptys);
    }
    // Destroyed outside the lock: their threads may still be finishing a write.
}

std::uint16_t Simulator::tcpPort() const {
    std::lock_guard lock(impl_->serversMutex);
    return impl_->tcp ? impl_->tcp->port() : 0;
}

std::string Simulator::ptyPath() const {
    std::lock_guard lock(impl_->serversMutex);
    // Only the first started pseudo-terminal's path is reported.
    return impl_->ptys.empty() ? std::string() : impl_->ptys.front()->path();
}

bool Simulator::tcpClientConnected() const {
    std::lock_guard lock(impl_->serversMutex);
    return impl_->tcp && impl_->tcp->clientConnected();
}

std::vector<Tag> Simulator::tags() const {
    return impl_->model.tags();
}
std::optional<Tag> Simulator::findTag(const Epc& epc) const {
    return impl_->model.findTag(epc);
}

Bytes Simulator::readBank(const Epc& epc, Bank bank) const {
    const auto tag = impl_->model.findTag(epc);
    // Returns a copy of the bank, or empty bytes when no tag has this EPC.
    return tag ? tag->bank(bank) : Bytes();
}

void Simulator::addTag(Tag tag) {
    impl_->model.addTag(std::move(tag));
}
void Simulator::setTags(std::vector<Tag> tags) {
    impl_->model.setTags(std::move(tags));
}
bool Simulator::removeTag(const Epc& epc) {
    return impl_->model.removeTag(epc);
}

bool Simulator::updateTag(const Epc& epc, const std::function<void(Tag&)>& change) {
    return impl_->model.updateTag(epc, change);
}

std::optional<Tag> Simulator::addressedTag() const {
    return impl_->model.addressedTag();
}
AntennaBlock Simulator::antennas() const {
    return impl_->model.antennas();
}
void Simulator::setAntennas(const AntennaBlock& block) {
    impl_->model.setAntennas(block);
}
ReaderSettings Simulator::settings() const {
    return impl_->model.settings();
}
void Simulator::setDeviceNumber(std::uint8_t number) {
    impl_->model.setDeviceNumber(number);
}

void Simulator::setDigitalInputs(std::uint8_t input1, std::uint8_t input2) {
    impl_->model.setDigitalInputs(input1, input2);
}

std::vector<Bytes> Simulator::tagBuffer() const {
    std::vector<Bytes> records;
    // The frame code stored with each report is dropped; only its 16-byte record is returned.
    for (const BufferedReport& report : impl_->model.bufferedReports())
        records.emplace_back(report.record.begin(), report.record.end());
    return records;
}

void Simulator::setReportRate(double reportsPerSecond) {
    impl_->model.setReportRate(reportsPerSecond);
}

Faults Simulator::faults() const {
    return impl_->model.faults();
}
void Simulator::setFaults(const Faults& faults) {
    impl_->model.setFaults(faults);
}

std::size_t Simulator::requestCount(std::uint8_t code) const {
    return impl_->model.requestCount(code);
}

std::map<std::uint8_t, std::size_t> Simulator::requestCounts() const {
    return impl_->model.requestCounts();
}

void Simulator::clearRequestCounts() {
    impl_->model.clearRequestCounts();
}

bool Simulator::waitForRequests(std::uint8_t code, std::size_t count,
                                std::chrono::milliseconds timeout) const {
    return impl_->model.waitForRequests(code, count, timeout);
}

std::size_t Simulator::reportsSent() const {
    return impl_->model.reportsSent();
}
bool Simulator::inventoryRunning() const {
    return impl_->model.inventoryRunning();
}

bool Simulator::waitForInventoryIdle(std::chrono::milliseconds timeout) const {
    return impl_->model.waitForInventoryIdle(timeout);
}

} // namespace tessu::sim
