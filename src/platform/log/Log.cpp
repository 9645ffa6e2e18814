/*
 * Turns each message into its visible form, then gives it to the sink if one is set or else prints
 * it to standard error. The mutex guards the subsystem name and keeps printed lines whole; the
 * sink is a separate atomic.
 */
#include "platform/log/Log.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/log/LogText.hpp"

namespace veradon {
namespace {
std::mutex gMutex;
std::string gSubsystem = "com.orvanta.Tessalin";
std::atomic<Log::Sink> gSink{nullptr};

const char* levelName(Log::Level level) {
    switch (level) {
    case Log::Level::debug: return "debug";
    case Log::Level::info: return "info";
    case Log::Level::notice: return "notice";
    case Log::Level::error: return "error";
    case Log::Level::fault: return "fault";
    }
    return "info";
}
} // namespace

void Log::setSubsystem(std::string subsystem) {
    std::lock_guard lock(gMutex);
    gSubsystem = std::move(subsystem);
}

std::string Log::subsystem() {
    std::lock_guard lock(gMutex);
    return gSubsystem;
}

void Log::setSink(Sink sink) { gSink.store(sink); }

void Log::write(Level level, std::string_view category, std::string_view text) {
    const std::string message = logText::visible(text);
    // Loaded once, so a concurrent setSink cannot swap it between test and call. It runs without
    // the mutex and may call Log::subsystem.
    if (const Sink sink = gSink.load()) {
        sink(level, category, message);
        return;
    }
    std::lock_guard lock(gMutex);
    // Lengths are passed because a string_view need not end in a null byte.
    std::fprintf(stderr, "[%s:%.*s] %s: %.*s\n", gSubsystem.c_str(), static_cast<int>(category.size()),
                 category.data(), levelName(level), static_cast<int>(message.size()), message.data());
}

} // namespace veradon
