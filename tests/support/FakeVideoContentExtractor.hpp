#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/video/VideoMetadata.hpp"
#include "core/model/fingerprint/VisualFingerprint.hpp"
#include "core/model/fingerprint/VisualFingerprintMode.hpp"
#include "core/media/VideoContentExtracting.hpp"
#include "platform/image/Bitmap.hpp"

namespace veradon::test {

// A media back end whose answers the test scripts; every call is recorded. An operation without a
// script fails with std::runtime_error("<name> failed").
class FakeVideoContentExtractor final : public VideoContentExtracting {
public:
    struct Call {
        std::string operation; // "metadata", "fingerprint" or "thumbnail"
        std::string path;
        double seconds = 0;
        Size maximumSize;
    };

    explicit FakeVideoContentExtractor(std::string name) : name_(std::move(name)) {}

    std::function<VideoMetadata(const FileURL&)> onMetadata;
    std::function<VisualFingerprint(const FileURL&, VisualFingerprintMode, const std::optional<VisualFingerprint>&)> onFingerprint;
    std::function<Bitmap(const FileURL&, double, Size)> onThumbnail;

    // A fake under the back end's decoder name that forwards every call to it: counts the files a
    // real back end opens.
    static std::shared_ptr<FakeVideoContentExtractor> forwardingTo(std::shared_ptr<VideoContentExtracting> backEnd) {
        auto fake = std::make_shared<FakeVideoContentExtractor>(backEnd->decoderName());
        fake->forwardTo(std::move(backEnd));
        return fake;
    }

    // Answers every call with what `backEnd` answers, still recording it.
    void forwardTo(std::shared_ptr<VideoContentExtracting> backEnd) {
        onMetadata = [backEnd](const FileURL& url) { return backEnd->metadata(url); };
        onFingerprint = [backEnd](const FileURL& url, VisualFingerprintMode mode,
                                  const std::optional<VisualFingerprint>& reusing) {
            return backEnd->fingerprint(url, mode, reusing);
        };
        onThumbnail = [backEnd](const FileURL& url, double seconds, Size maximumSize) {
            return backEnd->thumbnail(url, seconds, maximumSize);
        };
    }

    std::string decoderName() const override { return name_; }

    VideoMetadata metadata(const FileURL& url) override {
        record({"metadata", url.path(), 0, {}});
        if (!onMetadata) throw std::runtime_error(name_ + " failed");
        return onMetadata(url);
    }
    VisualFingerprint fingerprint(const FileURL& url, VisualFingerprintMode mode,
                                  const std::optional<VisualFingerprint>& reusing) override {
        record({"fingerprint", url.path(), 0, {}});
        if (!onFingerprint) throw std::runtime_error(name_ + " failed");
        return onFingerprint(url, mode, reusing);
    }
    Bitmap thumbnail(const FileURL& url, double seconds, Size maximumSize) override {
        record({"thumbnail", url.path(), seconds, maximumSize});
        if (!onThumbnail) throw std::runtime_error(name_ + " failed");
        return onThumbnail(url, seconds, maximumSize);
    }

    std::vector<Call> calls() const {
        std::lock_guard guard(mutex_);
        return calls_;
    }
    std::size_t callCount() const {
        std::lock_guard guard(mutex_);
        return calls_.size();
    }
    void clearCalls() {
        std::lock_guard guard(mutex_);
        calls_.clear();
    }

    // Counted apart from calls(): a scan or a check makes one at its end.
    void forgetUpcomingSamples() override {
        std::lock_guard guard(mutex_);
        ++forgetCalls_;
    }
    int forgetCalls() const {
        std::lock_guard guard(mutex_);
        return forgetCalls_;
    }

private:
    void record(Call call) {
        std::lock_guard guard(mutex_);
        calls_.push_back(std::move(call));
    }

    std::string name_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    int forgetCalls_ = 0;
};

} // namespace veradon::test
