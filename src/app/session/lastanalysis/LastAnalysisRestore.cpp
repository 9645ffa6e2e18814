/*
 * Turns a saved analysis back into a result in two steps: `decode` parses the file while it is
 * being read, and `prepare` fits the snapshot to the disk and the settings as they are now. In
 * `prepare` the surviving files come first, because decisions, manual keepers and groups are all
 * filtered or built from them. Both steps report through the same unit scale, so the numbers keep
 * rising from one to the next.
 */
#include "app/session/lastanalysis/LastAnalysisRestore.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/cleanup/ProtectedFolderSet.hpp"
#include "platform/files/io/ChunkedReadBuffer.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "platform/base/Json.hpp"
#include "platform/concurrency/Cancellation.hpp"

namespace veradon {

namespace {

// Two of these are spans, not positions: reading covers 180 units from 10 to 190, and checking
// covers 520 from 300 to 820. The other unit values are positions on the scale of 1000.
constexpr std::int64_t kReadUnits = 180;
constexpr std::int64_t kFileReadUnits = 210;
constexpr std::int64_t kDecodedUnits = 300;
constexpr std::int64_t kCheckUnits = 520;
constexpr std::int64_t kCheckedUnits = 820;
constexpr std::int64_t kRegroupStartUnits = 840;
constexpr std::int64_t kRegroupedUnits = 960;
constexpr std::size_t kCheckReportInterval = 128;

} // namespace

PersistedAnalysisSnapshot LastAnalysisRestore::decode(const std::filesystem::path& file, const ReportUnits& report,
                                                      const std::function<void()>& discardDamagedFile) {
    // 4 MiB chunks for the parser; the cancellation token is looked at before each chunk is taken
    // and the read progress reported after it. A read error throws FileError out of the parser.
    ChunkedReadBuffer buffer(file, kChunkSize);
    const std::uint64_t size = buffer.size();
    buffer.setChunkRead([&](std::uint64_t bytesRead) {
        // An empty file would divide by zero, so it stays at the start value. For 8 MiB, the first
        // chunk of 4 MiB gives 10 + floor(180 * 0.5) = 100. The cap at 1 holds the value at 190
        // should more bytes arrive than the size promised.
        if (size == 0) return report(kStartUnits);
        const double fraction = std::min(static_cast<double>(bytesRead) / static_cast<double>(size), 1.0);
        report(kStartUnits + static_cast<std::int64_t>(std::floor(static_cast<double>(kReadUnits) * fraction)));
    });
    PersistedAnalysisSnapshot snapshot;
    try {
        snapshot = PersistedAnalysisSnapshot::readJSON(buffer);
    } catch (const json::JsonError&) {
        // Only text that is no snapshot condemns the file; an I/O error, a lack of memory or a
        // cancellation leaves it for the next launch.
        discardDamagedFile();
        throw;
    }
    // Parsing runs along with reading, so both marks are reached together once the parser returns.
    report(kFileReadUnits);
    report(kDecodedUnits);
    return snapshot;
}

std::optional<RestoredAnalysisResult> LastAnalysisRestore::prepare(PersistedAnalysisSnapshot snapshot,
                                                                   const std::set<std::string>& protectedFolderPaths,
                                                                   ResultPrecision resultPrecision,
                                                                   KeeperPolicy keeperPolicy, const ReportUnits& report) {
    // A reference into the snapshot's own vector: it must not be used after `snapshot.assets` is
    // reset below.
    const std::vector<VideoAsset>& stored = *snapshot.assets;
    std::vector<bool> exists(stored.size(), false);
    std::set<std::string> existing;
    for (std::size_t checked = 0; checked < stored.size();) {
        cancellation::checkCancellation();
        const VideoAsset& asset = stored[checked];
        std::error_code error;
        // The overload with an error code does not throw for a path that cannot be examined; it
        // returns false, and the file then counts as gone.
        if (std::filesystem::exists(asset.url.fsPath(), error)) {
            exists[checked] = true;
            existing.insert(asset.id);
        }
        ++checked;
        if (checked % kCheckReportInterval == 0 || checked == stored.size()) {
            // With 1000 stored files the first report comes at 128: 300 + 520 * 128 / 1000 = 366,
            // the fraction dropped. The division is only reached inside the loop, so the count is
            // not zero.
            report(kDecodedUnits + static_cast<std::int64_t>(kCheckUnits * checked / stored.size()));
        }
    }
    if (stored.empty()) {
        report(kCheckedUnits);
        return std::nullopt;
    }
    report(kRegroupStartUnits);

    // Every protection a stored file carries came from a protected folder when it was saved; the
    // folders as they are now decide it again, so that one unprotected since does not come back.
    ProtectedFolderSet protectedFolders(protectedFolderPaths);
    auto assets = std::make_shared<std::vector<VideoAsset>>();
    assets->reserve(existing.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // Goes by position, while `existing` answers by id for the decisions and keepers below.
        if (!exists[i]) continue;
        VideoAsset& asset = assets->emplace_back(stored[i]);
        asset.isProtected = protectedFolders.holds(asset.url);
    }
    // Lets go of the stored files before the groups copy theirs; `stored` dangles from here on.
    snapshot.assets.reset();
    auto decisions = std::make_shared<std::vector<MatchDecision>>();
    for (const auto& decision : *snapshot.decisions) {
        // A decision links two files, so it falls away as soon as either of them is gone.
        if (!existing.contains(decision.leftAssetID) || !existing.contains(decision.rightAssetID)) continue;
        decisions->push_back(decision);
    }
    // The precision limits what is grouped, not what is kept: the result carries all decisions
    // between existing files.
    const std::vector<MatchDecision> shown = GroupAssembler::decisionsFor(resultPrecision, *decisions);
    std::set<std::string> manualKeepers;
    for (const auto& id : snapshot.manualKeeperAssetIDs) {
        if (existing.contains(id)) manualKeepers.insert(id);
    }
    auto groups = std::make_shared<std::vector<MatchGroup>>(GroupAssembler(keeperPolicy).groups(*assets, shown));
    std::set<std::string> grouped;
    for (auto& group : *groups) {
        for (const auto& member : group.assets) grouped.insert(member.id);
        // Searches in the group's member order, so with two manual keepers in one group the
        // earlier member is suggested. A group without one keeps the assembler's suggestion.
        const auto keeper = std::find_if(group.assets.begin(), group.assets.end(),
                                         [&](const VideoAsset& member) { return manualKeepers.contains(member.id); });
        if (keeper != group.assets.end()) group.suggestedKeepAssetID = keeper->id;
    }
    // A manual keeper whose file ended up in no group is dropped, for instance when its partner is
    // gone or the precision hides their decision.
    std::erase_if(manualKeepers, [&](const std::string& id) { return !grouped.contains(id); });
    report(kRegroupedUnits);

    RestoredAnalysisResult result;
    result.assets = std::move(assets);
    result.decisions = std::move(decisions);
    result.groups = std::move(groups);
    result.manualKeeperAssetIDs = std::move(manualKeepers);
    result.progress = snapshot.progress;
    result.unconfirmedArchiveMatches = snapshot.unconfirmedArchiveMatches;
    return result;
}

} // namespace veradon
