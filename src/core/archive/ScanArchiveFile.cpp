#include "core/archive/ScanArchiveFile.hpp"

#include <istream>
#include <string>

#include "platform/files/io/ChunkedReadBuffer.hpp"
#include "platform/files/io/StagedFile.hpp"

namespace veradon {

namespace {

// Opens the file (a regular file only) and runs `parse` over it in reads of 1 MiB, with the file's size.
template <typename Parse>
auto readFile(const std::filesystem::path& path, const Parse& parse) {
    ChunkedReadBuffer buffer(path, 1 << 20);
    std::istream in(&buffer);
    return parse(in, buffer.size());
}

} // namespace

void ScanArchiveFile::write(const ScanArchive& archive, const std::filesystem::path& path) {
    write(archive, entriesOf(archive.entries), path);
}

void ScanArchiveFile::write(const ScanArchive& archive, const ScanArchiveEntrySource& entries,
                            const std::filesystem::path& path) {
    // The archive lists every scanned path: readable by its owner alone, as the database is, also
    // when it replaces a file that others could read (the new file takes the old one's place).
    StagedFile file(path, 0600);
    writeScanArchiveJSON(archive, entries, [&](std::string_view text) { file.append(text); });
    file.finish();
    file.commit();
    try {
        file.syncFolder();
    } catch (const std::filesystem::filesystem_error&) {
        // The file is in place; only the folder's record of the rename may not be on disk yet.
    }
}

ScanArchive ScanArchiveFile::read(const std::filesystem::path& path) {
    return readFile(path, [](std::istream& in, std::uint64_t size) { return readScanArchiveJSON(in, size); });
}

ScanArchiveFile::Head ScanArchiveFile::readHead(const std::filesystem::path& path) {
    Head head;
    head.archive = readFile(
        path, [&](std::istream& in, std::uint64_t size) { return readScanArchiveHeadJSON(in, head.entryCount, size); });
    return head;
}

ScanArchiveEntrySource ScanArchiveFile::entries(const std::filesystem::path& path) {
    return [path](const ScanArchiveEntrySink& sink) {
        readFile(path, [&](std::istream& in, std::uint64_t) { readScanArchiveEntriesJSON(in, sink); });
    };
}

} // namespace veradon
