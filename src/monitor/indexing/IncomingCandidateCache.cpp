#include "monitor/indexing/IncomingCandidateCache.hpp"

#include "core/store/FingerprintStore.hpp"

namespace veradon {

IncomingCandidateCache::IncomingCandidateCache(std::shared_ptr<FingerprintStore> store, Loader loader,
                                               VerificationLoader verificationLoader)
    : store_(std::move(store)), loader_(std::move(loader)), verificationLoader_(std::move(verificationLoader)) {
    if (!loader_) {
        loader_ = [store = store_.get()](const std::string& path) { return store->loadCandidate(path); };
    }
    if (!verificationLoader_) {
        verificationLoader_ = [store = store_.get()](const FileURL& url) {
            return store->candidateVerificationFingerprint(url);
        };
    }
}

std::vector<VideoAsset> IncomingCandidateCache::candidates(const VideoMetadata& metadata, std::string_view incomingPath) {
    const auto rows = store_->incomingCandidateRows(metadata, incomingPath);
    std::vector<VideoAsset> assets;
    std::lock_guard lock(mutex_);
    for (const auto& row : rows) {
        auto found = entries_.find(row.path);
        if (found != entries_.end() && found->second.revision == row.revision) {
            if (found->second.asset) assets.push_back(*found->second.asset);
            continue;
        }
        Entry entry{row.revision, loader_(row.path), std::nullopt};
        if (entry.asset) {
            entry.asset->verificationFingerprint.reset();
            assets.push_back(*entry.asset);
        }
        if (found != entries_.end()) {
            found->second = std::move(entry);
        } else if (entries_.size() < kMaximumEntries) {
            entries_.emplace(row.path, std::move(entry));
        }
    }
    return assets;
}

std::optional<VisualFingerprint> IncomingCandidateCache::verification(const VideoAsset& candidate) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(candidate.url.path());
    const bool cached = found != entries_.end() && found->second.asset && found->second.asset->id == candidate.id;
    if (cached && found->second.verification) return *found->second.verification;
    auto fingerprint = verificationLoader_(candidate.url);
    if (cached) found->second.verification = fingerprint;
    return fingerprint;
}

void IncomingCandidateCache::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

} // namespace veradon
