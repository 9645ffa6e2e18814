// Verification of a scan: a decision per candidate pair on verification fingerprints (made ahead on
// worker threads, kept in a small LRU cache), the precision filter and the duplicate groups.

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

#include "core/matching/GroupAssembler.hpp"
#include "core/matching/SampleFlaws.hpp"
#include "core/model/matching/KeeperPolicy.hpp"
#include "core/pipeline/ScanPipeline.hpp"
#include "core/pipeline/ScanPipelineReporter.hpp"
#include "core/pipeline/VerificationFingerprintCache.hpp"
#include "core/media/VideoContentExtracting.hpp"
#include "core/media/VisualFingerprintError.hpp"
#include "core/base/Localization.hpp"
#include "core/scanner/ScanWorkloadPolicy.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/concurrency/ThreadPool.hpp"
#include "platform/concurrency/WorkerWindow.hpp"

namespace veradon {

namespace {

AssetTable resultAssetsByID(const AssetTable& assetsByID) {
    AssetTable snapshots;
    for (const auto& [id, asset] : assetsByID) snapshots.emplace(id, asset.resultSnapshot());
    return snapshots;
}

std::vector<VideoAsset> values(const AssetTable& table) {
    std::vector<VideoAsset> assets;
    assets.reserve(table.size());
    for (const auto& [id, asset] : table) assets.push_back(asset);
    return assets;
}

const VideoAsset* assetOf(const AssetTable& assetsByID, const std::string& id) {
    const auto found = assetsByID.find(id);
    return found == assetsByID.end() ? nullptr : &found->second;
}

// Byte-identical copies show the same pictures, so the copies of one exact hash share one cached
// verification fingerprint; any other asset has one of its own.
std::string cacheKey(const VideoAsset& asset) {
    return asset.hasExactHash() ? "exact:" + asset.exactHash : "asset:" + asset.id;
}

// A verification fingerprint the decisions will need: its cache key and the asset it is first
// needed for.
struct VerificationNeed {
    std::string key;
    const VideoAsset* asset = nullptr;
};

// The candidates in the order they are verified: the pairs of one cluster (assets linked through
// pairs) one after another, clusters in the order of their first pair, pairs of a cluster in their
// given order. So a cluster's fingerprints are needed together and stay in the cache meanwhile.
struct VerificationPlan {
    std::vector<const MatchCandidate*> order;
    // Each cache key once, where the pairs in order first need it (left before right).
    std::vector<VerificationNeed> needs;
    std::unordered_map<std::string, std::size_t> needOf; // the index in `needs` of each cache key
    // The most fingerprints (distinct cache keys) that one cluster needs.
    std::size_t largestCluster = 0;
};

VerificationPlan verificationPlan(const std::vector<MatchCandidate>& candidates, const AssetTable& assetsByID) {
    std::unordered_map<std::string, std::size_t> node;
    std::vector<std::size_t> parent;
    const auto nodeOf = [&](const std::string& id) {
        const auto [entry, inserted] = node.try_emplace(id, parent.size());
        if (inserted) parent.push_back(parent.size());
        return entry->second;
    };
    const auto root = [&](std::size_t n) {
        while (parent[n] != n) n = parent[n] = parent[parent[n]];
        return n;
    };
    for (const auto& candidate : candidates) {
        const std::size_t a = root(nodeOf(candidate.leftID));
        const std::size_t b = root(nodeOf(candidate.rightID));
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
    VerificationPlan plan;
    std::map<std::size_t, std::vector<const MatchCandidate*>> byCluster; // keyed by the first node seen
    std::map<std::size_t, std::set<std::string>> keysByCluster;
    for (const auto& candidate : candidates) {
        const std::size_t cluster = root(node.at(candidate.leftID));
        byCluster[cluster].push_back(&candidate);
        const VideoAsset* left = assetOf(assetsByID, candidate.leftID);
        const VideoAsset* right = assetOf(assetsByID, candidate.rightID);
        if (left && right && !ScanPipeline::isExactHashMatch(*left, *right)) {
            keysByCluster[cluster].insert(cacheKey(*left));
            keysByCluster[cluster].insert(cacheKey(*right));
        }
    }
    plan.order.reserve(candidates.size());
    for (auto& [cluster, pairs] : byCluster) plan.order.insert(plan.order.end(), pairs.begin(), pairs.end());
    for (const auto& [cluster, keys] : keysByCluster) plan.largestCluster = std::max(plan.largestCluster, keys.size());
    for (const MatchCandidate* candidate : plan.order) {
        const VideoAsset* left = assetOf(assetsByID, candidate->leftID);
        const VideoAsset* right = assetOf(assetsByID, candidate->rightID);
        if (!left || !right || ScanPipeline::isExactHashMatch(*left, *right)) continue;
        for (const VideoAsset* asset : {left, right}) {
            std::string key = cacheKey(*asset);
            if (plan.needOf.try_emplace(key, plan.needs.size()).second) plan.needs.push_back({std::move(key), asset});
        }
    }
    return plan;
}

// How many pairs whose fingerprints are at hand wait to be given to the worker threads to be
// decided together, at most; as many more may be being decided meanwhile. They keep their
// fingerprints alive, also those the cache let go (a few MB at most).
constexpr std::size_t kPairsDecidedTogether = 64;
// How many files the scan takes from those prepared ahead before the preparing workers are woken
// to make more.
constexpr std::size_t kPreparedAheadWake = 8;
// How many such batches the worker threads decide at once, at most: the scan goes on taking pairs
// while the first is decided.
constexpr std::size_t kBatchesDecidedAtOnce = 2;

bool looksDamaged(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const VisualFingerprintError& e) {
        return e.errorCase() == VisualFingerprintError::Case::damaged;
    } catch (...) {
        return false;
    }
}

} // namespace

std::set<std::string> ScanPipeline::verificationAssetIDs(const std::vector<MatchCandidate>& candidates,
                                                         const AssetTable& assetsByID) {
    std::set<std::string> ids;
    for (const auto& candidate : candidates) {
        const VideoAsset* left = assetOf(assetsByID, candidate.leftID);
        const VideoAsset* right = assetOf(assetsByID, candidate.rightID);
        if (!left || !right || isExactHashMatch(*left, *right)) continue;
        ids.insert(left->id);
        ids.insert(right->id);
    }
    return ids;
}

// The state of one verification run, on the scan's thread. The pairs are taken one after another
// in the plan's order, as their fingerprints come; the fingerprints are made on worker threads, file
// after file in the order the pairs first need them, a bounded stretch ahead of the pairs, so that
// they are ready when their pairs come. What a file's preparation gave (its warning, its damage)
// counts when a pair first needs it, as if it had been made then. A pair whose two fingerprints are
// at hand waits, with the events of the pairs after it, until a few such pairs are given to worker
// threads to be decided together while the scan goes on taking pairs; they are decided and the held
// events go out in order (before the next pairs are given to the workers, or before the scan waits
// for a file to be made, at the latest), each decision in its place, as if every pair had been
// decided when it was taken.
class ScanPipeline::Verification {
public:
    Verification(ScanPipeline& pipeline, const ScanSession& session, Reporter& reporter)
        : scanner_(pipeline.scanner_), engine_(pipeline.matchEngine_), session_(session), reporter_(reporter) {}

    ScanResult run(const ScanCandidateResult& input, const PauseGateWait& waitIfPaused) {
        waitIfPaused_ = &waitIfPaused;
        progress_ = input.progress;
        progress_.phase = ScanPhase::verifyMatches;
        progress_.verifiedPairs = 0;
        probableGroups_ = progress_.probableGroups;
        if (cancellation::isCancelled()) return ScanResult{values(resultAssetsByID(input.assetsByID)), {}, {}, progress_};

        const std::set<std::string> needed = verificationAssetIDs(input.candidates, input.assetsByID);
        progress_.verificationAssetVideos = static_cast<std::int64_t>(needed.size());
        progress_.verificationAssetsPrepared = 0;
        progress_.currentFile = L10n::tr(needed.empty() ? "Verifying pairs" : "Preparing verification");
        reporter_.send(ScanEvent::PhaseStarted{ScanPhase::verifyMatches, progress_});

        const VerificationPlan plan = verificationPlan(input.candidates, input.assetsByID);
        plan_ = &plan;
        cache_ = VerificationFingerprintCache(
            std::max(kVerificationCacheCapacity, std::min(plan.largestCluster, kLargestClusterCacheCapacity)));
        // After the plan, which its workers read: they are done before it goes.
        Preparation preparation(*this, plan.needs);
        preparation_ = &preparation;
        taken_.assign(plan.needs.size(), false);
        for (const MatchCandidate* candidate : plan.order) {
            if (cancellation::isCancelled()) break;
            if (waitIfPaused) {
                // A paused scan starts no file ahead either; those being made end.
                preparation.holdAtGate(true);
                waitIfPaused();
                preparation.holdAtGate(false);
            }
            const VideoAsset* leftAsset = assetOf(input.assetsByID, candidate->leftID);
            const VideoAsset* rightAsset = assetOf(input.assetsByID, candidate->rightID);
            if (!leftAsset || !rightAsset) continue; // not an asset of this scan
            const VideoAsset& left = *leftAsset;
            const VideoAsset& right = *rightAsset;
            Held held{ScanEvent::Progress{}, std::nullopt, std::nullopt};
            if (isExactHashMatch(left, right)) {
                held.decision = engine_.decide(left, right);
            } else {
                // A damaged or incomplete file joins no visual group: its pairs get no decision.
                // The pair holds on to both fingerprints until it is decided, whatever the cache
                // lets go meanwhile.
                std::shared_ptr<const VisualFingerprint> leftFingerprint = fingerprintForVerification(left, &right);
                if (cancellation::isCancelled()) break;
                std::shared_ptr<const VisualFingerprint> rightFingerprint;
                if (!isDamaged(left)) rightFingerprint = fingerprintForVerification(right, nullptr);
                if (cancellation::isCancelled()) break;
                if (isDamaged(left) || isDamaged(right)) {
                    ++progress_.verifiedPairs;
                    send(ScanEvent::Progress{progress_});
                    continue;
                }
                if (leftFingerprint && rightFingerprint) {
                    held.pending = pending_.size();
                    pending_.push_back(PendingPair{&left, &right, std::move(leftFingerprint), std::move(rightFingerprint),
                                                   KeeperPolicy::sampledAtSameMoments(left, right)});
                } else {
                    held.decision = engine_.decideWithoutFullVerification(left, right);
                }
            }
            ++progress_.verifiedPairs;
            progress_.currentFile = L10n::tr("Verifying pairs");
            held.payload = ScanEvent::Progress{progress_};
            held_.push_back(std::move(held));
            if (pending_.size() >= kPairsDecidedTogether) startDeciding();
        }
        decideHeld();
        preparation.close();
        preparation_ = nullptr;
        AssetTable snapshots = resultAssetsByID(input.assetsByID);
        for (auto& [id, asset] : snapshots) {
            if (const auto unreadable = unreadable_.find(cacheKey(asset)); unreadable != unreadable_.end())
                asset.damagedSamples = std::max(asset.damagedSamples, unreadable->second);
            if (outOfTime_.contains(cacheKey(asset))) asset.ranOutOfTime = true;
        }
        if (cancellation::isCancelled()) return ScanResult{values(snapshots), std::move(decisions_), {}, progress_};

        const std::vector<MatchDecision> allowed = GroupAssembler::decisionsFor(session_.resultPrecision, decisions_);
        const GroupAssembler assembler(session_.keeperPolicy);
        std::vector<MatchGroup> assembled = assembler.groups(values(snapshots), allowed);
        // A copy found frozen or broken against its group is no keeper: the groups form again
        // around sound representatives, and carry what their members now show.
        if (markFlawedSamples(assembled, snapshots)) assembled = assembler.groups(values(snapshots), allowed);
        std::vector<MatchGroup> groups;
        for (auto& group : assembled) {
            if (!session_.ignoredGroupIDs.contains(group.id)) groups.push_back(std::move(group));
        }
        progress_.probableGroups = static_cast<std::int64_t>(groups.size());
        progress_.currentFile = L10n::tr(groups.empty() ? "No duplicate groups found" : "Built duplicate groups");
        for (const auto& group : groups) reporter_.send(ScanEvent::GroupBuilt{group, progress_});
        reporter_.progress(progress_);
        reporter_.send(ScanEvent::PhaseFinished{ScanPhase::verifyMatches, progress_});
        return ScanResult{values(snapshots), std::move(decisions_), std::move(groups), progress_};
    }

private:
    // A pair taken with both fingerprints, to be decided on a worker thread.
    struct PendingPair {
        const VideoAsset* left = nullptr;
        const VideoAsset* right = nullptr;
        std::shared_ptr<const VisualFingerprint> leftFingerprint;
        std::shared_ptr<const VisualFingerprint> rightFingerprint;
        bool sameTimes = false; // their samples show the same moments (KeeperPolicy::sampledAtSameMoments)
    };

    // What a worker made of a pending pair.
    struct Decided {
        MatchDecision decision;
        SampleFlaws::Comparison flaws;
    };

    // An event of the run held back until the pairs before it are decided: as it stands, or, with
    // a decision (made already, or pending), the decision's event and then this progress.
    struct Held {
        ScanEvent::Payload payload;
        std::optional<MatchDecision> decision;
        std::optional<std::size_t> pending; // the index of the pair in pending_
    };

    void send(ScanEvent::Payload payload) { held_.push_back(Held{std::move(payload), std::nullopt, std::nullopt}); }

    // Runs on a worker thread: reads the pair and the engine only.
    Decided decided(const PendingPair& pair) const {
        const std::string leftKey = cacheKey(*pair.left);
        const std::string rightKey = cacheKey(*pair.right);
        return Decided{engine_.decide(*pair.left, *pair.leftFingerprint, *pair.right, *pair.rightFingerprint),
                       SampleFlaws::compare(leftKey, *pair.leftFingerprint, rightKey, *pair.rightFingerprint,
                                            pair.sameTimes)};
    }

    // Pairs given to the worker threads with the events held up to the last of them: each worker
    // decides a stretch of the pairs, in order, so that a video compared with several others in
    // turn has its still picture made once (frames::cachedStillPicture remembers a few per thread).
    // The workers refer to the batch and to the run: it goes before the rest of the run.
    struct Batch {
        std::vector<PendingPair> pairs;
        std::vector<Held> held;
        std::vector<std::optional<Decided>> outcomes; // by the pair's index
        std::vector<std::exception_ptr> errors;       // by stretch
        ThreadPool::Group workers;                    // last: waits for the workers when it goes
    };

    // Gives the pending pairs, with the events held up to now, to worker threads to be decided
    // while the scan goes on; while kBatchesDecidedAtOnce batches are given already, the first of
    // them is decided and its events sent first. A pair taken is decided even once the scan is
    // cancelled: it was taken before.
    void startDeciding() {
        while (deciding_.size() >= kBatchesDecidedAtOnce) finishFirstBatch();
        if (held_.empty()) return;
        Batch& batch = *deciding_.emplace_back(std::make_unique<Batch>());
        batch.pairs = std::move(pending_);
        batch.held = std::move(held_);
        pending_.clear();
        held_.clear();
        if (batch.pairs.empty()) return;
        batch.outcomes.resize(batch.pairs.size());
        const auto workers = static_cast<std::size_t>(
            ScanWorkloadPolicy::decisionWorkerCount(static_cast<std::int64_t>(batch.pairs.size())));
        batch.errors.resize(workers);
        for (std::size_t w = 0; w < workers; ++w) {
            const std::size_t first = batch.pairs.size() * w / workers;
            const std::size_t end = batch.pairs.size() * (w + 1) / workers;
            batch.workers.start([this, &batch, w, first, end] {
                const cancellation::Scope uncancelled{std::stop_token{}};
                try {
                    for (std::size_t i = first; i < end; ++i) batch.outcomes[i] = decided(batch.pairs[i]);
                } catch (...) {
                    batch.errors[w] = std::current_exception();
                }
            });
        }
    }

    // Waits until the pairs given to the workers are decided, then sends the events held with
    // them in order, each decision in its place with the count of visible matches up to it.
    void finishDeciding() {
        while (!deciding_.empty()) finishFirstBatch();
    }

    // The same for the first batch given to the workers.
    void finishFirstBatch() {
        const std::unique_ptr<Batch> batch = std::move(deciding_.front());
        deciding_.pop_front();
        batch->workers.join();
        for (const std::exception_ptr& error : batch->errors) {
            if (error) std::rethrow_exception(error);
        }
        for (Held& held : batch->held) {
            if (held.pending) {
                Decided& made = *batch->outcomes[*held.pending];
                flaws_.record(std::move(made.flaws));
                held.decision = std::move(made.decision);
            }
            if (held.decision) {
                if (held.decision->isVisibleMatch()) ++visibleMatches_;
                probableGroups_ = visibleMatches_;
            }
            if (auto* progressEvent = std::get_if<ScanEvent::Progress>(&held.payload)) {
                progressEvent->progress.probableGroups = probableGroups_;
            }
            if (held.decision) {
                decisions_.push_back(std::move(*held.decision));
                reporter_.send(ScanEvent::PairVerified{decisions_.back(), std::get<ScanEvent::Progress>(held.payload).progress});
            }
            reporter_.send(std::move(held.payload));
        }
        progress_.probableGroups = probableGroups_;
    }

    // Decides the pending pairs and sends every held event.
    void decideHeld() {
        startDeciding();
        finishDeciding();
    }

    bool isDamaged(const VideoAsset& asset) const { return damaged_.contains(cacheKey(asset)); }

    // Raises each group member's `damagedSamples` in `snapshots` to what its group shows against
    // it, and sets its `disputedSamples`; whether either changed for any member.
    bool markFlawedSamples(const std::vector<MatchGroup>& groups, AssetTable& snapshots) const {
        bool raised = false;
        for (const MatchGroup& group : groups) {
            std::set<std::string> members;
            for (const VideoAsset& asset : group.assets) members.insert(cacheKey(asset));
            for (const VideoAsset& asset : group.assets) {
                const std::int64_t flawed = flaws_.damagedSamples(cacheKey(asset), members);
                VideoAsset& snapshot = snapshots.at(asset.id);
                const std::int64_t disputed = flaws_.disputedSamples(cacheKey(asset), members);
                if (disputed != snapshot.disputedSamples) {
                    snapshot.disputedSamples = disputed;
                    raised = true;
                }
                if (flawed > snapshot.damagedSamples) {
                    snapshot.damagedSamples = flawed;
                    raised = true;
                }
            }
        }
        return raised;
    }

    // What preparing one file's verification fingerprint gave: the fingerprint (none when the file
    // gave none), or the error it failed with.
    struct Prepared {
        std::string assetID;
        std::optional<VisualFingerprint> fingerprint;
        std::exception_ptr error;
    };

    // Runs on a worker thread (or the scan's): touches no state of the run.
    Prepared prepared(const VideoAsset& asset) const {
        Prepared result{asset.id, std::nullopt, nullptr};
        try {
            VideoAsset made = scanner_.ensureVerificationFingerprint(asset, session_.useFingerprintCache);
            if (made.hasVerificationFingerprint()) result.fingerprint = std::move(made.verificationFingerprint);
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    }

    // The files of the plan's needs, prepared on worker threads in the needs' order while the scan
    // takes pairs: at most kVerificationPreparedAhead of them beyond the last need the scan asked
    // for, so that what waits to be taken stays bounded, and none once the scan is cancelled (those
    // running are asked to stop). The outcomes wait here until the scan takes them.
    class Preparation {
    public:
        Preparation(const Verification& run, const std::vector<VerificationNeed>& needs)
            : run_(run), needs_(needs), scanToken_(cancellation::currentToken()), stop_(scanToken_) {
            const auto workers = ScanWorkloadPolicy::visualWorkerCount(static_cast<std::int64_t>(needs.size()));
            for (std::int64_t w = 0; w < workers; ++w) workers_.start([this] { work(); });
        }
        ~Preparation() { close(); }
        Preparation(const Preparation&) = delete;
        Preparation& operator=(const Preparation&) = delete;

        // Whether the outcome of need `index` is at hand.
        bool isDone(std::size_t index) {
            std::lock_guard lock(mutex_);
            return done_.contains(index);
        }

        // The outcome of need `index`, once made; nothing when it will not be made because the
        // scan was cancelled before it started. Allows the needs up to kVerificationPreparedAhead
        // beyond it to start.
        std::optional<Prepared> take(std::size_t index) {
            std::unique_lock lock(mutex_);
            // The workers are woken once a few files of the stretch ahead were taken, not for each.
            if (index + 1 + kVerificationPreparedAhead - kPreparedAheadWake > allowed_) {
                allowed_ = index + 1 + kVerificationPreparedAhead;
                lock.unlock();
                changed_.notify_all();
                lock.lock();
            }
            // Workers start needs in order and only before the scan is cancelled: a need not
            // started by then never will be; one started comes to an end, asked to stop.
            changed_.wait(lock, scanToken_, [&] { return done_.contains(index); });
            if (!done_.contains(index)) {
                if (index >= next_) return std::nullopt;
                changed_.wait(lock, [&] { return done_.contains(index); });
            }
            auto found = done_.find(index);
            Prepared outcome = std::move(found->second);
            done_.erase(found);
            return outcome;
        }

        // While the scan is at its pause gate no file starts.
        void holdAtGate(bool atGate) {
            bool wake = false;
            {
                std::lock_guard lock(mutex_);
                atGate_ = atGate;
                wake = !atGate && heldAtGate_;
                heldAtGate_ = false;
            }
            if (wake) changed_.notify_all();
        }

        // Stops the workers: those preparing a file are asked to stop and waited for.
        void close() {
            {
                std::lock_guard lock(mutex_);
                if (closing_) return;
                closing_ = true;
            }
            stop_.requestStop();
            changed_.notify_all();
            workers_.join();
        }

    private:
        void work() {
            const cancellation::Scope scope(stop_.token());
            for (;;) {
                std::size_t index = 0;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] {
                        if (atGate_) heldAtGate_ = true;
                        return closing_ || (!atGate_ && next_ < needs_.size() && next_ < allowed_);
                    });
                    // The scan's own token first: it is stopped before the stop reaches this one.
                    if (closing_ || scanToken_.stop_requested() || stop_.token().stop_requested()) return;
                    index = next_++;
                }
                Prepared outcome = run_.prepared(*needs_[index].asset);
                {
                    std::lock_guard lock(mutex_);
                    done_.emplace(index, std::move(outcome));
                }
                changed_.notify_all();
            }
        }

        const Verification& run_;
        const std::vector<VerificationNeed>& needs_;
        const std::stop_token scanToken_;
        LinkedStopSource stop_; // the scan's cancellation, or the end of the run
        std::mutex mutex_;
        std::condition_variable_any changed_;   // an outcome, more needs allowed, or the end
        std::size_t next_ = 0;                  // the first need no worker has started
        std::size_t allowed_ = kVerificationPreparedAhead; // needs before this may start
        std::map<std::size_t, Prepared> done_;  // outcomes not taken yet, by need
        bool closing_ = false;
        bool atGate_ = false;     // the scan is at its pause gate
        bool heldAtGate_ = false; // a worker waits for the scan to pass the gate
        ThreadPool::Group workers_;             // last: waits for the workers when it goes
    };

    // The index of the need of `key` while the preparation will still give its outcome.
    std::optional<std::size_t> comingNeed(const std::string& key) const {
        const auto found = plan_->needOf.find(key);
        if (found == plan_->needOf.end() || taken_[found->second]) return std::nullopt;
        return found->second;
    }

    bool isWanted(const std::string& key) const {
        return !cache_.contains(key) && !failed_.contains(key) && !ready_.contains(key) && !comingNeed(key);
    }

    // Whether the outcome of `key` is at hand, so that the scan need not wait for it.
    bool isReady(const std::string& key) const {
        if (ready_.contains(key)) return true;
        const auto need = comingNeed(key);
        return need && preparation_->isDone(*need);
    }

    // Prepares `asset` again (its fingerprint left the cache, or its byte-identical twin failed),
    // with `partner` (the other file of its pair) when that is wanted and not coming otherwise, on
    // worker threads; their outcomes wait in `ready_`. Returns when both are done; once cancelled,
    // no more files start.
    void prepareAgain(const VideoAsset& asset, const VideoAsset* partner) {
        std::vector<const VideoAsset*> batch{&asset};
        if (partner && cacheKey(*partner) != cacheKey(asset) && isWanted(cacheKey(*partner))) batch.push_back(partner);
        WorkerWindow<const VideoAsset*, Prepared> window;
        if (*waitIfPaused_) window.waitIfPaused = *waitIfPaused_;
        window.operation = [this](const VideoAsset* file) { return prepared(*file); };
        window.onOutcome = [this](WindowOutcome<const VideoAsset*, Prepared>&& outcome) {
            const VideoAsset& file = *outcome.item;
            ready_.insert_or_assign(cacheKey(file), outcome.value ? std::move(*outcome.value)
                                                                  : Prepared{file.id, std::nullopt, outcome.error});
        };
        window.run(batch, static_cast<int>(ScanWorkloadPolicy::visualWorkerCount(static_cast<std::int64_t>(batch.size()))));
    }

    // The outcome of `asset`'s preparation, made now unless it was made ahead. A failure made ahead
    // for a byte-identical twin is made again for this copy, so that its warning names this one.
    Prepared takePrepared(const VideoAsset& asset, const VideoAsset* partner) {
        const std::string key = cacheKey(asset);
        std::optional<Prepared> made;
        if (const auto found = ready_.find(key); found != ready_.end()) {
            made = std::move(found->second);
            ready_.erase(found);
        } else if (const auto need = comingNeed(key)) {
            taken_[*need] = true;
            made = preparation_->take(*need);
        } else {
            prepareAgain(asset, partner);
            if (const auto again = ready_.find(key); again != ready_.end()) {
                made = std::move(again->second);
                ready_.erase(again);
            }
        }
        if (!made) return Prepared{asset.id, std::nullopt, std::make_exception_ptr(CancellationError())};
        if (!made->fingerprint && made->assetID != asset.id) {
            decideHeld(); // the scan waits for this copy to be made
            return prepared(asset);
        }
        return std::move(*made);
    }

    // The verification fingerprint of `asset` (none when it failed). `partner` is the other file of
    // the pair that asks, while it is still to be asked for: see prepareAgain.
    std::shared_ptr<const VisualFingerprint> fingerprintForVerification(const VideoAsset& asset,
                                                                        const VideoAsset* partner) {
        const std::string key = cacheKey(asset);
        std::shared_ptr<const VisualFingerprint> cached = cache_.find(key);
        if (cached || failed_.contains(key)) {
            // A byte-identical twin's fingerprint stands for this copy too: it counts as prepared,
            // without a decode and without an event of its own. A fingerprint that failed once is
            // not tried again in this run (nor warned about again).
            if (prepared_.insert(asset.id).second) {
                progress_.verificationAssetsPrepared = static_cast<std::int64_t>(prepared_.size());
            }
            return cached;
        }
        progress_.currentFile = asset.displayName();
        progress_.activeFiles = std::vector<std::string>{asset.displayName()};
        send(ScanEvent::Progress{progress_});
        // The scan is about to wait for files being made: what it holds goes out first.
        if (!isReady(key)) decideHeld();

        Prepared outcome = takePrepared(asset, partner);
        bool cancelled = false;
        if (outcome.error) {
            try {
                std::rethrow_exception(outcome.error);
            } catch (const CancellationError&) {
                cancelled = true; // the run stops; no warning
            } catch (...) {
                if (looksDamaged(outcome.error)) damaged_.insert(key);
                // Its pairs are decided on its fast fingerprint alone: its group waits for a person's look.
                if (VideoContentExtracting::ranOutOfTime(outcome.error)) outOfTime_.insert(key);
                if (auto text = scan_pipeline_detail::failureWarning("Could not prepare visual proof for %@: %@",
                                                                     asset.displayName(), outcome.error)) {
                    send(ScanEvent::Warning{std::move(*text)});
                }
            }
        }
        std::shared_ptr<const VisualFingerprint> fingerprint;
        if (outcome.fingerprint) {
            if (outcome.fingerprint->unreadableSamples > 0) unreadable_[key] = outcome.fingerprint->unreadableSamples;
            fingerprint = cache_.insert(std::move(*outcome.fingerprint), key);
        } else if (!cancelled) {
            failed_.insert(key);
        }
        prepared_.insert(asset.id);
        progress_.verificationAssetsPrepared = static_cast<std::int64_t>(prepared_.size());
        progress_.activeFiles.reset();
        send(ScanEvent::Progress{progress_});
        return fingerprint;
    }

    const VideoScanning& scanner_;
    const MatchEngine& engine_;
    const ScanSession& session_;
    Reporter& reporter_;

    const PauseGateWait* waitIfPaused_ = nullptr;
    const VerificationPlan* plan_ = nullptr;
    Preparation* preparation_ = nullptr; // while the pairs are taken
    std::vector<bool> taken_;               // by need: whether the scan took its outcome from the preparation
    std::map<std::string, Prepared> ready_; // outcomes made again, by cache key, until a decision takes them

    ScanProgress progress_;
    VerificationFingerprintCache cache_{kVerificationCacheCapacity};
    std::set<std::string> prepared_;
    std::set<std::string> failed_;  // cache keys whose fingerprint failed in this run
    std::set<std::string> damaged_;   // cache keys of files that look damaged or incomplete
    std::set<std::string> outOfTime_; // cache keys of files whose fingerprint ran out of time
    // The sample points without an intact picture of the fingerprints read, by cache key.
    std::map<std::string, std::int64_t> unreadable_;
    SampleFlaws flaws_; // what the compared fingerprints show against each other, by cache key

    std::vector<PendingPair> pending_; // pairs taken, not given to the workers yet
    std::vector<Held> held_;           // the events since the last pairs were given to the workers, in order
    std::vector<MatchDecision> decisions_;
    std::int64_t visibleMatches_ = 0;
    std::int64_t probableGroups_ = 0; // as the events sent so far say
    // Last: the pairs the workers decide, which refer to the run, first given first.
    std::deque<std::unique_ptr<Batch>> deciding_;
};

ScanResult ScanPipeline::verifyMatches(const ScanCandidateResult& candidates, const ScanSession& session,
                                       const EventHandler& eventHandler, const PauseGateWait& waitIfPaused) {
    Reporter reporter(mainExecutor_, eventHandler);
    Verification verification(*this, session, reporter);
    return reporter.finished(verification.run(candidates, waitIfPaused));
}

} // namespace veradon
