#pragma once

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/media/VideoContentExtracting.hpp"
#include "core/media/VisualFingerprintExtractor.hpp"

namespace veradon::test {

// The libav back end, remembering the path of every file it is asked to open, one entry per call,
// and counting the calls that let go of upcoming samples. Thread-safe.
class RecordingVideoContentExtractor final : public VideoContentExtracting {
public:
    explicit RecordingVideoContentExtractor(VisualFingerprintExtractor::Options options = {}) : inner_(options) {}

    std::string decoderName() const override { return inner_.decoderName(); }
    VideoMetadata metadata(const FileURL& url) override {
        record(url);
        return inner_.metadata(url);
    }
    VisualFingerprint fingerprint(const FileURL& url, VisualFingerprintMode mode,
                                  const std::optional<VisualFingerprint>& reusing) override {
        record(url);
        return inner_.fingerprint(url, mode, reusing);
    }
    Bitmap thumbnail(const FileURL& url, double seconds, Size maximumSize) override {
        record(url);
        return inner_.thumbnail(url, seconds, maximumSize);
    }

    void forgetUpcomingSamples() override {
        ++forgetCalls_;
        inner_.forgetUpcomingSamples();
    }
    int forgetCalls() const { return forgetCalls_; }
    std::size_t upcomingSampleCount() const { return inner_.upcomingSampleCount(); }

    // The paths of the calls since the last `clear`, in call order.
    std::vector<std::string> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }
    // How many of those calls opened a file whose path starts with `folder`.
    int openedUnder(const std::string& folder) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count_if(opened_.begin(), opened_.end(),
                                              [&](const std::string& path) { return path.starts_with(folder); }));
    }
    void clear() {
        std::lock_guard lock(mutex_);
        opened_.clear();
    }

private:
    void record(const FileURL& url) {
        std::lock_guard lock(mutex_);
        opened_.push_back(url.path());
    }

    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    std::atomic<int> forgetCalls_{0};
    VisualFingerprintExtractor inner_;
};

} // namespace veradon::test
