// veradon-scan: runs one duplicate scan over folders with the real fingerprint store and media back
// end, shows progress on standard error and prints the result as one JSON object on standard output.
//
//   veradon-scan [--precision exactOnly|confident|allVisual] [--container DIR] [--archive FILE]
//                [--import-archive FILE [--relink OLD=NEW]...] [--monitor] FOLDER...
//
// The store lives in a container folder (XDG_DATA_HOME and XDG_CACHE_HOME point into it): a
// temporary one removed at the end, or DIR, kept, so that a second run with the same DIR answers from
// the cache. --archive writes the store and the result as a scan archive. --import-archive imports a
// scan archive into the store before the scan; each --relink maps the archive's root at OLD to the
// folder NEW (entries under a root that is not relinked are skipped; entries without a root keep
// their paths, and are taken only below a FOLDER). An entry is cached only when the file's content
// hash, computed here, is the archive's. --monitor keeps the user's own container (unless --container is given) and, after
// the scan, registers the folders for the monitor agent the way the application does when the user
// turns the monitor on, so that `veradon-monitor` started with the same XDG_* folders watches them.
// Hidden files and media bundles are scanned as the settings of the container say.

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/ErrorDescription.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/base/Version.hpp"
#include "core/incoming/IncomingDuplicatePolicy.hpp"
#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/archive/ScanArchiveFile.hpp"
#include "core/pipeline/ScanPipeline.hpp"
#include "core/media/VideoContentExtractorFactory.hpp"
#include "core/monitor/MonitorClient.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "core/settings/MonitorConfiguration.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/store/DiskFullError.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/base/Json.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/concurrency/MainExecutor.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/files/paths/Bookmark.hpp"
#include "platform/log/LogText.hpp"

namespace fs = std::filesystem;
using namespace veradon;

namespace {

struct Options {
    ResultPrecision precision = ResultPrecision::confident;
    std::optional<fs::path> container;
    std::optional<fs::path> archive;
    std::optional<fs::path> importArchive;
    std::vector<std::pair<std::string, fs::path>> relinks; // archive root path, new folder
    std::vector<fs::path> folders;
    bool monitor = false; // register the folders as monitored library roots after the scan
};

constexpr const char* kUsage =
    "usage: veradon-scan [--precision exactOnly|confident|allVisual] [--container DIR] [--archive FILE]\n"
    "                    [--import-archive FILE [--relink OLD=NEW]...] [--monitor] FOLDER...\n"
    "  --monitor  scan in the user's own container (XDG_DATA_HOME), then register the folders as\n"
    "             library roots watched by veradon-monitor and switch the monitor on\n";

// One line on standard error. Its file names and paths are shown as the program's log shows them
// (logText::visible), so that a name can neither end the line nor drive the terminal.
void say(std::string_view line) { std::cerr << logText::visible(line) << '\n'; }

[[noreturn]] void fail(const std::string& message) {
    say("veradon-scan: " + message);
    std::cerr << kUsage;
    std::exit(2);
}

bool isReadableFolder(const fs::path& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return false;
    ::closedir(dir);
    return true;
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(argument + " needs a value");
            return argv[++i];
        };
        if (argument == "--precision") {
            const std::string text = value();
            const auto precision = veradon::parse<ResultPrecision>(text);
            if (!precision) fail("unknown precision \"" + text + "\"");
            options.precision = *precision;
        } else if (argument == "--container") {
            options.container = fs::absolute(value()).lexically_normal();
        } else if (argument == "--archive") {
            options.archive = fs::absolute(value()).lexically_normal();
        } else if (argument == "--import-archive") {
            options.importArchive = fs::absolute(value()).lexically_normal();
        } else if (argument == "--relink") {
            const std::string text = value();
            const auto equals = text.find('=');
            if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) fail("--relink needs OLD=NEW");
            options.relinks.emplace_back(text.substr(0, equals), fs::absolute(text.substr(equals + 1)).lexically_normal());
        } else if (argument == "--monitor") {
            options.monitor = true;
        } else if (argument == "--help" || argument == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else if (argument.starts_with("--")) {
            fail("unknown option " + argument);
        } else {
            options.folders.push_back(fs::absolute(argument).lexically_normal());
        }
    }
    if (options.folders.empty()) fail("no folder given");
    if (!options.relinks.empty() && !options.importArchive) fail("--relink needs --import-archive");
    for (const auto& folder : options.folders) {
        std::error_code error;
        if (!fs::is_directory(folder, error)) fail("not a folder: " + folder.string());
        if (!isReadableFolder(folder)) fail("cannot read folder: " + folder.string());
    }
    return options;
}

// The container folder for the store: made and removed by the program unless one was given.
class Container {
public:
    // Without a folder and with `useEnvironment`, the user's own container stands.
    Container(const std::optional<fs::path>& given, bool useEnvironment) {
        if (!given && useEnvironment) return;
        if (given) {
            path_ = *given;
            std::error_code error;
            fs::create_directories(path_, error);
            if (error) fail("cannot create container " + path_.string() + ": " + error.message());
        } else {
            std::string pattern = (fs::temp_directory_path() / "veradon-scan-XXXXXX").string();
            if (!::mkdtemp(pattern.data())) fail("cannot create a temporary container");
            path_ = pattern;
            temporary_ = true;
        }
        ::setenv("XDG_DATA_HOME", (path_ / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (path_ / "cache").c_str(), 1);
    }
    ~Container() {
        std::error_code error;
        if (temporary_) fs::remove_all(path_, error);
    }

private:
    fs::path path_;
    bool temporary_ = false;
};

// Stage lines on standard error: each phase and status text once, counters at most twice a second.
class ProgressPrinter {
public:
    void operator()(const ScanEvent& event) {
        if (const auto* warning = std::get_if<ScanEvent::Warning>(&event.payload)) {
            warnings.push_back(warning->text);
            say("warning: " + warning->text);
            return;
        }
        if (const auto* started = std::get_if<ScanEvent::PhaseStarted>(&event.payload)) {
            say("== " + std::string(rawValue(started->phase)));
        }
        const ScanProgress& p = *event.progress();
        const auto now = std::chrono::steady_clock::now();
        if (!hashingDone && p.exactHashVideos > 0 && p.exactHashedVideos == p.exactHashVideos) hashingDone = now;
        if (p.currentFile == lastText_ && now - lastPrint_ < std::chrono::milliseconds(500)) return;
        lastText_ = p.currentFile;
        lastPrint_ = now;
        const auto counter = [](std::int64_t done, std::int64_t total) {
            return std::to_string(done) + "/" + std::to_string(total);
        };
        say("  " + p.currentFile + "  [files " + counter(p.analyzedVideos, p.discoveredVideos) + ", prefilter " +
            counter(p.exactPrefilteredVideos, p.exactPrefilterVideos) + ", hashed " +
            counter(p.exactHashedVideos, p.exactHashVideos) + ", probed " +
            counter(p.visualProbedVideos, p.visualProbeVideos) + ", fingerprinted " +
            counter(p.visualFingerprintedVideos, p.visualCandidateVideos) + ", pairs " +
            counter(p.verifiedPairs, p.candidatePairs) + "]");
    }

    std::vector<std::string> warnings;
    std::optional<std::chrono::steady_clock::time_point> hashingDone; // when the last full hash came in

private:
    std::string lastText_;
    std::chrono::steady_clock::time_point lastPrint_{};
};

// Bytes a quick signature reads: up to three slices of min(size, 256 KiB) at the start, the middle
// and the end, each offset once.
std::int64_t quickSignatureBytes(std::int64_t size) {
    if (size <= 0) return 0;
    const std::int64_t chunk = std::min<std::int64_t>(size, 262144);
    const std::set<std::int64_t> offsets = {0, (size - chunk) / 2, size - chunk};
    return static_cast<std::int64_t>(offsets.size()) * chunk;
}

// The figures of one scan: time, rate, frame and database seconds, fallback rate, peak memory and
// what the exact stage read (files answered from the cache were not read at all).
std::string summaryLine(const ScanResult& result, double seconds, double afterHashingSeconds) {
    const ScanPerformanceSnapshot performance = ScanPerformanceMonitor::shared().currentSnapshot();
    std::int64_t totalBytes = 0;
    std::int64_t hashedBytes = 0;
    for (const auto& asset : result.assets) {
        totalBytes += asset.metadata.fileSize;
        if (asset.hasExactHash()) hashedBytes += asset.metadata.fileSize;
    }
    std::int64_t signatureBytes = 0;
    const std::set<std::string> prefiltered = MatchEngine{}.exactHashCandidateIDs(result.assets);
    for (const auto& asset : result.assets) {
        if (prefiltered.contains(asset.id)) signatureBytes += quickSignatureBytes(asset.metadata.fileSize);
    }
    if (performance.exactPrefilterItems == 0) signatureBytes = 0;
    if (performance.exactHashItems == 0) hashedBytes = 0;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double filesPerSecond = seconds > 0 ? static_cast<double>(result.assets.size()) / seconds : 0;
    std::string line = "summary videos=" + std::to_string(result.assets.size());
    line += " seconds=" + numbers::fixedDecimal(seconds, 3);
    line += " filesPerSec=" + numbers::fixedDecimal(filesPerSecond, 1);
    line += " frameSeconds=" + numbers::fixedDecimal(performance.frameExtractionSeconds, 3);
    line += " frameCalls=" + std::to_string(performance.frameExtractionCalls);
    line += " dbSeconds=" + numbers::fixedDecimal(performance.databaseWriteSeconds, 3);
    line += " fallbackRate=" + numbers::fixedDecimal(performance.fallbackFingerprintRate(), 3);
    line += " peakMemoryMiB=" + std::to_string(usage.ru_maxrss / 1024);
    line += " exactStageBytes=" + std::to_string(signatureBytes + hashedBytes);
    line += " quickSignatureBytes=" + std::to_string(signatureBytes);
    line += " fullHashBytes=" + std::to_string(hashedBytes);
    line += " totalBytes=" + std::to_string(totalBytes);
    line += " afterHashingSeconds=" + numbers::fixedDecimal(afterHashingSeconds, 3);
    line += " decisions=" + std::to_string(result.decisions.size());
    // Every metadata or fingerprint attempt of the FFmpeg back end starts ffprobe once.
    line += " ffprobeRuns=" +
            std::to_string(performance.fallbackMetadataAttempts + performance.fallbackFingerprintAttempts);
    return line;
}

Json resultJson(const ScanResult& result, const std::vector<std::string>& warnings) {
    std::map<std::string, std::string> pathOf;
    for (const auto& asset : result.assets) pathOf[asset.id] = asset.url.path();
    Json groups = Json::array();
    for (const auto& group : result.groups) {
        Json members = Json::array();
        for (const auto& asset : group.assets) members.push_back(asset.url.path());
        Json decisions = Json::array();
        std::optional<MatchKind> weakest;
        for (const auto& decision : group.decisions) {
            const auto rank = [](MatchKind kind) { return IncomingDuplicatePolicy::matchRank(kind); };
            if (!weakest || rank(decision.kind) > rank(*weakest)) weakest = decision.kind;
            Json described{{"kind", rawValue(decision.kind)},
                           {"left", pathOf[decision.leftAssetID]},
                           {"right", pathOf[decision.rightAssetID]},
                           {"visualScore", json::number(decision.visualScore)},
                           {"temporalConsistency", json::number(decision.temporalConsistency)}};
            if (decision.paceChanged) described["paceChanged"] = true;
            decisions.push_back(std::move(described));
        }
        Json entry{{"id", group.id}, {"members", members}, {"decisions", decisions}};
        entry["kind"] = weakest ? Json(rawValue(*weakest)) : Json(nullptr);
        entry["keeper"] = group.suggestedKeepAssetID ? Json(pathOf[*group.suggestedKeepAssetID]) : Json(nullptr);
        // Why copies are not fit to keep (damaged or disputed samples): left out when none is.
        if (const auto cautions = group.keeperCautions(); !cautions.empty()) entry["keeperCautions"] = cautions;
        groups.push_back(std::move(entry));
    }
    return Json{{"groups", groups}, {"warnings", warnings}};
}

// Imports the archive into the store, each relinked root mapped to its new folder; false (after a
// message) when the archive cannot be read or imported.
bool importArchive(FingerprintStore& store, const Options& options) {
    try {
        const ScanArchiveFile::Head head = ScanArchiveFile::readHead(*options.importArchive);
        if (!head.archive.isCompatible()) throw ScanArchiveError(ScanArchiveError::Kind::incompatibleArchive);
        std::map<std::string, FileURL> mappings;
        for (const auto& [old, folder] : options.relinks) {
            const std::string rootPath = FingerprintStore::normalizedPath(old);
            const auto root = std::find_if(head.archive.roots.begin(), head.archive.roots.end(),
                                           [&](const ScanArchiveRoot& r) { return r.originalPath == rootPath; });
            if (root == head.archive.roots.end()) fail("the archive has no root at " + old);
            mappings.insert_or_assign(root->id, FileURL::fromPath(folder, true));
        }
        std::vector<FileURL> folders;
        for (const auto& folder : options.folders) folders.push_back(FileURL::fromPath(folder, true));
        const auto summary = store.importScanArchive(head.archive, head.entryCount,
                                                     ScanArchiveFile::entries(*options.importArchive), mappings, {},
                                                     folders);
        say("import: " + summary.message());
        for (const auto& reason : summary.invalidEntryReasons) say("  " + reason);
        return true;
    } catch (const std::exception&) {
        say("veradon-scan: cannot import the archive: " + DiskFullError::describe(std::current_exception()));
        return false;
    }
}

// What the application does when the user turns the monitor on for scanned folders: the consent
// and the monitor switch in the shared settings, the folders as library roots indexed now (so that
// the monitoring rule watches them), the agent's configuration, and a reload command with a wake.
void registerMonitoredRoots(FingerprintStore& store, const std::vector<FileURL>& folders) {
    DefaultsSuite& defaults = SharedAppContainer::userDefaults();
    AppSettingsSnapshot::registerDefaults(defaults);
    // The switch is saved first: folders registered for a monitor that stays off would be a lie.
    for (const auto& [key, value] : {std::pair{settingsKeys::incomingMonitorConsent, Json("granted")},
                                     std::pair{settingsKeys::incomingMonitorEnabled, Json(true)}}) {
        if (!defaults.set(key, value)) {
            throw std::runtime_error("the monitor switch could not be saved in " + defaults.file().string() + ": " +
                                     describeError(defaults.lastWriteError()));
        }
    }
    const auto stored = store.libraryRoots();
    const Date now = Date::now();
    for (const auto& folder : folders) {
        const std::string path = AppSettingsSnapshot::normalizedFolderPath(folder.path());
        const auto existing = std::find_if(stored.begin(), stored.end(), [&](const LibraryRoot& root) {
            return AppSettingsSnapshot::normalizedFolderPath(root.path) == path;
        });
        LibraryRoot root;
        root.id = existing != stored.end() ? existing->id : Uuid::random().text();
        root.bookmarkData = makeBookmarkData(folder.fsPath());
        root.displayName = folder.lastPathComponent();
        root.path = path;
        root.monitorEnabled = existing != stored.end() ? existing->monitorEnabled : true;
        root.comparisonEnabled = existing != stored.end() ? existing->comparisonEnabled : true;
        if (existing != stored.end()) root.lastEventID = existing->lastEventID;
        root.lastIndexedAt = now;
        store.upsertLibraryRoot(root);
    }
    store.activateAutomaticallyScannedRoots();
    store.saveMonitorConfiguration(MonitorConfiguration(AppSettingsSnapshot::current(defaults)));
    MonitorClient::send(MonitorCommand::Action::reload, store);
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    const Container container(options.container, options.monitor);

    std::shared_ptr<FingerprintStore> store;
    try {
        store = std::make_shared<FingerprintStore>();
    } catch (const std::exception&) {
        say("veradon-scan: cannot open the fingerprint store: " + DiskFullError::describe(std::current_exception()));
        return 1;
    }
    if (options.importArchive && !importArchive(*store, options)) return 1;
    const VideoScanner scanner(store, VideoContentExtractorFactory::makeDefault());
    ThreadExecutor mainExecutor;
    ScanPipeline pipeline(scanner, MatchEngine{}, mainExecutor);

    // The scan looks where the application's scan looks: hidden files and media bundles as the
    // settings say (their defaults in a new container), which --monitor then hands to the agent.
    DefaultsSuite& defaults = SharedAppContainer::userDefaults();
    if (const auto error = defaults.readError()) {
        say("veradon-scan: cannot read the settings file " + defaults.file().string() + ": " + describeError(error));
        return 1;
    }
    const AppSettingsSnapshot settings = AppSettingsSnapshot::current(defaults);
    ScanSession session;
    for (const auto& folder : options.folders) session.roots.push_back(FileURL::fromPath(folder, true));
    session.resultPrecision = options.precision;
    session.includeHiddenFiles = settings.scanHiddenFiles;
    session.scanInsideMediaBundles = settings.scanInsideMediaBundles;

    ProgressPrinter printer;
    ScanPerformanceMonitor::shared().reset();
    const auto start = std::chrono::steady_clock::now();
    ScanResult result;
    try {
        result = pipeline.run(session, std::ref(printer), [] {});
    } catch (const std::exception&) {
        // No result is printed: what the scan could not store would be missing from it.
        say("veradon-scan: " + DiskFullError::describe(std::current_exception()));
        return 1;
    }
    const auto end = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(end - start).count();
    const double afterHashing = std::chrono::duration<double>(end - printer.hashingDone.value_or(start)).count();
    say(summaryLine(result, seconds, afterHashing));
    // The counters and seconds of the work vary with the machine's load; the result on standard
    // output does not, so that two scans of the same files print the same bytes.
    Json performance;
    to_json(performance, ScanPerformanceMonitor::shared().currentSnapshot());
    say("performance " + json::dump(performance));

    if (options.archive) {
        try {
            std::vector<std::string> rootPaths;
            for (const auto& root : session.roots) rootPaths.push_back(root.path());
            store->exportScanArchive(result.assets, result.decisions, rootPaths, appVersionString(),
                                     [&](const ScanArchive& archive, const ScanArchiveEntrySource& entries) {
                                         ScanArchiveFile::write(archive, entries, *options.archive);
                                     });
        } catch (const std::exception&) {
            say("veradon-scan: cannot write the archive: " + DiskFullError::describe(std::current_exception()));
            return 1;
        }
    }
    if (options.monitor) {
        try {
            registerMonitoredRoots(*store, session.roots);
        } catch (const std::exception&) {
            say("veradon-scan: cannot register the folders for the monitor: " +
                DiskFullError::describe(std::current_exception()));
            return 1;
        }
        say("monitor: " + std::to_string(session.roots.size()) + " folder(s) registered; start veradon-monitor");
    }
    std::cout << json::dump(resultJson(result, printer.warnings), 2) << "\n" << std::flush;
    if (!std::cout) {
        say("veradon-scan: cannot write the result to standard output");
        return 1;
    }
    return 0;
}
