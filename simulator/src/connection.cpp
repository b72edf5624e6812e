/*
 * Serves one client descriptor in a poll loop. Each pass picks up changed faults, ends the
 * inventory if the model's stop epoch moved, adds reports while the outgoing backlog is small,
 * flushes due frames, and then sleeps until input, writability, the wake descriptor or the next
 * due frame or read. Incoming bytes go through the codec parser one at a time, and each complete
 * frame is answered and then counted in the model. Inventories are started and ended only through
 * startInventory and endInventory, so every inventoryStarted call on the model is matched by one
 * inventoryEnded.
 */
#include "connection.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "command_codes.h"

namespace tessu::sim {

namespace {

// Reports are made only while less than this is waiting to go out, so a slow client slows
// the inventory down instead of filling memory.
constexpr std::size_t kBacklogBytes = 32 * 1024;
// Caps the reads one pass may add, so an unpaced run (rate 0) still returns to poll and input
// between batches.
constexpr std::size_t kMaxReadsPerStep = 256;
// Longest sleep: the run also watches for a stop frame that came on another connection.
constexpr int kMaxPollMs = 50;
constexpr std::size_t kReadChunk = 4096;

} // namespace

Connection::Connection(int fd, codec::Variant variant, bool isSocket, ReaderModel& model,
                       int wakeFd)
    : fd_(fd), variant_(variant), isSocket_(isSocket), model_(model), wakeFd_(wakeFd),
      output_(variant, isSocket, static_cast<std::uint32_t>(fd)), faults_(model.faults()),
      faultsGeneration_(model.faultsGeneration()) {}

// Ends a running inventory so the model sees the matching inventoryEnded even when the peer just
// leaves.
Connection::~Connection() {
    endInventory();
}

void Connection::serve() {
    for (;;) {
        const auto now = SteadyClock::now();
        refreshFaults();
        // A different stop epoch means a stop request reached the model after this run began,
        // possibly on another connection.
        if (inventory_ && model_.stopEpoch() != inventoryStopEpoch_)
            endInventory();
        if (inventory_)
            produceReports(now);

        // The close-after limit is passed down so flush never writes past that frame count.
        const auto result = output_.flush(fd_, now, faults_.closeAfterFrames);
        if (result == FrameOutput::Result::Broken)
            return;
        // Once the configured number of frames has gone out, a socket ends serving and the caller
        // closes it. A pseudo-terminal stays open but is marked hung up: its queue is dropped and
        // muted() holds until a new fault generation clears hungUp_.
        if (faults_.closeAfterFrames != 0 && !hungUp_ &&
            output_.framesSent() >= faults_.closeAfterFrames) {
            if (isSocket_)
                return;
            hungUp_ = true;
            output_.clear();
        }

        const bool blocked = result == FrameOutput::Result::Blocked;
        // POLLOUT is asked for only while a write would block; a writable descriptor would
        // otherwise end every poll at once.
        pollfd fds[2] = {{fd_, static_cast<short>(POLLIN | (blocked ? POLLOUT : 0)), 0},
                         {wakeFd_, POLLIN, 0}};
        // An interrupted poll just runs the loop again; any other poll error ends serving.
        if (poll(fds, 2, pollTimeoutMs(now, blocked)) < 0 && errno != EINTR)
            return;
        // Any event on the wake descriptor, or an error or invalid state on the client descriptor,
        // ends serving.
        if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLNVAL)))
            return;
        // POLLHUP also triggers a read, which then returns 0 and ends serving.
        if ((fds[0].revents & (POLLIN | POLLHUP)) && !readInput())
            return;
    }
}

// Sleeps at most 50 ms during an inventory and 1000 ms otherwise, and less if a frame or read is
// due sooner. While blocked, the next due frame is ignored because POLLOUT wakes the loop. With a
// full backlog the run's time is ignored because produceReports would do nothing. Example: a read
// due in 3.2 ms rounds up to 4 ms. A due time of min() gives 0, so poll only checks.
int Connection::pollTimeoutMs(SteadyClock::time_point now, bool blocked) const {
    auto wakeAt = now + std::chrono::milliseconds(inventory_ ? kMaxPollMs : 1000);
    if (!blocked)
        wakeAt = std::min(wakeAt, output_.nextDue());
    if (inventory_ && output_.pendingBytes() < kBacklogBytes)
        wakeAt = std::min(wakeAt, inventory_->nextEventTime());
    if (wakeAt <= now)
        return 0;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now);
    return static_cast<int>(wait.count());
}

// Reads one chunk per call. A would-block or interrupted read still counts as connected; end of
// file or any other error returns false.
bool Connection::readInput() {
    std::uint8_t chunk[kReadChunk];
    const ssize_t count = read(fd_, chunk, sizeof chunk);
    if (count == 0)
        return false;
    if (count < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    refreshFaults(); // a request answers under the faults set before it arrived
    for (ssize_t i = 0; i < count; ++i) {
        // Garbage, bad check bytes and oversize lengths never complete a frame: skipped.
        if (codec::parseByte(parser_, variant_, frame_.data(), chunk[i]))
            handleFrame(frame_[codec::kCodeOffset], frame_.data() + codec::kDataOffset,
                        static_cast<std::size_t>(parser_.payloadLength));
    }
    return true;
}

// The faults are a snapshot taken again only when the model's generation number changes, so a
// frame counts against the settings that were in force when it was handled.
void Connection::refreshFaults() {
    const std::uint64_t generation = model_.faultsGeneration();
    if (generation == faultsGeneration_)
        return;
    faultsGeneration_ = generation;
    faults_ = model_.faults();
    output_.resetFramesSent(); // "close after N frames" counts from the change
    hungUp_ = false;
}

void Connection::handleFrame(std::uint8_t code, const std::uint8_t* data, std::size_t length) {
    respond(code, data, length);
    // Counted once handled, so whoever waits for a request also sees what it did.
    model_.countRequest(code);
}

// Stop ends this connection's own run right away besides telling the model. An inventory request
// while muted or refusing starts nothing and gets no reply. Other codes get an answer only if they
// are request-reply codes. If the model returns no answer, nothing is sent.
void Connection::respond(std::uint8_t code, const std::uint8_t* data, std::size_t length) {
    switch (code) {
    case command::kStop:
        model_.requestInventoryStop();
        endInventory();
        return;
    case command::kSingleInventory:
    case command::kContinuousInventory:
        if (!muted() && !faults_.refuse)
            startInventory(code == command::kSingleInventory ? InventoryRun::Kind::Single
                                                             : InventoryRun::Kind::Continuous);
        return;
    case command::kReadTagBuffer:
        if (faults_.refuse)
            reply(code, {command::kStatusRefused});
        else
            sendTagBuffer();
        return;
    default:
        break;
    }
    if (!command::isRequestReply(code))
        return; // unknown codes are skipped, as the reader does
    if (faults_.refuse) {
        reply(code, {command::kStatusRefused});
        return;
    }
    if (auto answer = model_.answer(code, data, length))
        reply(code, *answer);
}

// Every reply is delayed by the current replyDelay, and nothing is queued while muted.
void Connection::reply(std::uint8_t code, const Bytes& data) {
    if (muted())
        return;
    output_.enqueue(code, data.data(), data.size(), SteadyClock::now() + faults_.replyDelay,
                    faults_);
}

// The buffered reports go out as the report frames they were, then a 0x3A frame closes the
// dump so a client does not wait for more.
void Connection::sendTagBuffer() {
    if (muted())
        return;
    // Every buffered record and the closing frame share one due time, so the whole dump leaves
    // together after the reply delay.
    const auto due = SteadyClock::now() + faults_.replyDelay;
    for (const BufferedReport& report : model_.bufferedReports())
        output_.enqueue(report.code, report.record.data(), report.record.size(), due, faults_);
    const std::uint8_t done = command::kStatusOk;
    output_.enqueue(command::kReadTagBuffer, &done, 1, due, faults_);
}

// Any running run is ended first, so a new request replaces it and the model's start and end calls
// stay paired. The source lambdas capture this and query the model each time, so a run sees
// changes to the antennas or tags at its next visit.
void Connection::startInventory(InventoryRun::Kind kind) {
    endInventory();
    InventorySource source{[this] { return model_.antennas(); },
                           [this](int antenna) { return model_.visibleTags(antenna); }};
    inventory_.emplace(kind, std::move(source), model_.reportRate(), SteadyClock::now());
    inventoryStopEpoch_ = model_.stopEpoch();
    model_.inventoryStarted();
}

void Connection::endInventory() {
    if (!inventory_)
        return;
    inventory_.reset();
    model_.inventoryEnded();
}

// At 32 KiB or more pending, the run is not advanced at all, so its reads wait; the run's catch-up
// cap limits the burst that follows.
void Connection::produceReports(SteadyClock::time_point now) {
    if (output_.pendingBytes() >= kBacklogBytes)
        return;
    events_.clear();
    inventory_->advance(now, kMaxReadsPerStep, events_);
    const std::uint8_t code = inventory_->kind() == InventoryRun::Kind::Single
                                  ? command::kSingleInventory
                                  : command::kContinuousInventory;
    // A finished run is ended before its last events are sent, so the model sees the end even when
    // those events go out muted.
    if (inventory_->finished())
        endInventory();
    if (muted() || events_.empty())
        return; // the field is still read, but nothing leaves a silent reader

    std::vector<TagRead> reads;
    for (const InventoryEvent& event : events_)
        if (event.kind == InventoryEvent::Kind::Read)
            reads.push_back(event.read);
    std::vector<ReportRecord> records;
    // The records are indexed one per read, in order, so this relies on buildReports producing
    // exactly one record for each read passed in.
    model_.buildReports(code, reads, records);
    std::size_t nextRecord = 0;
    for (const InventoryEvent& event : events_) {
        if (event.kind == InventoryEvent::Kind::Read) {
            const ReportRecord& record = records[nextRecord++];
            output_.enqueue(code, record.data(), record.size(), now, faults_);
        } else {
            // An antenna-done event becomes a one-byte frame under the single-inventory code,
            // holding kAntennaDoneMarker plus the antenna index; antenna 2 gives
            // kAntennaDoneMarker + 2.
            const auto marker =
                static_cast<std::uint8_t>(command::kAntennaDoneMarker + event.read.antenna);
            output_.enqueue(command::kSingleInventory, &marker, 1, now, faults_);
        }
    }
}

} // namespace tessu::sim
