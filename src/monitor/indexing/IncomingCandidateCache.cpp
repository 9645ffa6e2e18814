#include "monitor/indexing/IncomingCandidateCache.hpp"

#include <algorithm>
#include <utility>

#include "core/matching/MatchEngine.hpp"
#include "core/store/FingerprintStore.hpp"

namespace veradon {

namespace {

// What a fingerprint holds in memory: its frames with their gray pictures.
std::size_t heldBytes(const VisualFingerprint& fingerprint) {
    std::size_t bytes = sizeof(VisualFingerprint);
    for (const auto& frame : fingerprint.frames) {
        bytes += sizeof(FrameHash) + (frame.grayBytes ? frame.grayBytes->capacity() : 0);
    }
    return bytes;
}

} // namespace

IncomingCandidateCache::IncomingCandidateCache(std::shared_ptr<FingerprintStore> store, Loader loader,
                                               VerificationLoader verificationLoader, std::size_t fingerprintBudgetBytes)
    : store_(std::move(store)),
      loader_(std::move(loader)),
      verificationLoader_(std::move(verificationLoader)),
      fingerprintBudgetBytes_(fingerprintBudgetBytes),
      probeIndex_(MatchEngine::probeSummaryIndex()) {
    if (!loader_) {
        loader_ = [store = store_.get()](const std::string& path) { return store->loadCandidate(path); };
    }
    if (!verificationLoader_) {
        verificationLoader_ = [store = store_.get()](const FileURL& url) {
            return store->candidateVerificationFingerprint(url);
        };
    }
}

bool IncomingCandidateCache::Candidate::isStillIndexed() {
    if (!stillIndexed_) stillIndexed_ = row.isStillIndexed();
    return *stillIndexed_;
}

std::vector<IncomingCandidateCache::Candidate> IncomingCandidateCache::candidates(const VideoMetadata& metadata,
                                                                                  std::string_view incomingPath) {
    auto rows = store_->incomingCandidateRows(metadata, incomingPath);
    std::vector<Candidate> result;
    result.reserve(rows.size());
    std::lock_guard lock(mutex_);
    for (auto& row : rows) {
        auto found = entries_.find(row.path);
        if (found != entries_.end() && found->second.revision == row.revision) {
            if (found->second.candidate) {
                result.push_back(*found->second.candidate);
                result.back().row = std::move(row);
            }
            continue;
        }
        // A row is read only while its file is the indexed one: a file replaced on disk is no
        // candidate, and is read once it is indexed again (its revision changes then).
        if (!row.isStillIndexed()) continue;
        Entry entry{row.revision, std::nullopt, nullptr, std::nullopt};
        const std::string path = row.path;
        const bool held = found != entries_.end() || entries_.size() < kMaximumEntries;
        if (auto asset = loader_(path)) {
            asset->verificationFingerprint.reset();
            Candidate candidate;
            candidate.availability = asset->probeFingerprintAvailability();
            if (candidate.availability == VideoAsset::ProbeFingerprintAvailability::available) {
                candidate.probe = std::make_shared<const FingerprintSummary>(asset->fastFingerprint);
                if (held) {
                    candidate.probeID = ++lastProbeID_;
                    probeIndex_.insert(candidate.probeID, *candidate.probe);
                }
            }
            // The pictures stay on disk until a check needs them: most candidates never pass the screen.
            asset->fastFingerprint = VisualFingerprint::empty(asset->metadata.duration);
            candidate.asset = std::make_shared<const VideoAsset>(std::move(*asset));
            entry.candidate = candidate;
            candidate.row = std::move(row);
            candidate.stillIndexed_ = true;
            result.push_back(std::move(candidate));
        }
        if (found != entries_.end()) {
            forget(found->second);
            found->second = std::move(entry);
        } else if (held) {
            entries_.emplace(path, std::move(entry));
        } else {
            forget(entry);
        }
    }
    return result;
}

std::vector<FingerprintSummaryIndex::ID> IncomingCandidateCache::probeMayMatch(const FingerprintSummary& probe) const {
    std::lock_guard lock(mutex_);
    return probeIndex_.mayReach(probe);
}

std::optional<VideoAsset> IncomingCandidateCache::withFingerprints(const Candidate& candidate) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(candidate.asset->url.path());
    const bool cached = found != entries_.end() && found->second.candidate &&
                        found->second.candidate->asset == candidate.asset;
    if (cached && found->second.fingerprint) {
        VideoAsset asset = *candidate.asset;
        asset.fastFingerprint = *found->second.fingerprint;
        return asset;
    }
    // Not held: read. A row that now stands for another file is no longer this candidate.
    auto asset = loader_(candidate.asset->url.path());
    if (!asset || asset->id != candidate.asset->id) return std::nullopt;
    asset->verificationFingerprint.reset();
    if (cached && !asset->fastFingerprint.frames.empty()) {
        auto held = std::make_shared<const VisualFingerprint>(asset->fastFingerprint);
        if (reserve(heldBytes(*held))) found->second.fingerprint = std::move(held);
    }
    return asset;
}

std::optional<VisualFingerprint> IncomingCandidateCache::verification(const VideoAsset& candidate) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(candidate.url.path());
    const bool cached = found != entries_.end() && found->second.candidate &&
                        found->second.candidate->asset->id == candidate.id;
    if (cached && found->second.verification) return *found->second.verification;
    auto fingerprint = verificationLoader_(candidate.url);
    if (cached) {
        found->second.verification = fingerprint;
        if (*found->second.verification && !reserve(heldBytes(**found->second.verification))) {
            found->second.verification.reset(); // over the budget: read again when asked again
        }
    }
    return fingerprint;
}

void IncomingCandidateCache::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    probeIndex_.clear();
    fingerprintBytes_ = 0;
}

std::size_t IncomingCandidateCache::fingerprintBytes() const {
    std::lock_guard lock(mutex_);
    return fingerprintBytes_;
}

bool IncomingCandidateCache::reserve(std::size_t bytes) {
    if (bytes > fingerprintBudgetBytes_ - fingerprintBytes_) return false;
    fingerprintBytes_ += bytes;
    return true;
}

void IncomingCandidateCache::forget(const Entry& entry) {
    std::size_t bytes = entry.fingerprint ? heldBytes(*entry.fingerprint) : 0;
    if (entry.verification && *entry.verification) bytes += heldBytes(**entry.verification);
    fingerprintBytes_ -= std::min(bytes, fingerprintBytes_);
}

} // namespace veradon
