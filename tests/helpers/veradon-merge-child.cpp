// Test helper: merges INCOMING into EXISTING with the journal in JOURNALS and stops for good at one
// point of the merge: right after the move of operation N, before the journal records it ("moved"),
// with "staged-N" right after the copy of operation N into the staging folder ("staged"), with
// "tagged-N" right after the N-th tag write, before the journal records it ("tagged"), or, with
// "trashing", right before the Trash would take the source ("trashing"). It prints that word and
// waits on standard input, so the test can kill it at exactly that point.
//   veradon-merge-child INCOMING EXISTING JOURNALS N|staged-N|tagged-N|trashing
#include <iostream>
#include <string>

#include "app/fileops/comparison/FolderComparisonService.hpp"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const std::string point = argv[4];
    const std::string tagged = "tagged-";
    const std::string staged = "staged-";
    const bool tagging = point.starts_with(tagged);
    const bool staging = point.starts_with(staged);
    const auto stop = point == "trashing" ? veradon::MergeCheckpoint::trashing()
                      : tagging           ? veradon::MergeCheckpoint::tagged(std::stoi(point.substr(tagged.size())))
                      : staging           ? veradon::MergeCheckpoint::staged(std::stoi(point.substr(staged.size())))
                                          : veradon::MergeCheckpoint::moved(std::stoi(point));
    const std::string word = point == "trashing" ? "trashing" : tagging ? "tagged" : staging ? "staged" : "moved";
    veradon::FolderComparisonService::Collaborators collaborators;
    collaborators.journalDirectory = argv[3];
    collaborators.faultInjector = [stop, word](const veradon::MergeCheckpoint& checkpoint) {
        if (checkpoint == stop) {
            std::cout << word << std::endl;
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
