#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Date.hpp"
#include "platform/base/Json.hpp"
#include "platform/files/FileURL.hpp"

namespace veradon {

// The receipt of one cleanup run: one JSON file in the receipts folder that lists, item by item,
// where each item was and where it went, so that a run stopped by an error, a crash or a power loss
// leaves a record of what moved. Entries only ever grow: "pending" before an item moves, "moved"
// after. A compact copy of the same receipt (".veradon-cleanup.json") marks each collection folder
// a transfer creates.
//
// Every write replaces the whole file durably (temporary file, fsync, rename, fsync of the folder).
// To keep large runs affordable, callers record items in batches (recordAll): one write records a
// whole batch as "pending" before any of it moves, one write records the moved ones afterwards.
//
// Not thread-safe: one run, one journal, one thread.
class CleanupOperationJournal {
public:
    static constexpr std::string_view kPending = "pending";
    static constexpr std::string_view kMoved = "moved";
    // The most items one batch write records.
    static constexpr std::size_t kBatchSize = 64;

    struct Entry {
        std::string source;                     // plain path where the item was
        std::optional<std::string> destination; // plain path where it went (no key when none)
        std::string state;                      // "pending" or "moved"
        bool operator==(const Entry&) const = default;
    };
    struct Receipt {
        Date createdAt;
        std::vector<Entry> entries;
        bool operator==(const Receipt&) const = default;
    };
    struct Item {
        FileURL source;
        std::optional<FileURL> destination;
    };

    // "receipts" in the shared container. Throws what the container's lookup throws.
    static FileURL defaultDirectory();

    // Creates the folder (with missing parents) and writes the empty receipt
    // "cleanup-<UPPER-UUID>.json" at once. Throws the file-system or encoding error.
    explicit CleanupOperationJournal(const FileURL& directory);

    const FileURL& url() const { return url_; }
    const Receipt& receipt() const { return receipt_; }
    // Bytes written to disk so far, marker copies included.
    std::uint64_t bytesWritten() const { return bytesWritten_; }

    // Appends one entry and saves. A failed save throws; the entry stays appended in memory.
    void record(const FileURL& source, const std::optional<FileURL>& destination, std::string_view state);
    // Appends one entry per item, in order, and saves once. Same failure rule.
    void recordAll(const std::vector<Item>& items, std::string_view state);
    // Writes the compact receipt as ".veradon-cleanup.json" into the collection folder.
    void copyReceipt(const FileURL& collectionFolder);

    // The two renderings: pretty-printed with sorted keys for the receipts folder, compact for the
    // marker; every "/" written as "\/".
    static std::string prettyRendering(const Receipt& receipt);
    static std::string compactRendering(const Receipt& receipt);
    static Receipt decode(std::string_view text); // throws json::JsonError

private:
    void save();

    FileURL url_;
    Receipt receipt_;
    std::uint64_t bytesWritten_ = 0;
};

} // namespace veradon
