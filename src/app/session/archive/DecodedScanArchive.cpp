/*
 * Reads an archive file in two passes over one open buffer. The first pass parses the whole
 * document but lets each entry go by through a sink, which keeps a count, the root ids and a few
 * sample files per root. The second pass rewinds that same buffer and streams the entries to the
 * caller's sink. Since both share one read position, two passes must not run at the same time.
 */
#include "app/session/archive/DecodedScanArchive.hpp"

#include <istream>
#include <iterator>

#include "app/session/scan/OperationProgress.hpp"
#include "platform/files/io/ChunkedReadBuffer.hpp"

namespace veradon {

DecodedScanArchive DecodedScanArchive::decode(const std::filesystem::path& path, OperationProgress& progress) {
    DecodedScanArchive decoded;
    decoded.file = std::make_shared<ChunkedReadBuffer>(path);
    const std::uint64_t size = decoded.file->size();
    // Half of an 8 MiB file read gives 10 + 100 = 110 units. The callback refers to the caller's
    // `progress`, so it is removed after parsing: the buffer outlives this call.
    decoded.file->setChunkRead([&progress, size](std::uint64_t bytesRead) {
        progress.setPortion(10, 200, static_cast<std::int64_t>(bytesRead), static_cast<std::int64_t>(size), 10);
    });

    ScanArchiveEntrySink sink;
    sink.entry = [&](ScanArchiveEntry&& entry) {
        ++decoded.entryCount;
        if (!entry.rootID) return;
        // The limit is tested only when the id is new, so a repeated id costs no check.
        if (decoded.requiredRootIDs.insert(*entry.rootID).second &&
            std::ssize(decoded.requiredRootIDs) > ScanArchive::kMaximumRoots) {
            throw json::JsonError("The scan archive's files lie in more folders than an archive may name.");
        }
        auto& samples = decoded.sampleFilesByRoot[*entry.rootID];
        if (samples.size() >= kSampleFilesPerRoot || !entry.relativePath) return;
        ScanArchiveEntry& sample = samples.emplace_back();
        sample.rootID = entry.rootID;
        sample.relativePath = entry.relativePath;
        sample.fileSize = entry.fileSize;
        sample.modifiedAt = entry.modifiedAt;
    };
    sink.invalidEntry = [&](std::int64_t, const std::string&) { ++decoded.entryCount; };
    {
        std::istream in(decoded.file.get());
        decoded.archive = readScanArchiveJSON(in, sink, size);
    }
    decoded.file->setChunkRead({});
    progress.setCompletedUnits(220);
    if (!decoded.archive.isCompatible()) throw ScanArchiveError(ScanArchiveError::Kind::incompatibleArchive);
    progress.setCompletedUnits(320);
    // The root ids were gathered while the entries went by.
    progress.setCompletedUnits(350);
    return decoded;
}

ScanArchiveEntrySource DecodedScanArchive::entries() const {
    // The source shares ownership of the buffer, so it still works after this struct is gone.
    return [file = file](const ScanArchiveEntrySink& sink) {
        file->rewind();
        std::istream in(file.get());
        readScanArchiveEntriesJSON(in, sink);
    };
}

} // namespace veradon
