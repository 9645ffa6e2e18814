#pragma once

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/model/fingerprint/VisualFingerprint.hpp"
#include "core/matching/MatchEngine.hpp"
#include "core/pipeline/ScanEvent.hpp"
#include "core/pipeline/ScanResult.hpp"
#include "core/pipeline/ScanSession.hpp"
#include "core/scanner/VideoScanning.hpp"

namespace veradon {

class MainExecutor;

// Runs one duplicate scan from start to end: library indexing, the candidate search (quick
// prefilter, exact hashes, probe screening, fast fingerprints, candidate pairs) and verification
// (a decision per pair, duplicate groups), reporting every step as a `ScanEvent`.
//
// Threading: `run` is called on a background thread (the scan's thread), never on the main
// executor's thread. Events are handed to the event handler on the main executor in the order they
// were sent, in batches: the scan goes on while they are handled, waits only while many are queued,
// and each phase returns once all of its events were handled; none is left out. A handler's
// exception ends the scan: it is thrown on the scan's thread at its next event or at the phase's
// end. `waitIfPaused` is called on the scan's thread between items and blocks there while the scan
// is paused. Per-file stages run up to a few files at once on worker
// threads; every callback and all stage state stay on the scan's thread. Cancellation is the scan
// thread's current stop token (`cancellation::Scope`): once stopped, every phase returns what it has
// without its `phaseFinished`, and `run` still returns a result. A file the scan cannot read is a
// warning; a store write refused because the disk is full ends the scan with DiskFullError, since
// its result would be incomplete. Folders and files left out for names that are not valid UTF-8 are
// one warning of library indexing, counted in the result. A pipeline keeps nothing between runs.
class ScanPipeline {
public:
    using EventHandler = std::function<void(const ScanEvent&)>;
    using PauseGateWait = std::function<void()>;

    ScanPipeline(const VideoScanning& scanner, MatchEngine matchEngine, MainExecutor& mainExecutor);

    // The whole scan. Logs the "scan finished" performance summary, also when cancelled. Fails only
    // with DiskFullError, when the store's disk is full (then without a summary).
    ScanResult run(const ScanSession& session, const EventHandler& eventHandler, const PauseGateWait& waitIfPaused);

    // The three phases, in the order `run` calls them. Exposed for tests; fail as `run` does.
    ScanIndexResult indexLibrary(const ScanSession& session, const EventHandler& eventHandler,
                                 const PauseGateWait& waitIfPaused);
    ScanCandidateResult findDuplicates(const ScanIndexResult& index, const ScanSession& session,
                                       const EventHandler& eventHandler, const PauseGateWait& waitIfPaused);
    // As above, taking the index's assets over instead of copying them.
    ScanCandidateResult findDuplicates(ScanIndexResult&& index, const ScanSession& session,
                                       const EventHandler& eventHandler, const PauseGateWait& waitIfPaused);
    ScanResult verifyMatches(const ScanCandidateResult& candidates, const ScanSession& session,
                             const EventHandler& eventHandler, const PauseGateWait& waitIfPaused);

    // The asset with `isProtected` set when the folder that directly holds it is one of the
    // session's protected folders; a set flag is never cleared.
    static VideoAsset applySessionFlags(VideoAsset asset, const ScanSession& session);
    // True for the scanner's "skipped" error (a file whose library status says not to fingerprint
    // it), which the visual stages pass over without a warning.
    static bool isSkippedVisualError(const std::exception_ptr& error);
    // The warning of a scan that left out folders or files because their names are not valid UTF-8:
    // how many and why, and what the user can do. Shown as the scan's warning and with its result.
    static std::string invalidNamesWarning(std::int64_t count);
    // Whether both assets carry the same, non-empty exact hash.
    static bool isExactHashMatch(const VideoAsset& left, const VideoAsset& right);
    // The ids of the assets that need a verification fingerprint: both sides of every candidate that
    // is not an exact-hash pair.
    static std::set<std::string> verificationAssetIDs(const std::vector<MatchCandidate>& candidates,
                                                      const AssetTable& assetsByID);

    // How many verification fingerprints a verification run keeps in memory: at least 8, and as many
    // as the largest cluster of pairs needs up to 64, so that each fingerprint of a cluster is made once.
    static constexpr std::size_t kVerificationCacheCapacity = 8;
    static constexpr std::size_t kLargestClusterCacheCapacity = 64;
    // How many verification fingerprints are made ahead of the pairs that need them, at most: files
    // are prepared in the order the pairs first need them, up to this many beyond the last one a
    // pair asked for, and wait to be taken.
    static constexpr std::size_t kVerificationPreparedAhead = 48;

private:
    class Reporter;
    // The walked files, then the listed files the walk did not find that are still regular files,
    // one URL per file.
    std::vector<FileURL> withListedFiles(std::vector<FileURL> walked, const std::vector<FileURL>& listed) const;
    class CandidateSearch;
    class Verification;

    const VideoScanning& scanner_;
    MatchEngine matchEngine_;
    MainExecutor& mainExecutor_;
};

} // namespace veradon
