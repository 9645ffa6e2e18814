// Crafted scan archives (support/CraftedArchive: decisions, result files, roots or entries that are
// empty lists; nothing but spaces; a valid archive padded with spaces): files of about N MB
// (default 64) made almost wholly of one list, each element as small as the format allows, or of
// spaces, imported as veradon-scan imports an archive (the document and the entry count, then the
// entries into a new store). Each import runs in its own process, so that its peak resident memory
// (getrusage ru_maxrss) is its own; it prints whether the archive was accepted or refused, and the
// peak and the import's wall time beside the file's size.
//   crafted_archive_bench [megabytes] [folder]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchPhases.hpp"
#include "core/archive/ScanArchiveFile.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/base/Elapsed.hpp"
#include "support/CraftedArchive.hpp"
#include "support/TempDir.hpp"

using namespace veradon;

namespace {

void importPhase(const std::filesystem::path& folder, const std::string& kind) {
    const auto file = folder / (kind + ".json");
    const double size = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    std::string outcome;
    const auto start = std::chrono::steady_clock::now();
    try {
        FingerprintStore store(FingerprintStore::databasePath(folder / ("store-" + kind)));
        const ScanArchiveFile::Head head = ScanArchiveFile::readHead(file);
        const auto summary = store.importScanArchive(head.archive, head.entryCount, ScanArchiveFile::entries(file), {});
        outcome = "accepted (" + std::to_string(head.entryCount) + " entries, " +
                  std::to_string(head.archive.roots.size()) + " roots, " +
                  std::to_string(head.archive.currentResult ? head.archive.currentResult->assets.size() : 0) +
                  " result files, " +
                  std::to_string(head.archive.currentResult ? head.archive.currentResult->decisions.size() : 0) +
                  " decisions; " + std::to_string(summary.importedEntries) + " imported)";
    } catch (const std::exception& error) {
        outcome = std::string("refused: ") + error.what();
    }
    const double seconds = secondsSince(start);
    std::printf("%-13s %7.1f MiB file: peak %7.1f MiB resident, %6.2f s; %s\n", kind.c_str(), size,
                bench::peakMiB(), seconds, outcome.substr(0, 200).c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--phase") {
        const std::string phase = argv[2];
        const std::filesystem::path folder = argv[3];
        const std::string kind = argv[4];
        if (phase == "import") importPhase(folder, kind);
        std::fflush(stdout);
        return 0;
    }
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 64;
    if (argc > 2) test::setSandboxRoot(argv[2]);
    const test::TempDir folder("crafted-archive-bench");
    const auto bytes = static_cast<std::uint64_t>(megabytes * 1e6);
    int failures = 0;
    for (const auto list : {test::CraftedList::decisions, test::CraftedList::assets, test::CraftedList::roots,
                            test::CraftedList::emptyEntries, test::CraftedList::spaces, test::CraftedList::padded}) {
        const std::string kind(test::craftedListName(list));
        test::writeCraftedArchive(folder / (kind + ".json"), list, bytes);
        failures += bench::runPhase("import", {folder.path().string(), kind}) != 0;
        std::filesystem::remove(folder / (kind + ".json"));
    }
    return failures == 0 ? 0 : 1;
}
