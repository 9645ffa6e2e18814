#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/Log.hpp"

namespace veradon::test {

// Collects the log lines written while it exists, as "<category>: <message>", from any thread,
// with their levels. One at a time per process.
class CapturedLog {
public:
    CapturedLog() {
        std::lock_guard lock(mutex());
        storage().clear();
        levels().clear();
        Log::setSink(&capture);
    }
    ~CapturedLog() { Log::setSink(nullptr); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex());
        return storage();
    }
    // The lines written at level error or fault.
    std::vector<std::string> errors() const {
        std::lock_guard lock(mutex());
        std::vector<std::string> found;
        for (std::size_t i = 0; i < storage().size(); ++i) {
            if (levels()[i] == Log::Level::error || levels()[i] == Log::Level::fault) found.push_back(storage()[i]);
        }
        return found;
    }
    // How many lines contain `text`.
    long count(std::string_view text) const {
        const auto all = lines();
        return std::count_if(all.begin(), all.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& storage() {
        static std::vector<std::string> lines;
        return lines;
    }
    static std::vector<Log::Level>& levels() {
        static std::vector<Log::Level> kept;
        return kept;
    }
    static void capture(Log::Level level, std::string_view category, std::string_view message) {
        std::lock_guard lock(mutex());
        storage().push_back(std::string(category) + ": " + std::string(message));
        levels().push_back(level);
    }
};

} // namespace veradon::test
