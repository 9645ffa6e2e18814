/*
 * Stores each merge journal as one JSON file named after its id, and lists, reads and removes
 * those files. Saving builds the text from two parts: the operations, rendered once and cached
 * until they change, and the rest, rendered on each save. The cache makes saving change the store,
 * so one store must not save from two threads at once.
 */
#include "app/fileops/MergeJournalStore.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

#include "platform/files/DurableFile.hpp"

namespace veradon {
namespace {

constexpr std::string_view kOperationsPlaceholder = "\"operations\": \"@operations@\"";

// A value's pretty text moved one level in, as it appears under a top-level key.
std::string indentedOneLevel(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    // Line breaks inside JSON strings are escaped, so each raw one is layout: a line indented by 2
    // ends up at 4.
    for (const char c : text) {
        out += c;
        if (c == '\n') out += "  ";
    }
    return out;
}

// Makes the new folder's own entry durable in its parent.
void syncParentFolder(const std::filesystem::path& folder) {
    const auto parent = folder.parent_path();
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the folder itself exists by now, so failing to open its parent does not stop
    // the save.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

MergeJournalStore::MergeJournalStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::filesystem::path MergeJournalStore::journalURL(const Uuid& id) const { return directory_ / (id.text() + ".json"); }

std::string MergeJournalStore::encoded(const MergeJournal& journal) {
    // The empty text marks a cache never filled; without that test, a first journal with no
    // operations would equal the empty cached list and insert nothing.
    if (cachedOperationsText_.empty() || cachedOperations_ != journal.operations) {
        cachedOperations_ = journal.operations;
        cachedOperationsText_ = "\"operations\": " + indentedOneLevel(json::dump(Json(journal.operations), 2));
    }
    Json document = journalJsonWithoutOperations(journal);
    document["operations"] = "@operations@";
    std::string text = json::dump(document, 2);
    // Quotes inside a JSON string are escaped, so a string value holding the same text cannot
    // match.
    const auto at = text.find(kOperationsPlaceholder);
    text.replace(at, kOperationsPlaceholder.size(), cachedOperationsText_);
    return text;
}

void MergeJournalStore::save(const MergeJournal& journal) {
    std::error_code error;
    // True only when the folder was newly created; an existing one needs no sync.
    if (std::filesystem::create_directories(directory_, error)) syncParentFolder(directory_);
    if (error) throw std::filesystem::filesystem_error("create the journal folder", directory_, error);
    replaceFileDurably(journalURL(journal.id), encoded(journal), 0600);
}

void MergeJournalStore::remove(const MergeJournal& journal) const {
    const auto file = journalURL(journal.id);
    std::error_code error;
    // A file already gone is no error, so removing twice succeeds.
    std::filesystem::remove(file, error);
    if (error) throw std::filesystem::filesystem_error("remove the journal", file, error);
}

std::vector<std::filesystem::path> MergeJournalStore::journalFiles() const {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // A folder not created yet means no journals, not a failure.
    if (!std::filesystem::exists(std::filesystem::symlink_status(directory_, error))) return files;
    for (std::filesystem::directory_iterator it(directory_), end; it != end; ++it) {
        const std::string name = it->path().filename().string();
        if (name.starts_with('.')) continue;
        if (it->path().extension() == ".json") files.push_back(it->path());
    }
    return files;
}

MergeJournal MergeJournalStore::read(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        throw std::filesystem::filesystem_error("read the journal", file,
                                                std::error_code(errno, std::generic_category()));
    std::ostringstream contents;
    contents << stream.rdbuf();
    if (stream.bad())
        throw std::filesystem::filesystem_error("read the journal", file, std::make_error_code(std::errc::io_error));
    // Text that is not valid JSON throws instead of giving a partial journal.
    return json::parse(contents.str()).get<MergeJournal>();
}

} // namespace veradon
