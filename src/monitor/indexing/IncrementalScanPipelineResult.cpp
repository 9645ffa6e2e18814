// The endings of the one-file check: the incoming-duplicate event with its identifier, and the
// answer when no duplicate was found.

#include <algorithm>
#include <cmath>
#include <set>

#include "core/incoming/IncomingDuplicatePolicy.hpp"
#include "core/model/tags/FinderMetadataReader.hpp"
#include "core/store/FingerprintStore.hpp"
#include "core/base/Localization.hpp"
#include "monitor/indexing/IncrementalScanPipeline.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/text/CaseMapping.hpp"
#include "platform/text/Text.hpp"

namespace veradon {

namespace {

// Decisions of other kinds are filtered out by saveResult before it looks at any file.
bool isVisible(const MatchDecision& decision) {
    return decision.kind == MatchKind::exact || decision.kind == MatchKind::same || decision.kind == MatchKind::probable;
}

// The file must still have the size and modification time its asset was verified with; its identity
// now.
IncomingFileIdentity requireUnchanged(const VideoAsset& asset) {
    // A change throws, which abandons the whole event instead of dropping one file from it. Times
    // may differ by less than a millisecond: 100.0004 passes against 100.0, while 100.002 does
    // not. The negated comparison also makes a NaN count as changed, and a missing date is
    // compared as 0.
    const auto identity = IncomingFileIdentity::capture(asset.url);
    const double expected =
        asset.metadata.contentModificationDate ? asset.metadata.contentModificationDate->secondsSince1970() : 0.0;
    if (identity.fileSize != asset.metadata.fileSize ||
        !(std::fabs(identity.modifiedAt.secondsSince1970() - expected) < 0.001)) {
        throw FileError::readUnknown();
    }
    return identity;
}

// Missing values keep their place in the line: no date becomes 0, and an asset without an identity
// snapshot ends in two bare separators after its id. Changing a field or its order changes the
// identifier of the same set of files.
std::string eventLine(const VideoAsset& asset) {
    const double modified =
        asset.metadata.contentModificationDate ? asset.metadata.contentModificationDate->secondsSince1970() : 0.0;
    const auto& snapshot = asset.fileIdentitySnapshot;
    return asset.url.path() + "|" + numbers::decimal(asset.metadata.fileSize) + "|" + numbers::shortestDecimal(modified) +
           "|" + asset.id + "|" + (snapshot ? snapshot->volumeIdentifier.value_or("") : std::string()) + "|" +
           (snapshot ? snapshot->fileResourceIdentifier.value_or("") : std::string());
}

} // namespace

std::string IncrementalScanPipeline::eventID(const VideoAsset& incoming, const std::vector<VideoAsset>& matched) {
    // The new file's line is sorted in with the others, so the identifier does not tell which file
    // was the new one: A arriving next to B gives the same text as B arriving next to A.
    std::vector<std::string> lines{eventLine(incoming)};
    for (const auto& asset : matched) lines.push_back(eventLine(asset));
    std::sort(lines.begin(), lines.end(),
              [](const std::string& a, const std::string& b) { return text::compareNormalized(a, b) < 0; });
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += lines[i];
    }
    // The first 32 of the digest's 64 hex digits are kept and split 8-4-4-4-12, which makes 36
    // characters with the dashes.
    const std::string hex = Sha256::hexDigest(joined).substr(0, 32);
    const std::string grouped = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
                                hex.substr(16, 4) + "-" + hex.substr(20, 12);
    std::string upper = grouped;
    // Digits and dashes pass unchanged, and the letters a to f move down by 32, so 'c' becomes
    // 'C'.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c >= 'a' && c <= 'f' ? c - 32 : c; });
    return upper;
}

IncrementalScanResult IncrementalScanPipeline::saveResult(const std::string& incomingID, const AssetMap& assetsByID,
                                                          const std::vector<MatchDecision>& decisions,
                                                          bool persistsResult, const SampleFlaws& flaws) const {
    std::vector<MatchDecision> visible;
    std::copy_if(decisions.begin(), decisions.end(), std::back_inserter(visible), isVisible);
    const auto incoming = assetsByID.find(incomingID);
    if (incoming == assetsByID.end()) {
        return {IncrementalScanResult::Failed{FileURL(""), L10n::tr("The incoming asset was not indexed.")}};
    }
    if (visible.empty()) return uniqueOrPending(incoming->second);

    // The new file may stand on either side of a decision, so both ids are collected and its own
    // is taken out afterwards. The set keeps a library file named by several decisions from being
    // listed twice.
    std::set<std::string> ids;
    for (const auto& decision : visible) {
        ids.insert(decision.leftAssetID);
        ids.insert(decision.rightAssetID);
    }
    ids.erase(incomingID);
    std::vector<VideoAsset> candidates;
    for (const auto& id : ids) {
        if (const auto found = assetsByID.find(id); found != assetsByID.end()) candidates.push_back(found->second);
    }
    // The path order also settles which name of a hard-linked file stays in the event: the first
    // one in this order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const VideoAsset& a, const VideoAsset& b) {
        return text::compareNormalized(a.url.path(), b.url.path()) < 0;
    });

    // Cancellation throws here, before the files are looked at again and before anything is
    // stored.
    CancellationError::throwIfCancelled();
    // Another name of a file already listed (a hard link) is no copy: removing it frees nothing.
    std::vector<IncomingFileIdentity> files{requireUnchanged(incoming->second)};
    std::vector<VideoAsset> matched;
    for (auto& asset : candidates) {
        const auto identity = requireUnchanged(asset);
        // The list starts with the new file, so a library path that is a hard link to it is
        // skipped as well. If a.mp4 and b.mp4 are two names of one library file, a.mp4 is kept and
        // b.mp4 is left out.
        if (std::any_of(files.begin(), files.end(), [&](const auto& file) { return file.isSameFile(identity); })) continue;
        files.push_back(identity);
        matched.push_back(std::move(asset));
    }
    if (matched.empty()) return uniqueOrPending(incoming->second);
    std::set<std::string> liveIDs{incomingID};
    for (const auto& asset : matched) liveIDs.insert(asset.id);
    // Decisions that name a skipped hard link go too, so that the recommendation and the event
    // refer to files the event contains.
    std::erase_if(visible, [&](const MatchDecision& decision) {
        return !liveIDs.contains(decision.leftAssetID) || !liveIDs.contains(decision.rightAssetID);
    });

    IncomingDuplicateEvent event;
    // This sets the identity snapshot that eventLine reads, so it has to come before the
    // identifier is computed.
    event.newAsset = preparedForIncomingReview(incoming->second);
    for (auto& asset : matched) event.matchedAssets.push_back(preparedForIncomingReview(asset));
    // A copy that stood still where another moved on is the damaged one of the two.
    std::set<std::string> members{event.newAsset.id};
    for (const auto& asset : event.matchedAssets) members.insert(asset.id);
    const auto markFlaws = [&](VideoAsset& asset) {
        // The damage count can only grow: 2 already on the asset and 5 from this comparison give
        // 5. The disputed count is replaced, as it belongs to this set of files.
        asset.damagedSamples = std::max(asset.damagedSamples, flaws.damagedSamples(asset.id, members));
        asset.disputedSamples = flaws.disputedSamples(asset.id, members);
    };
    markFlaws(event.newAsset);
    for (auto& asset : event.matchedAssets) markFlaws(asset);
    const auto everyAsset = event.allAssets();
    // The recommendation needs the flaw counts set just above, and it has to be made before the
    // decisions are moved into the event.
    const auto recommendation = IncomingDuplicatePolicy::recommendation(everyAsset, event.newAsset.id, visible);
    event.id = eventID(event.newAsset, event.matchedAssets);
    event.decisions = std::move(visible);
    event.recommendedKeepAssetID = recommendation.keepAssetID;
    event.recommendedTrashAssetIDs = recommendation.trashAssetIDs;
    event.createdAt = Date::now();
    event.reviewState = IncomingReviewState::unread;
    if (persistsResult) fingerprintStore_->saveIncomingDuplicateEvent(event);
    return {IncrementalScanResult::VerifiedDuplicate{std::move(event)}};
}

IncrementalScanResult IncrementalScanPipeline::uniqueOrPending(const VideoAsset& asset) const {
    // Finding no duplicate is final only if no comparison candidate is out of reach. Otherwise the
    // answer is pending with a count of 0, since none of those files could be compared.
    if (fingerprintStore_->hasUnavailableComparisonCandidates(asset.metadata, asset.url.path())) {
        return {IncrementalScanResult::PendingFullVerification{
            asset, 0, L10n::tr("The storage volume is unavailable. Veradon will retry automatically.")}};
    }
    return {IncrementalScanResult::VerifiedUnique{asset}};
}

VideoAsset IncrementalScanPipeline::preparedForIncomingReview(VideoAsset asset) const {
    asset.finderTags = FinderMetadataReader::tags(asset.url);
    asset.bundleContext = BundleContext::context(asset.url);
    // The stored snapshot is preferred and the file is asked only when there is none. If both
    // fail, the event goes out without a snapshot and its identifier has empty identity fields.
    std::optional<VideoAsset::FileIdentitySnapshot> snapshot;
    try {
        snapshot = fingerprintStore_->cachedIdentitySnapshot(asset.url);
    } catch (const std::exception&) {
    }
    if (!snapshot) {
        try {
            snapshot = VideoAsset::FileIdentitySnapshot::capture(asset.url);
        } catch (const std::exception&) {
        }
    }
    asset.fileIdentitySnapshot = snapshot;
    if (snapshot) {
        try {
            fingerprintStore_->saveIdentitySnapshot(*snapshot, asset.url);
        } catch (const std::exception&) {
            // The snapshot still goes with the event; only the cache misses it.
        }
    }
    // The event keeps what review shows and decides on; its fingerprints and frame pictures stay in
    // the index (proof frames are read from the files).
    return asset.resultSnapshot();
}

} // namespace veradon
