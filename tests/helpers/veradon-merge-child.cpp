// Test helper: merges INCOMING into EXISTING with the journal in JOURNALS and stops for good right
// after the move of operation N, before the journal records it: prints "moved" and waits on standard
// input, so the test can kill it at exactly that point.
//   veradon-merge-child INCOMING EXISTING JOURNALS N
#include <iostream>
#include <string>

#include "app/fileops/FolderComparisonService.hpp"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const int stopAfter = std::stoi(argv[4]);
    veradon::FolderComparisonService::Collaborators collaborators;
    collaborators.journalDirectory = argv[3];
    collaborators.faultInjector = [stopAfter](const veradon::MergeCheckpoint& checkpoint) {
        if (checkpoint == veradon::MergeCheckpoint::moved(stopAfter)) {
            std::cout << "moved" << std::endl;
            std::string line;
            while (std::getline(std::cin, line)) {}
        }
    };
    collaborators.trashHandler = [](const std::filesystem::path&) {};
    const veradon::FolderComparisonService service(std::move(collaborators));
    try {
        const auto comparison = service.compare(veradon::FileURL(argv[1], true), veradon::FileURL(argv[2], true));
        service.mergeFolders(comparison, veradon::FolderComparisonSide::existing);
    } catch (const std::exception& error) {
        std::cout << "failed: " << error.what() << std::endl;
        return 1;
    }
    std::cout << "finished" << std::endl;
    return 0;
}
