/*
 * Keeps candidates for incoming videos in memory by path and row revision, so that repeated
 * lookups load only new or changed rows. `candidates` hands out copies without pictures and files
 * their probe summaries in an index, which `probeMayMatch` and `mayMatch` use for screening;
 * `withFingerprints` and `verification` then fetch the pictures. These share one byte budget, and
 * the least recently used entries give theirs up first. One mutex guards entries, index, recency
 * list and counts; the helpers that change them expect their caller to hold it.
 */
#include "monitor/indexing/IncomingCandidateCache.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/matching/MatchEngine.hpp"
#include "core/store/FingerprintStore.hpp"

namespace veradon {

namespace {

// What a fingerprint holds in memory: its frames with their gray and colour pictures.
std::size_t heldBytes(const VisualFingerprint& fingerprint) {
    std::size_t bytes = sizeof(VisualFingerprint);
    for (const auto& frame : fingerprint.frames) {
        bytes += sizeof(FrameHash) + (frame.grayBytes ? frame.grayBytes->capacity() : 0) + frame.colourBytes.heldBytes();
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
        // The default loaders capture a plain pointer; store_ shares ownership and keeps the store
        // alive for them.
        loader_ = [store = store_.get()](const std::string& path) { return store->loadCandidate(path); };
    }
    if (!verificationLoader_) {
        verificationLoader_ = [store = store_.get()](const FileURL& url) {
            return store->candidateVerificationFingerprint(url);
        };
    }
}

bool IncomingCandidateCache::Candidate::qualifies() {
    // The verdict is worked out once per candidate object, and an excluded path skips the check of
    // the row.
    if (!qualifies_) qualifies_ = !(exclusions_ && exclusions_->contains(FileURL(row.path))) && row.isStillIndexed();
    return *qualifies_;
}

std::vector<IncomingCandidateCache::Candidate> IncomingCandidateCache::candidates(const VideoMetadata& metadata,
                                                                                  std::string_view incomingPath) {
    // The query runs before the mutex is taken, so other threads can use the cache meanwhile.
    auto rows = store_->incomingCandidateRows(metadata, incomingPath);
    const auto exclusions = std::make_shared<CleanupScanExclusions::Matcher>();
    std::vector<Candidate> result;
    result.reserve(rows.size());
    std::lock_guard lock(mutex_);
    counts_.listed += rows.size();
    // At the limit, entries outside this listing make room. If listed ones still fill the cache,
    // further rows are served without being kept.
    if (entries_.size() >= kMaximumEntries) keepOnly(rows);
    for (auto& row : rows) {
        auto found = entries_.find(row.path);
        if (found != entries_.end() && found->second.revision == row.revision) {
            // A current entry without a candidate records that the loader found nothing, so the
            // row is skipped without another read.
            if (found->second.candidate) {
                result.push_back(*found->second.candidate);
                // The copy takes this lookup's row and exclusions. Unlike a freshly read candidate
                // it has not been judged here, so its verdict is formed when qualifies() is
                // called.
                result.back().row = std::move(row);
                result.back().exclusions_ = exclusions;
            }
            continue;
        }
        // A row is read only while it qualifies: a file replaced on disk is no candidate, and is read
        // once it is indexed again (its revision changes then); one in a cleanup collection is asked
        // about again by the next lookup.
        Candidate candidate;
        candidate.row = std::move(row);
        candidate.exclusions_ = exclusions;
        if (!candidate.qualifies()) continue;
        if (found == entries_.end() && entries_.size() < kMaximumEntries) {
            found = entries_.emplace(candidate.row.path, Entry{}).first;
        } else if (found != entries_.end()) {
            // The old pictures and filed probe must go before the entry is overwritten, or their
            // bytes and ID would stay booked.
            forget(found->second);
            found->second = Entry{};
        }
        const bool held = found != entries_.end();
        ++counts_.rowsRead;
        auto asset = loader_(candidate.row.path);
        // Set after the loader returns, so a throw does not mark the entry current, and before the
        // null test, so an empty answer is remembered.
        if (held) found->second.revision = candidate.row.revision;
        if (!asset) continue;
        asset->verificationFingerprint.reset();
        candidate.availability = asset->probeFingerprintAvailability();
        if (candidate.availability == VideoAsset::ProbeFingerprintAvailability::available) {
            candidate.probe = std::make_shared<const FingerprintSummary>(asset->fastFingerprint);
            candidate.fast = asset->hasFastFingerprint();
            // Only kept entries are filed, because `forget` needs the entry to take the ID out of
            // the index again.
            if (held) {
                candidate.probeID = ++lastProbeID_;
                probeIndex_.insert(candidate.probeID, *candidate.probe);
            }
        }
        // The pictures stay on disk until a check needs them: most candidates never pass the screen.
        asset->fastFingerprint = VisualFingerprint::empty(asset->metadata.duration);
        candidate.asset = std::make_shared<const VideoAsset>(std::move(*asset));
        if (held) {
            // What the entry keeps is judged again by every lookup that lists it.
            Candidate& kept = found->second.candidate.emplace(candidate);
            kept.exclusions_.reset();
            kept.qualifies_.reset();
        }
        result.push_back(std::move(candidate));
    }
    return result;
}

std::vector<FingerprintSummaryIndex::ID> IncomingCandidateCache::probeMayMatch(const FingerprintSummary& probe) const {
    std::lock_guard lock(mutex_);
    return probeIndex_.mayReach(probe);
}

std::vector<bool> IncomingCandidateCache::mayMatch(const FingerprintSummary& probe,
                                                   std::span<const Candidate> candidates) const {
    std::lock_guard lock(mutex_);
    const auto named = probeIndex_.mayReach(probe);
    std::vector<bool> result;
    result.reserve(candidates.size());
    for (const auto& candidate : candidates) {
        const FingerprintSummaryIndex::ID id = candidate.probeID;
        // A candidate is ruled out only when it is filed, the index does not name it and the
        // levelled test does not pass it either. Unfiled or since removed IDs stay true, so
        // missing knowledge costs a check and not a match. The binary search needs the named IDs
        // in ascending order.
        result.push_back(id == kNotFiled || !probeIndex_.contains(id) || std::binary_search(named.begin(), named.end(), id) ||
                         (candidate.probe && MatchEngine::probeLevelledMayPass(probe, *candidate.probe)));
    }
    return result;
}

std::optional<VideoAsset> IncomingCandidateCache::withFingerprints(const Candidate& candidate) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(candidate.asset->url.path());
    // Comparing asset pointers ties the entry to this very candidate; after the row was read anew,
    // an older copy no longer counts as cached.
    const bool cached = found != entries_.end() && found->second.candidate &&
                        found->second.candidate->asset == candidate.asset;
    if (cached && found->second.fingerprint) {
        touch(found);
        // The shared asset carries an empty fast fingerprint, so the pictures go into a copy.
        VideoAsset asset = *candidate.asset;
        asset.fastFingerprint = *found->second.fingerprint;
        return asset;
    }
    // Not held: read. A row that now stands for another file is no longer this candidate.
    ++counts_.fingerprintsRead;
    auto asset = loader_(candidate.asset->url.path());
    if (!asset || asset->id != candidate.asset->id) {
        if (cached) { // gone or another file's now: read afresh when listed again
            forget(found->second);
            entries_.erase(found);
        }
        return std::nullopt;
    }
    asset->verificationFingerprint.reset();
    if (cached && !asset->fastFingerprint.frames.empty()) {
        auto held = std::make_shared<const VisualFingerprint>(asset->fastFingerprint);
        // Reserving comes first because it may empty this very entry, which would discard pictures
        // assigned earlier. When they exceed the budget the caller still gets them.
        if (reserve(found, heldBytes(*held))) found->second.fingerprint = std::move(held);
    }
    return asset;
}

std::optional<VisualFingerprint> IncomingCandidateCache::verification(const VideoAsset& candidate) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(candidate.url.path());
    const bool cached = found != entries_.end() && found->second.candidate &&
                        found->second.candidate->asset->id == candidate.id;
    if (cached && found->second.verification) {
        touch(found);
        return *found->second.verification;
    }
    ++counts_.verificationsRead;
    auto fingerprint = verificationLoader_(candidate.url);
    // The outer optional means "asked", the inner one "present". An absent fingerprint is
    // therefore remembered too, without using budget, until the entry is released.
    if (cached && (!fingerprint || reserve(found, heldBytes(*fingerprint)))) found->second.verification = fingerprint;
    return fingerprint;
}

void IncomingCandidateCache::clear() {
    std::lock_guard lock(mutex_);
    // Entries, index, recency list and byte total describe each other and are emptied together.
    // lastProbeID_ runs on, so candidates handed out earlier cannot share an ID with new ones.
    entries_.clear();
    probeIndex_.clear();
    recency_.clear();
    fingerprintBytes_ = 0;
}

std::size_t IncomingCandidateCache::fingerprintBytes() const {
    std::lock_guard lock(mutex_);
    return fingerprintBytes_;
}

IncomingCandidateCache::Counts IncomingCandidateCache::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

// Books `bytes` against the budget, or returns false when they exceed all of it. With a budget of
// 100, 80 held and 50 wanted, entries are released from the back until at most 50 are held.
bool IncomingCandidateCache::reserve(Entries::iterator entry, std::size_t bytes) {
    if (bytes > fingerprintBudgetBytes_) return false;
    touch(entry);
    // `touch` has put this entry in the list, so back() exists and the loop ends at the entry
    // itself at the latest.
    while (bytes > fingerprintBudgetBytes_ - fingerprintBytes_ && recency_.back() != entry->first) {
        release(entries_.at(recency_.back()));
    }
    if (bytes > fingerprintBudgetBytes_ - fingerprintBytes_) {
        // Only this entry's own pictures are left: they make room for the newer ones.
        release(entry->second);
        // `release` took the entry off the recency list; without this its new pictures could not
        // be found for eviction.
        touch(entry);
    }
    fingerprintBytes_ += bytes;
    return true;
}

void IncomingCandidateCache::touch(Entries::iterator entry) {
    if (entry->second.used) {
        // The front is the most recent. Splicing moves the node without invalidating the iterator
        // the entry holds.
        recency_.splice(recency_.begin(), recency_, *entry->second.used);
    } else {
        entry->second.used = recency_.insert(recency_.begin(), entry->first);
    }
}

void IncomingCandidateCache::release(Entry& entry) {
    std::size_t bytes = entry.fingerprint ? heldBytes(*entry.fingerprint) : 0;
    if (entry.verification && *entry.verification) bytes += heldBytes(**entry.verification);
    // Capped so that the unsigned total cannot wrap if the pictures now measure more than was
    // booked.
    fingerprintBytes_ -= std::min(bytes, fingerprintBytes_);
    entry.fingerprint.reset();
    entry.verification.reset();
    if (entry.used) recency_.erase(*entry.used);
    entry.used.reset();
}

// Has to run before an entry is erased or replaced, as the entry holds the only way back to its
// list node and filed probe.
void IncomingCandidateCache::forget(Entry& entry) {
    release(entry);
    if (entry.candidate && entry.candidate->probeID != kNotFiled) {
        probeIndex_.erase(entry.candidate->probeID, *entry.candidate->probe);
    }
}

void IncomingCandidateCache::keepOnly(const std::vector<FingerprintStore::CandidateRow>& rows) {
    // The views point into the paths of `rows`, which must stay unchanged while the set is in use.
    std::unordered_set<std::string_view> listed;
    for (const auto& row : rows) listed.insert(row.path);
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (listed.contains(entry->first)) {
            ++entry;
            continue;
        }
        forget(entry->second);
        entry = entries_.erase(entry);
    }
}

} // namespace veradon
