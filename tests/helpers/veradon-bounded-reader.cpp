// Reads one file the way the application does at import or at launch, then prints "read" or
// "refused: <reason>" and the process's peak resident size: "peak-kib <n>".
//   veradon-bounded-reader archive|last-analysis FILE

#include <sys/resource.h>

#include <cstdio>
#include <exception>
#include <string>

#include "app/session/archive/DecodedScanArchive.hpp"
#include "app/session/lastanalysis/LastAnalysisRestore.hpp"
#include "app/session/scan/OperationProgress.hpp"

using namespace veradon;

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string kind = argv[1];
    try {
        if (kind == "archive") {
            OperationProgress progress(1000);
            DecodedScanArchive::decode(argv[2], progress);
        } else {
            LastAnalysisRestore::decode(argv[2], [](std::int64_t) {}, [] {});
        }
        std::printf("read\n");
    } catch (const std::exception& error) {
        std::printf("refused: %s\n", error.what());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak-kib %ld\n", usage.ru_maxrss);
    return 0;
}
