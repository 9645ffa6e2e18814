// Folder comparison and merge at scale:
//  - the content signature of one 2 GB file (read in 8 MiB chunks; the peak resident size shows
//    that memory stays bounded by the read size, not the file size);
//  - a merge of 4,000 small top-level files into a folder, with a durable journal record (synced)
//    before and after every move; the counters give the bytes the journal store wrote and the bytes
//    the whole process handed to write calls during the merge (/proc/self/io "wchar");
//  - the comparison of two folders of 50,000 small files each.
// Files live in a temporary folder under $TMPDIR (or /tmp), removed afterwards. VERADON_MERGE_FILES
// overrides the number of files merged.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/fileops/comparison/ContentSignature.hpp"
#include "app/fileops/comparison/FolderComparisonService.hpp"
#include "support/TempDir.hpp"

using namespace veradon;

namespace {

void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

// Bytes this process has handed to write calls so far.
double writtenByProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    double value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") return value;
    }
    return 0;
}

double peakResidentMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

FolderComparisonService serviceIn(const std::filesystem::path& scratch,
                                  std::shared_ptr<std::uint64_t> journalBytes = nullptr) {
    FolderComparisonService::Collaborators collaborators;
    collaborators.journalDirectory = scratch / "journals";
    if (journalBytes) collaborators.journalWriteObserver = [journalBytes](std::uint64_t bytes) { *journalBytes += bytes; };
    collaborators.trashHandler = [](const std::filesystem::path& item) { std::filesystem::remove_all(item); };
    return FolderComparisonService(std::move(collaborators));
}

void BM_ContentSignatureOf2GB(benchmark::State& state) {
    const test::TempDir scratch("veradon-signature-bench");
    const auto file = scratch / "large.bin";
    constexpr std::int64_t kSize = 2LL * 1024 * 1024 * 1024;
    {
        std::string block(16 * 1024 * 1024, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
        std::ofstream out(file, std::ios::binary);
        for (std::int64_t written = 0; written < kSize; written += static_cast<std::int64_t>(block.size()))
            out << block;
    }
    const double residentBefore = peakResidentMiB();
    for (auto _ : state) benchmark::DoNotOptimize(contentSignature(FileURL::fromPath(file), kSize));
    state.SetBytesProcessed(state.iterations() * kSize);
    state.counters["peakRSS_MiB_before"] = residentBefore;
    state.counters["peakRSS_MiB_after"] = peakResidentMiB();
}
BENCHMARK(BM_ContentSignatureOf2GB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MergeTopLevelFiles(benchmark::State& state) {
    const char* override = std::getenv("VERADON_MERGE_FILES");
    const int files = override ? std::atoi(override) : 4'000;
    const auto journalBytes = std::make_shared<std::uint64_t>(0);
    double processBytes = 0;
    std::optional<test::TempDir> scratchDir; // removed before the timing resumes
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path scratch = scratchDir.emplace("veradon-merge-bench").path();
        std::filesystem::create_directories(scratch / "source");
        std::filesystem::create_directories(scratch / "target");
        for (int i = 0; i < files; ++i) {
            writeFile(scratch / "source" / ("clip-" + std::to_string(i) + ".mov"),
                      "content of clip " + std::to_string(i));
        }
        writeFile(scratch / "target" / "keep.mov", "kept");
        const auto service = serviceIn(scratch, journalBytes);
        const auto comparison =
            service.compare(FileURL::fromPath(scratch / "source", true), FileURL::fromPath(scratch / "target", true));
        *journalBytes = 0;
        const double writtenBefore = writtenByProcess();
        state.ResumeTiming();

        const auto result = service.mergeFolders(comparison, FolderComparisonSide::existing);

        state.PauseTiming();
        processBytes = writtenByProcess() - writtenBefore;
        if (result.movedFileCount != files) state.SkipWithError("not every file was moved");
        scratchDir.reset();
        state.ResumeTiming();
    }
    state.counters["files"] = files;
    state.counters["files_per_s"] = benchmark::Counter(files, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["journal_MiB"] = static_cast<double>(*journalBytes) / (1024.0 * 1024.0);
    state.counters["process_written_MiB"] = processBytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_MergeTopLevelFiles)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompareSmallFiles(benchmark::State& state) {
    constexpr int kFiles = 50'000;
    const test::TempDir scratch("veradon-compare-bench");
    for (const char* side : {"incoming", "existing"}) {
        for (int folder = 0; folder < 50; ++folder) {
            const auto dir = scratch / side / ("folder " + std::to_string(folder));
            std::filesystem::create_directories(dir);
            for (int i = 0; i < kFiles / 50; ++i) {
                writeFile(dir / ("clip " + std::to_string(i) + ".mov"),
                          std::string(512, static_cast<char>('a' + i % 26)));
            }
        }
    }
    const auto service = serviceIn(scratch.path());
    std::size_t items = 0;
    for (auto _ : state) {
        const auto result = service.compare(FileURL::fromPath(scratch / "incoming", true),
                                            FileURL::fromPath(scratch / "existing", true));
        items = result.items.size();
    }
    state.counters["files_per_side"] = kFiles;
    state.counters["items"] = static_cast<double>(items);
    state.counters["files_per_s"] = benchmark::Counter(2.0 * kFiles, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CompareSmallFiles)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
