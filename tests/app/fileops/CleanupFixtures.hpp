#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/fileops/trash/AssetExpectation.hpp"
#include "app/fileops/transfer/CleanupOperationJournal.hpp"
#include "app/fileops/trash/RetentionCheck.hpp"
#include "core/model/library/FileIdentitySnapshot.hpp"
#include "platform/files/paths/FileURL.hpp"
#include "support/TempDir.hpp"

namespace veradon::test {

// A temporary tree of video files with their scan-time identities.
class CleanupTree : public TempDir {
public:
    // Writes a file and returns its URL.
    FileURL file(std::string_view relativePath, std::string_view contents = "video") const {
        return FileURL::fromPath(write(relativePath, std::string(contents) + std::string(relativePath)));
    }
    FileURL folder(std::string_view relativePath) const {
        std::filesystem::create_directories(path() / relativePath);
        return FileURL::fromPath(path() / relativePath, true);
    }
    FileURL url(std::string_view relativePath, bool isDirectory = false) const {
        return FileURL::fromPath(path() / relativePath, isDirectory);
    }
};

// The file's identity as a scan records it now.
inline AssetExpectation expectation(const FileURL& url) { return {url, FileIdentitySnapshot::capture(url)}; }

inline std::vector<AssetExpectation> expectations(const std::vector<FileURL>& urls) {
    std::vector<AssetExpectation> out;
    for (const auto& url : urls) out.push_back(expectation(url));
    return out;
}

inline RetentionCheck keeping(const std::vector<FileURL>& selected, const std::vector<FileURL>& retained) {
    return {selected, expectations(retained)};
}

// The receipt as stored on disk.
inline CleanupOperationJournal::Receipt storedReceipt(const FileURL& url) {
    return CleanupOperationJournal::decode(readFile(url.fsPath()));
}

// "state:source" of every entry (with "->destination" when there is one).
inline std::vector<std::string> entryLines(const CleanupOperationJournal::Receipt& receipt) {
    std::vector<std::string> lines;
    for (const auto& entry : receipt.entries) {
        lines.push_back(entry.state + ":" + entry.source + (entry.destination ? "->" + *entry.destination : ""));
    }
    return lines;
}

// "state:name" of every entry (the source's last path component), with ">" when it has a destination.
inline std::vector<std::string> entryStates(const CleanupOperationJournal::Receipt& receipt) {
    std::vector<std::string> out;
    for (const auto& entry : receipt.entries) {
        out.push_back(entry.state + ":" + FileURL(entry.source).lastPathComponent() + (entry.destination ? ">" : ""));
    }
    return out;
}


} // namespace veradon::test
