/*
 * Builds the exception for a run that failed or timed out, with a localized message composed once
 * at construction. The two factories fill the fields that their kind does not use with neutral
 * values, and describe() picks the wording by kind.
 */
#include "core/process/ProcessRunnerError.hpp"

#include "core/base/Localization.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/text/Text.hpp"

namespace veradon {
namespace {

std::string describe(ProcessRunnerError::Kind kind, const FileURL& executable, std::int32_t exitCode,
                     const std::string& stderr, double timeout) {
    const std::string tool = executable.lastPathComponent();
    if (kind == ProcessRunnerError::Kind::timedOut) {
        // Whole seconds, cut off rather than rounded: 1.9 is shown as 1 and takes the singular.
        const std::int64_t seconds = numbers::truncatedInt64(timeout);
        return L10n::plural("%@ timed out after %ld second.", "%@ timed out after %ld seconds.", seconds, {tool, seconds});
    }
    const std::string message = text::trimmed(stderr);
    if (!message.empty()) {
        return L10n::format("%@ exited with code %d: %@", {tool, std::int64_t{exitCode}, message});
    }
    return L10n::format("%@ exited with code %d.", {tool, std::int64_t{exitCode}});
}

} // namespace

// The base class is initialized first, so describe() reads the parameters before the members move
// from them.
ProcessRunnerError::ProcessRunnerError(Kind kind, FileURL executable, std::vector<std::string> arguments,
                                       std::int32_t exitCode, std::string stderr, double timeout)
    : std::runtime_error(describe(kind, executable, exitCode, stderr, timeout)),
      kind_(kind),
      executable_(std::move(executable)),
      arguments_(std::move(arguments)),
      exitCode_(exitCode),
      stderr_(std::move(stderr)),
      timeout_(timeout) {}

ProcessRunnerError ProcessRunnerError::failed(FileURL executable, std::vector<std::string> arguments,
                                              std::int32_t exitCode, std::string stderr) {
    // Bytes that are not valid UTF-8 are dropped as a whole, so the message falls back to the form
    // with the exit code alone.
    if (!text::isValidUtf8(stderr)) stderr.clear();
    return {Kind::failed, std::move(executable), std::move(arguments), exitCode, std::move(stderr), 0};
}

ProcessRunnerError ProcessRunnerError::timedOut(FileURL executable, std::vector<std::string> arguments, double timeout) {
    return {Kind::timedOut, std::move(executable), std::move(arguments), 0, {}, timeout};
}

} // namespace veradon
