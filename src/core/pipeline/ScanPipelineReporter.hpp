#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "core/pipeline/ScanPipeline.hpp"
#include "platform/concurrency/MainExecutor.hpp"

namespace veradon {

// Hands the events of one scan to the caller's handler on the main executor, one at a time, and
// waits until the handler has returned. Used on the scan's thread only.
class ScanPipeline::Reporter {
public:
    Reporter(MainExecutor& mainExecutor, const EventHandler& handler) : main_(mainExecutor), handler_(handler) {}

    void send(ScanEvent::Payload payload) {
        const ScanEvent event{std::move(payload)};
        if (!handler_) return;
        main_.call([&] { handler_(event); });
    }
    void progress(const ScanProgress& progress) { send(ScanEvent::Progress{progress}); }
    void warning(std::string text) { send(ScanEvent::Warning{std::move(text)}); }

private:
    MainExecutor& main_;
    const EventHandler& handler_;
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
