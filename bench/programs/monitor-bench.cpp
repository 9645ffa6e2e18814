// Costs of the agent's incremental indexing. Everything happens in a temporary folder (HOME and
// XDG_* point there too):
//  - candidate lookup and the preparation count over a library of R rows;
//  - queue upserts and claims per second;
//  - the longest wait of another connection's write while a whole-root reconciliation of F1 and F2
//    files commits (batched as the agent does, and, for comparison, in one transaction);
//  - the cost of one resource-policy decision;
//  - per-phase times of one-file checks against 1 and 20 prepared library clips, with the number of
//    library files the media back end opened (should be 0).
//
//   monitor-bench [rows] [files1] [files2]   (defaults 100000, 10000 and 50000)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/FfmpegClips.hpp"
#include "support/RecordingVideoContentExtractor.hpp"
#include "support/TempDir.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/store/FingerprintStore.hpp"
#include "monitor/indexing/IncrementalScanPipeline.hpp"
#include "monitor/indexing/IndexPreparation.hpp"
#include "monitor/queue/SystemResourcePolicy.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/files/paths/Bookmark.hpp"
#include "platform/log/Log.hpp"

using namespace veradon;
using Clock = std::chrono::steady_clock;

namespace {

// Runs five measurements one after another in a single temporary folder and prints each result as
// plain text. Every measurement opens its own store in its own subfolder, so rows written by one
// do not show up in the timings of the next. Set-up such as creating files, filling tables and
// encoding clips is done before the clock starts, and loops of repeated calls are divided by their
// count. The one-file checks also collect the pipeline's own log lines through a sink that fills a
// global list under a mutex. The user folders must be redirected before the first store is opened,
// which is why main does that first.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

using test::runFfmpeg;

void writeFile(const std::filesystem::path& path, std::size_t size, char fill) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    const std::string bytes(size, fill);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Creates the folder before taking its bookmark data, then saves the root and returns the row as
// the store reads it back, so callers work with the stored form and not with the local struct. The
// result is dereferenced at once, which relies on the upsert having made the row findable by its
// id.
LibraryRoot addRoot(FingerprintStore& store, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    LibraryRoot root;
    root.id = Uuid::random().text();
    root.bookmarkData = makeBookmarkData(folder);
    root.displayName = folder.filename().string();
    root.path = folder.string();
    root.monitorEnabled = true;
    root.comparisonEnabled = true;
    store.upsertLibraryRoot(root);
    return *store.libraryRoot(root.id);
}

// ---- candidate lookup and preparation count ------------------------------------------------------

void lookupBenchmark(const std::filesystem::path& dir, int rows) {
    // Opening the store comes first: the raw connection below inserts into the fingerprints table
    // and does not create it.
    FingerprintStore store(dir / "lookup" / "fingerprints.sqlite");
    const auto root = addRoot(store, dir / "lookup" / "Lib");
    {
        // Rows for files that do not exist: the queries read them, candidates are never loaded.
        SQLiteDatabase db(store.databaseURL());
        // One transaction holds all the inserts, so filling 100,000 rows costs one commit instead
        // of one per row. The surrounding block closes this second connection before any query is
        // timed.
        SQLiteDatabase::Transaction transaction(db);
        auto insert = db.prepare(
            "INSERT INTO fingerprints(path,id,file_size,modified_at,metadata_json,exact_hash,fast_fingerprint_json,"
            "updated_at,root_id,duration_seconds,volume_identifier,file_resource_identifier,quick_signature,"
            "quick_version,probe_ready,identity_snapshot) VALUES(?,?,?,0,x'7B7D','',x'7B7D',0,?,?,'v',?,?,1,?,?);");
        for (int i = 0; i < rows; ++i) {
            // The prepared statement is reused for every row, so it has to be reset before new
            // values are bound.
            insert.reset();
            insert.bindText(1, (dir / "lookup/Lib" / ("f" + std::to_string(i) + ".mp4")).string());
            insert.bindText(2, "id" + std::to_string(i));
            // Spreads sizes over 1,000,000 to 1,899,999 bytes. Row 1 gets 1,007,919; row 114 gives
            // 902,766, which wraps to 2,766 and becomes 1,002,766. 7919 shares no factor with
            // 900,000, so the default 100,000 rows all differ in size.
            insert.bindInt64(3, 1'000'000 + (i * 7919) % 900'000);
            insert.bindText(4, root.id);
            // Durations run from 10 to 3609 seconds and then repeat, so with 100,000 rows about 28
            // share each value.
            insert.bindDouble(5, 10.0 + (i % 3600));
            insert.bindText(6, std::to_string(i));
            // There are 5000 different signatures, so at 100,000 rows each one is shared by 20
            // rows.
            insert.bindText(7, "sig" + std::to_string(i % 5000));
            // Every tenth row gets probe_ready 0 and, below, no identity snapshot, so the
            // preparation queries meet a mix: 10,000 such rows out of 100,000.
            insert.bindInt(8, i % 10 == 0 ? 0 : 1);
            if (i % 10 == 0) insert.bindNull(9);
            else insert.bindData(9, std::vector<std::uint8_t>{'{', '}'});
            insert.run();
        }
        transaction.commit();
    }
    const int repetitions = 200;
    VideoMetadata metadata;
    // Both values fall inside the generated ranges (10 to 3609 seconds, 1,000,000 to 1,899,999
    // bytes), so the lookup works in the populated part of the table and not past its edge.
    metadata.duration = 1800;
    metadata.fileSize = 1'234'567;
    std::size_t paths = 0;
    auto start = Clock::now();
    for (int i = 0; i < repetitions; ++i) {
        // The same question is asked every time, so keeping the last count is enough for the
        // report. The path given is not one of the inserted rows.
        paths = store.incomingCandidatePaths(metadata.fileSize, metadata.duration, 54, "/x/new.mp4").size();
    }
    const double visual = secondsSince(start) / repetitions;
    start = Clock::now();
    // "sig1" belongs to rows 1, 5001, 10001 and so on, which makes 20 rows at the default size.
    for (int i = 0; i < repetitions; ++i) store.candidateAssetsMatchingFileSize(metadata.fileSize, "/x/new.mp4", "sig1", false);
    const double exact = secondsSince(start) / repetitions;
    start = Clock::now();
    std::int32_t count = 0;
    for (int i = 0; i < 20; ++i) count = store.indexPreparationCount();
    const double preparation = secondsSince(start) / 20;
    start = Clock::now();
    // Nothing is prepared between the calls, so each one picks from the same unchanged backlog and
    // the average is not skewed by a shrinking one.
    for (int i = 0; i < repetitions; ++i) store.nextIndexPreparation(false);
    const double nextPreparation = secondsSince(start) / repetitions;
    std::printf("candidate lookup over %d rows: visual query %.3f ms (%zu paths in the window), exact query %.3f ms\n",
                rows, visual * 1000, paths, exact * 1000);
    std::printf("preparation count over %d rows: %.3f ms (%d unprepared); next preparation pick: %.3f ms\n", rows,
                preparation * 1000, count, nextPreparation * 1000);
}

// ---- queue --------------------------------------------------------------------------------------

void queueBenchmark(const std::filesystem::path& dir) {
    FingerprintStore store(dir / "queue" / "fingerprints.sqlite");
    const int files = 2000;
    std::vector<FileURL> urls;
    for (int i = 0; i < files; ++i) {
        const auto path = dir / "queue" / "in" / ("f" + std::to_string(i) + ".mp4");
        // The files really exist and are written before the clock starts, so the upsert rate does
        // not include creating them.
        writeFile(path, 16, 'q');
        urls.emplace_back(path.string());
    }
    auto start = Clock::now();
    for (const auto& url : urls) store.enqueueIncomingFile(url, std::nullopt, Date::now(), Date::fromSecondsSince1970(0));
    const double upserts = files / secondsSince(start);
    start = Clock::now();
    int claimed = 0;
    // Settling the claimed item is what lets the loop advance and finally end, when no item is
    // left to claim. The rate below therefore covers a claim and a status update per row, and
    // divides by the rows really claimed, not by the number enqueued.
    while (auto item = store.nextQueueItemForProcessing()) {
        store.updateQueueItem(*item, IncomingProcessingState::verifiedUnique, std::nullopt);
        ++claimed;
    }
    const double claims = claimed / secondsSince(start);
    std::printf("queue: %.0f upserts/s (each its own commit), %.0f claims+settles/s over %d rows\n", upserts, claims,
                claimed);
}

// ---- reconciliation write-lock holds -------------------------------------------------------------

// While `work` runs, another connection writes one small row again and again in immediate
// transactions, as the application does (its busy timeout is 5 s). Returns the longest time between
// two of its successful writes, and counts writes that failed with "busy".
struct ForeignWrites {
    // In seconds. It includes the writer's own 2 ms pause between attempts, so it does not drop to
    // zero even when nothing competes for the lock.
    double longestGap = 0;
    int failures = 0;
};

// The database must already hold the monitor_values table, which the caller ensures by opening a
// store on it first. The connection is opened before the thread starts, so opening it is not
// counted as a gap. While the work runs, `result` belongs to the writer thread alone; the caller
// reads it after the join, so `done` is the one value that has to be atomic.
ForeignWrites foreignWritesDuring(const std::filesystem::path& database, const std::function<void()>& work) {
    std::atomic<bool> done{false};
    ForeignWrites result;
    SQLiteDatabase db(database);
    std::thread writer([&] {
        auto lastSuccess = Clock::now();
        while (!done) {
            try {
                SQLiteDatabase::Transaction transaction(db);
                db.execute("INSERT INTO monitor_values(key,value) VALUES('bench','1') ON CONFLICT(key) DO UPDATE SET "
                           "value=excluded.value;");
                transaction.commit();
                result.longestGap = std::max(result.longestGap, secondsSince(lastSuccess));
                lastSuccess = Clock::now();
            } catch (const std::exception&) {
                // A failed attempt leaves lastSuccess as it was, so the gap goes on growing until
                // a write succeeds. A success at 1.0 s, a failure at 6.0 s and a success at 6.5 s
                // give one failure and a gap of 5.5 s.
                ++result.failures;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Counts the stretch after the last success too. Without it, a writer that was shut out
        // until the work ended would report too short a gap, or zero if it never succeeded.
        result.longestGap = std::max(result.longestGap, secondsSince(lastSuccess));
    });
    work();
    // Has to be set before the join, since the writer loops until it sees the flag.
    done = true;
    writer.join();
    return result;
}

void reconciliationBenchmark(const std::filesystem::path& dir, int files) {
    // As the agent commits, and (for comparison) in one transaction without pauses.
    const FingerprintStore::ReconciliationBatching agent;
    // The limits, 1,073,741,824 and one hour, are far above what the default runs of 10,000 and
    // 50,000 files reach, so neither splits the work.
    const FingerprintStore::ReconciliationBatching whole{std::size_t(1) << 30, std::chrono::hours(1), {}};
    for (const bool batched : {true, false}) {
        // Each mode gets a new folder and a new store, so the second run also sees its files as
        // new and does the same amount of work as the first.
        const auto base = dir / ("reconcile-" + std::to_string(files) + (batched ? "-batched" : "-whole"));
        FingerprintStore store(base / "fingerprints.sqlite");
        const auto root = addRoot(store, base / "Lib");
        FingerprintStore::EventReconciliation change;
        for (int i = 0; i < files; ++i) {
            // Puts 500 files in each folder; file 1234 goes to d2/f1234.mp4.
            const auto path = base / "Lib" / ("d" + std::to_string(i / 500)) / ("f" + std::to_string(i) + ".mp4");
            writeFile(path, 8, 'r');
            change.videoURLs.emplace_back(path.string());
        }
        change.rootID = root.id;
        change.eventID = 42;
        change.detectedAt = Date::now();
        change.coveredPaths = {root.path};
        std::int32_t enqueued = 0;
        // The total includes opening the second connection and waiting for the writer thread to
        // finish its last attempt, besides the commit itself.
        const auto start = Clock::now();
        const auto foreign = foreignWritesDuring(
            store.databaseURL(), [&] { enqueued = store.commitIncomingEventReconciliation(change, batched ? agent : whole); });
        std::printf("reconciliation of %d new files (%s): %.2f s in all, %d queued; another connection's writes: "
                    "longest gap %.3f s, %d failed busy\n",
                    files, batched ? "batched as the agent does" : "one transaction",
                    secondsSince(start), enqueued, foreign.longestGap, foreign.failures);
    }
}

// ---- resource policy ---------------------------------------------------------------------------

void policyBenchmark() {
    const IncomingMonitorSettings settings{true, true, true, true, false};
    const int repetitions = 2000;
    const auto start = Clock::now();
    bool heavy = false;
    for (int i = 0; i < repetitions; ++i) heavy = SystemResourcePolicy::permission(settings).allowsHeavyWork;
    std::printf("permission(): %.3f ms per call on this machine (heavy work %s)\n",
                secondsSince(start) / repetitions * 1000, heavy ? "allowed" : "refused");
}

// ---- one-file checks ---------------------------------------------------------------------------

std::mutex gLinesMutex;
std::vector<std::string> gLines;
// Keeps the performance lines and drops other categories before taking the lock. The text is
// copied into an owned string, as a view need not stay valid after the call returns.
void captureLine(Log::Level, std::string_view category, std::string_view message) {
    if (category != "IncomingPerformance") return;
    std::lock_guard lock(gLinesMutex);
    gLines.emplace_back(message);
}

void checkBenchmark(const std::filesystem::path& dir, int libraryClips) {
    const auto base = dir / ("check-" + std::to_string(libraryClips));
    auto store = std::make_shared<FingerprintStore>(base / "fingerprints.sqlite");
    const auto root = addRoot(*store, base / "Library");
    // Placed after the input, these are output options: -t 6 ends the clip after six seconds,
    // which the generated sources would not do by themselves.
    const auto h264 = std::vector<std::string>{"-t", "6", "-c:v", "libx264", "-pix_fmt", "yuv420p"};
    std::vector<FileURL> urls;
    const auto make = [&](const std::string& source, const std::filesystem::path& out) {
        std::vector<std::string> arguments{"-f", "lavfi", "-i", source};
        arguments.insert(arguments.end(), h264.begin(), h264.end());
        arguments.push_back(out.string());
        return runFfmpeg(arguments);
    };
    // This clip is required: the re-encoded file and the exact copy are both made from urls[0].
    // Further clips that fail are merely left out.
    if (!make("testsrc2=size=320x240:rate=25", base / "Library" / "original.mp4")) {
        std::printf("one-file checks: could not make the clips\n");
        return;
    }
    urls.emplace_back((base / "Library" / "original.mp4").string());
    for (int i = 1; i < libraryClips; ++i) {
        const auto out = base / "Library" / ("other-" + std::to_string(i) + ".mp4");
        // A different rule and seed for each clip give different pictures: clip 1 uses rule 37 and
        // clip 19 rule 163, within the 0 to 255 that the filter accepts.
        const std::string source = "cellauto=rule=" + std::to_string(30 + i * 7) + ":s=320x240:rate=25:seed=" + std::to_string(i);
        if (make(source, out)) urls.emplace_back(out.string());
    }
    runFfmpeg({"-i", urls[0].path(), "-c:v", "libx264", "-crf", "32", (base / "reencoded.mp4").string()});
    // A byte-for-byte copy, placed beside the Library folder and not in it, like the re-encoded
    // file, so neither is part of the prepared library.
    std::filesystem::copy_file(urls[0].fsPath(), base / "copy.mp4");

    auto extractor = std::make_shared<test::RecordingVideoContentExtractor>();
    auto scanner = std::make_shared<VideoScanner>(store, extractor);
    const auto prepareStart = Clock::now();
    for (auto asset : scanner->loadMetadata(urls, true)) {
        scanner->quickExactSignature(asset);
        asset = scanner->ensureExactHash(asset, true);
        asset = IndexPreparation::prepareVisualFingerprintsForIndex(*scanner, asset, 6);
        // Saved as the last step, once the signature, the exact hash and the visual fingerprints
        // have been made for this file.
        store->saveIdentitySnapshot(VideoAsset::FileIdentitySnapshot::capture(asset.url), asset.url);
    }
    const double preparation = secondsSince(prepareStart);
    // From here on the count is that of the clips really made, so the report stays right when some
    // could not be encoded.
    libraryClips = static_cast<int>(urls.size());
    // Preparation opens the library files itself. Forgetting those opens here leaves just the ones
    // made during the checks to be counted.
    extractor->clear();

    const IncrementalScanPipeline pipeline(scanner, store);
    Log::setSink(&captureLine);
    for (const char* name : {"copy.mp4", "reencoded.mp4"}) {
        {
            // The lock must end with this small block. The check below logs through captureLine,
            // which takes the same non-recursive mutex, so holding it across the check would
            // block.
            std::lock_guard lock(gLinesMutex);
            gLines.clear();
        }
        const auto result = pipeline.checkIncomingFile(FileURL((base / name).string()), true, std::nullopt, false);
        // Asks for the three expected outcomes in turn; a result that is none of them is printed
        // as failed.
        const char* answer = result.as<IncrementalScanResult::VerifiedDuplicate>()        ? "duplicate"
                             : result.as<IncrementalScanResult::VerifiedUnique>()         ? "unique"
                             : result.as<IncrementalScanResult::PendingFullVerification>() ? "pending"
                                                                                           : "failed";
        std::printf("one-file check of %s against %d prepared library clips: %s; library files opened by the back "
                    "end: %d\n",
                    name, libraryClips, answer, extractor->openedUnder((base / "Library").string()));
        std::lock_guard lock(gLinesMutex);
        for (const auto& line : gLines) std::printf("    %s\n", line.c_str());
    }
    // Detaches captureLine, so that lines logged after this run are no longer collected.
    Log::setSink(nullptr);
    std::printf("    (index preparation of the %d library clips took %.2f s beforehand)\n", libraryClips, preparation);
}

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const int files1 = argc > 2 ? std::atoi(argv[2]) : 10'000;
    const int files2 = argc > 3 ? std::atoi(argv[3]) : 50'000;
    // Declared before everything that uses it, so the folder outlives the stores opened in it;
    // `dir` is a reference into this object.
    const test::TempDir work("veradon-monitor-bench");
    const std::filesystem::path& dir = work.path();
    test::pointUserFoldersInto(dir / "sandbox");
    lookupBenchmark(dir, rows);
    queueBenchmark(dir);
    reconciliationBenchmark(dir, files1);
    reconciliationBenchmark(dir, files2);
    policyBenchmark();
    if (std::filesystem::exists("/usr/bin/ffmpeg")) {
        // With one clip the library holds just the original; with 20 there are up to 19 unrelated
        // clips beside it, which shows how the check's cost grows with the library.
        checkBenchmark(dir, 1);
        checkBenchmark(dir, 20);
    } else {
        std::printf("one-file checks: ffmpeg is needed to make the clips\n");
    }
    return 0;
}
