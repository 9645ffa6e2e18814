#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "app/session/lastanalysis/PersistedAnalysisSnapshot.hpp"
#include "app/session/lastanalysis/RestoredAnalysisResult.hpp"
#include "core/model/matching/KeeperPolicy.hpp"
#include "core/settings/ResultPrecision.hpp"

namespace veradon {

// The work of restoring the last completed analysis, off the main thread: reading and decoding the
// file, then checking its files and regrouping. Progress is counted in units of 1000:
//   10        the restore starts (set by the caller)
//   10-190    while the file is read: 10 + floor(180 * min(bytes read / size, 1)) after each chunk
//   210       the file is read
//   300       the snapshot is decoded
//   300-820   while the files are checked: 300 + floor(520 * checked / stored), every 128 files
//             and after the last; 820 at once when none is stored
//   840       regrouping starts
//   960       regrouping is done
//   1000      the result is shown (set by the caller)
// Both steps look at the calling thread's cancellation token between chunks and between files and
// throw CancellationError when it was stopped.
class LastAnalysisRestore {
public:
    static constexpr std::int64_t kTotalUnits = 1000;
    static constexpr std::int64_t kStartUnits = 10;
    static constexpr std::size_t kChunkSize = 4 * 1024 * 1024;

    // Receives the completed units (any thread).
    using ReportUnits = std::function<void(std::int64_t completedUnits)>;

    // Reads the file in chunks of 4 MiB, decoding it as it goes. When the text is not a snapshot
    // (damaged, truncated, wrong shape, a date in another form) `discardDamagedFile` is called (it
    // deletes the file, so that it is not tried again) and the json::JsonError is thrown. Any other
    // failure leaves the file alone: FileError when it cannot be opened or read, std::bad_alloc,
    // CancellationError.
    static PersistedAnalysisSnapshot decode(const std::filesystem::path& file, const ReportUnits& report,
                                            const std::function<void()>& discardDamagedFile);

    // Checks which stored files still exist (existence only) and keeps only those, protected
    // exactly when one of `protectedFolderPaths` holds them at any depth (ProtectedFolderSet; the
    // stored flag is not kept, as it only ever came from a protected folder), keeps the decisions
    // and manual keepers of existing files, and groups the decisions the precision allows with
    // the keeper policy; a group's first manual keeper becomes its suggested keeper. Nothing when
    // the snapshot holds no file at all; a result without files when none exists any more. The
    // snapshot is taken over and let go before regrouping, so that at most two copies of the
    // files exist at a time (the result's and its groups').
    static std::optional<RestoredAnalysisResult> prepare(PersistedAnalysisSnapshot snapshot,
                                                         const std::set<std::string>& protectedFolderPaths,
                                                         ResultPrecision resultPrecision, KeeperPolicy keeperPolicy,
                                                         const ReportUnits& report);
};

} // namespace veradon
