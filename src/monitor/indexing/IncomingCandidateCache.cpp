#include "monitor/indexing/IncomingCandidateCache.hpp"

#include "core/store/FingerprintStore.hpp"

namespace veradon {

IncomingCandidateCache::IncomingCandidateCache(std::shared_ptr<FingerprintStore> store, Loader loader)
    : store_(std::move(store)), loader_(std::move(loader)) {
    if (!loader_) {
        loader_ = [store = store_.get()](const std::string& path) { return store->loadCandidate(path); };
    }
}

std::vector<VideoAsset> IncomingCandidateCache::candidates(const VideoMetadata& metadata, std::string_view incomingPath) {
    const auto rows = store_->incomingCandidateRows(metadata, incomingPath);
    std::vector<VideoAsset> assets;
    std::lock_guard lock(mutex_);
    for (const auto& row : rows) {
        auto found = entries_.find(row.path);
        if (found == entries_.end() || found->second.revision != row.revision) {
            Entry entry{row.revision, loader_(row.path)};
            if (entry.asset) entry.asset->verificationFingerprint.reset();
            if (found != entries_.end()) {
                found->second = std::move(entry);
            } else {
                // Past the bound the batch starts afresh rather than growing without end.
                if (entries_.size() >= kMaximumEntries) entries_.clear();
                found = entries_.emplace(row.path, std::move(entry)).first;
            }
        }
        if (found->second.asset) assets.push_back(*found->second.asset);
    }
    return assets;
}

void IncomingCandidateCache::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

} // namespace veradon
