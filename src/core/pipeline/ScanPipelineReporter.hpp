#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pipeline/ScanPipeline.hpp"
#include "platform/concurrency/MainExecutor.hpp"

namespace veradon {

// Hands the events of one phase of a scan to the caller's handler on the main executor, in the
// order they were sent, several per turn of the main executor: the scan thread queues an event and
// goes on, and waits only while `capacity` events are queued (a slow handler holds the scan back)
// and in `finished`, which returns once every queued event was handled. No event is left out, not
// even a progress event that a later one makes stale, so that the handler sees the same events
// whatever the timing. When the handler throws, the events queued after that one are dropped and the
// handler's exception is thrown on the scan thread by the next `send` or by `finished`. Destroyed
// without `finished` (the phase failed), it still has the queued events handled, as far as the
// handler lets it, and ignores a handler's exception. The handler is never called after the
// reporter is gone. A delivery the main executor discards without running ends the reporter's
// events with an error. Used on the scan's thread only.
//
// A stage that sends several events per file can hold them back (`holdEvents`, until
// `releaseEvents`): they then wait on the scan thread and reach the queue together at each
// `handOver` (and whenever `capacity` of them wait), one lock and at most one wake of the main
// executor for many events, in the same order. `releaseEvents`, `flush`, `finished` and the
// destructor hand them over first; while events are held, the handler's exception is thrown by the
// next hand-over rather than by the next `send`.
class ScanPipeline::Reporter {
public:
    static constexpr std::size_t kDefaultCapacity = 256;

    Reporter(MainExecutor& mainExecutor, const EventHandler& handler, std::size_t capacity = kDefaultCapacity);
    ~Reporter();
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    void send(ScanEvent::Payload payload);
    void progress(const ScanProgress& progress) { send(ScanEvent::Progress{progress}); }
    void warning(std::string text) { send(ScanEvent::Warning{std::move(text)}); }

    // From now on the events sent wait for `handOver`.
    void holdEvents() { holding_ = true; }
    // Queues the events held so far; throws the handler's exception.
    void handOver();
    // Queues the events held so far and sends the next ones as they come.
    void releaseEvents() {
        holding_ = false;
        handOver();
    }

    // Holds the events sent while it lives. `release` queues them and sends the next ones as they
    // come. Left without `release` (the work it covers threw), it ends the hold all the same and
    // queues what it held, ignoring a handler's exception: an error is on its way already.
    class HeldEvents {
    public:
        explicit HeldEvents(Reporter& reporter) : reporter_(reporter) { reporter_.holdEvents(); }
        ~HeldEvents() {
            if (released_) return;
            reporter_.holding_ = false;
            try {
                reporter_.handOver();
            } catch (...) {
            }
        }
        HeldEvents(const HeldEvents&) = delete;
        HeldEvents& operator=(const HeldEvents&) = delete;
        void release() {
            released_ = true;
            reporter_.releaseEvents();
        }

    private:
        Reporter& reporter_;
        bool released_ = false;
    };

    // Waits until every event sent so far has been handled; throws the handler's exception.
    void flush();
    // `result`, once every event was handled: how a phase returns what it made.
    template <typename Result>
    Result finished(Result result) {
        flush();
        return result;
    }

private:
    class Queue; // shared with the deliveries posted on the main executor
    std::shared_ptr<Queue> queue_; // none without a handler
    std::size_t capacity_;
    bool holding_ = false;
    std::vector<ScanEvent> held_; // sent while holding, not yet queued
};

namespace scan_pipeline_detail {
// The error's own user-readable description.
std::string describe(const std::exception_ptr& error);
// The warning a stage gives for a file it could not handle: none for a cancellation; the error's
// own text for a file that looks damaged or incomplete; otherwise `format` filled with the file's
// name and the error's description. A store write refused for a full disk is no fault of the file:
// it is thrown as DiskFullError and ends the scan.
std::optional<std::string> failureWarning(std::string_view format, const std::string& name,
                                          const std::exception_ptr& error);
} // namespace scan_pipeline_detail

} // namespace veradon
