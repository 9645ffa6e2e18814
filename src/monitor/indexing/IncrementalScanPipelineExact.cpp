// The exact passes of the one-file check: equal size, then equal quick signature, then equal
// SHA-256. Library files are never read here: their signatures and hashes come from the index, and
// missing ones are requested from index preparation.

#include <map>
#include <set>

#include "core/base/ErrorDescription.hpp"
#include "core/base/Localization.hpp"
#include "core/media/VisualFingerprintExtractor.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/store/FingerprintStore.hpp"
#include "monitor/indexing/IncrementalScanPipeline.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "platform/log/Log.hpp"
#include "platform/power/ProcessInfo.hpp"

namespace veradon {

namespace {

constexpr std::string_view kPerformance = "IncomingPerformance";
constexpr std::string_view kPlainLog = "VeradonMonitor";

std::string milliseconds(double startUptime) {
    return numbers::fixedDecimal((ProcessInfo::uptime() - startUptime) * 1000.0, 6);
}

// The count handed in leaves out the new file itself, which is why the callers pass a list size
// minus one.
IncrementalScanResult pending(const VideoAsset& asset, std::size_t candidateCount, std::string_view reason) {
    return {IncrementalScanResult::PendingFullVerification{asset, static_cast<std::int64_t>(candidateCount),
                                                           L10n::tr(reason)}};
}

// True when the media back end has read the file: it knows the duration or the picture size.
bool hasMediaMetadata(const VideoMetadata& metadata) { return metadata.duration > 0 || metadata.width > 0; }

// An exact copy has its twin's media: duration, picture size, frame rate, bit rate, codec and sound. The
// copy keeps its own size and dates.
void takeMediaMetadata(VideoMetadata& copy, const VideoMetadata& twin) {
    copy.duration = twin.duration;
    copy.width = twin.width;
    copy.height = twin.height;
    copy.codec = twin.codec;
    copy.frameRate = twin.frameRate;
    copy.bitrate = twin.bitrate;
    copy.hasSound = twin.hasSound;
    copy.soundTracks = twin.soundTracks;
    copy.subtitleTracks = twin.subtitleTracks;
}

} // namespace

// Reads the file's status and nothing of its media, so duration and picture size keep their
// defaults. An unreadable file gives nullopt, which makes the early exact pass return without an
// answer instead of throwing.
std::optional<VideoMetadata> IncrementalScanPipeline::fileOnlyMetadata(const FileURL& url) {
    FileStatus status;
    try {
        status = FileStatus::read(url.fsPath());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    VideoMetadata metadata;
    metadata.codec = "Unknown";
    metadata.fileSize = status.size;
    metadata.contentModificationDate = status.modificationDate();
    metadata.creationDate = status.creationDate();
    return metadata;
}

bool IncrementalScanPipeline::passesOverUnpreparable(const VideoAsset& candidate) const {
    if (!fingerprintStore_->indexPreparationFailed(candidate.url)) return false;
    Log::error(kPlainLog, "Incoming check passes over " + candidate.url.path() +
                              ": its index preparation failed and it cannot be compared yet");
    return true;
}

std::optional<IncrementalScanResult> IncrementalScanPipeline::saveExactDuplicateWithoutMetadataIfAvailable(
    const FileURL& url, bool allowsHeavyWork, bool persistsResult) const {
    const auto metadata = fileOnlyMetadata(url);
    // Empty files are left out because they all have equal size and equal bytes, which would make
    // them duplicates of each other. Here and below, nullopt means that this pass has no answer,
    // not that the file is unique.
    if (!metadata || metadata->fileSize < 1) return std::nullopt;

    VideoAsset asset;
    if (auto cached = fingerprintStore_->cachedAsset(url)) {
        asset = std::move(*cached);
    } else {
        asset.id = VisualFingerprintExtractor::assetID(url, *metadata);
        asset.url = url;
        asset.metadata = *metadata;
        asset.fastFingerprint = VisualFingerprint::empty(metadata->duration);
    }

    const double signatureStart = ProcessInfo::uptime();
    // An exception here leaves the method, unlike in saveExactDuplicateIfAvailable, where a failed
    // signature read is logged and costs that one file its place in the comparison.
    const std::string signature = scanner_->quickExactSignature(asset);
    Log::info(kPerformance, "Incoming quick signature ready: signature_ms=" + milliseconds(signatureStart));

    const double candidateStart = ProcessInfo::uptime();
    // The size, the new file's path and its signature narrow the lookup. The result is still
    // compared signature by signature and hash by hash in saveExactDuplicateIfAvailable.
    auto candidates =
        fingerprintStore_->candidateAssetsMatchingFileSize(asset.metadata.fileSize, url.path(), signature, false);
    Log::info(kPerformance, "Exact candidates loaded: candidates=" + numbers::decimal(std::int64_t(candidates.size())) +
                                " candidate_load_ms=" + milliseconds(candidateStart));
    if (candidates.empty()) return std::nullopt;

    AssetMap assetsByID;
    // The id is copied first because the next line moves the asset, and its id with it, into the
    // map.
    const std::string incomingID = asset.id;
    assetsByID[incomingID] = std::move(asset);
    for (auto& candidate : candidates) assetsByID[candidate.id] = std::move(candidate);
    return saveExactDuplicateIfAvailable(incomingID, assetsByID, allowsHeavyWork, persistsResult);
}

std::optional<IncrementalScanResult> IncrementalScanPipeline::saveExactDuplicateIfAvailable(
    const std::string& incomingID, AssetMap& assetsByID, bool allowsHeavyWork, bool persistsResult) const {
    const auto found = assetsByID.find(incomingID);
    if (found == assetsByID.end() || found->second.metadata.fileSize < 1) return std::nullopt;
    const VideoAsset incoming = found->second;

    std::vector<VideoAsset> sameSize;
    for (const auto& [id, asset] : assetsByID) {
        // The new file matches its own size and lands in this list too, so fewer than two entries
        // means that no library file is as large.
        if (asset.metadata.fileSize == incoming.metadata.fileSize) sameSize.push_back(asset);
    }
    if (sameSize.size() < 2) return std::nullopt;

    std::map<std::string, std::string> signatures;
    for (const auto& asset : sameSize) {
        // After cancellation the loop runs out without reading further files. If the new file then
        // has no signature the method returns nullopt, and the hash loop further down skips its
        // files in the same way.
        if (cancellation::isCancelled()) continue;
        // The first library file without a stored signature ends the check as pending, unless its
        // preparation has already failed. With the new file and three library files of one size,
        // the answer carries a count of 3, whichever of them lacked the signature.
        if (asset.id != incomingID && !fingerprintStore_->cachedQuickSignature(asset.url)) {
            if (passesOverUnpreparable(asset)) continue;
            fingerprintStore_->requestIndexEnrichment(asset, 0);
            return pending(incoming, sameSize.size() - 1, "Preparing the library index.");
        }
        try {
            signatures[asset.id] = scanner_->quickExactSignature(asset);
        } catch (const std::exception&) {
            Log::error(kPlainLog, L10n::fill("Incoming exact duplicate check could not read quick signature for %@: %@",
                                             {asset.url.path(), describeError(std::current_exception())}));
        }
    }
    const auto incomingSignature = signatures.find(incomingID);
    // Without its own signature the new file cannot be compared, so a failed read that was logged
    // above ends here without an answer.
    if (incomingSignature == signatures.end()) return std::nullopt;

    std::vector<std::string> ids;
    for (const auto& asset : sameSize) {
        const auto signature = signatures.find(asset.id);
        // A file that was passed over or could not be read has no entry in the map and drops out
        // here. If the new file has signature A and two library files have A and B, two ids
        // remain: the new file and the first one.
        if (asset.id == incomingID || (signature != signatures.end() && signature->second == incomingSignature->second)) {
            ids.push_back(asset.id);
        }
    }
    if (ids.size() < 2) return std::nullopt;
    // The resource policy is asked this late because the steps so far needed signatures alone,
    // while a SHA-256 has to read a whole file. Arrivals without a signature twin are therefore
    // not held up by it.
    if (!allowsHeavyWork) return pending(incoming, ids.size() - 1, "Full verification is waiting.");

    // Unlike the signature loop, this one requests all the missing hashes before answering, so one
    // wait can cover several twins.
    bool requested = false;
    for (const auto& id : ids) {
        const auto entry = assetsByID.find(id);
        if (id == incomingID || entry == assetsByID.end() || entry->second.hasExactHash()) continue;
        fingerprintStore_->requestIndexEnrichment(entry->second, FingerprintStore::kEnrichExactHash);
        requested = true;
    }
    if (requested) return pending(incoming, ids.size() - 1, "Preparing the library index.");

    std::set<std::string> hashed;
    for (const auto& id : ids) {
        const auto entry = assetsByID.find(id);
        if (cancellation::isCancelled() || entry == assetsByID.end()) continue;
        try {
            // The returned asset replaces the map entry, because the byte comparison and
            // saveResult read the hash from there. The library entries already carry a hash at
            // this point, or the method would have answered pending.
            entry->second = scanner_->ensureExactHash(entry->second, true);
            hashed.insert(id);
        } catch (const std::exception&) {
            Log::error(kPlainLog, L10n::fill("Incoming exact duplicate check could not hash %@: %@",
                                             {entry->second.url.path(), describeError(std::current_exception())}));
            // A library file that fails is logged and the others go on, but without the new file's
            // hash there is nothing to compare, so that error goes to the caller.
            if (id == incomingID) throw;
        }
    }
    // This is a reference into the map on purpose: media details filled in below must reach both
    // the match engine and saveResult, which looks the new file up by id. After cancellation the
    // id is missing from the hashed set and the method returns nullopt.
    VideoAsset& hashedIncoming = assetsByID.at(incomingID);
    if (!hashed.contains(incomingID) || !hashedIncoming.hasExactHash()) return std::nullopt;
    const auto sameBytes = [&](const std::string& id, const VideoAsset& asset) {
        return id != incomingID && asset.hasExactHash() && asset.exactHash == hashedIncoming.exactHash;
    };

    // Found before its metadata was read, the new file shows its first byte-identical library twin's
    // details and proof frames, and is compared with its twins as the identical file it is.
    if (!hasMediaMetadata(hashedIncoming.metadata)) {
        for (const auto& [id, asset] : assetsByID) {
            if (!sameBytes(id, asset) || !hasMediaMetadata(asset.metadata)) continue;
            takeMediaMetadata(hashedIncoming.metadata, asset.metadata);
            break;
        }
    }
    // Equal hashes alone do not make an event: the match engine still decides on each twin, and
    // decisions that are not visible matches are dropped. If none is left, the exact pass has no
    // answer.
    std::vector<MatchDecision> decisions;
    for (const auto& [id, asset] : assetsByID) {
        if (!sameBytes(id, asset)) continue;
        auto decision = matchEngine_.decide(hashedIncoming, asset);
        if (decision.isVisibleMatch()) decisions.push_back(std::move(decision));
    }
    if (decisions.empty()) return std::nullopt;
    return saveResult(incomingID, assetsByID, decisions, persistsResult);
}

} // namespace veradon
