#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Date.hpp"
#include "platform/base/Json.hpp"
#include "platform/files/io/GrowingFile.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// The receipt of one cleanup run: one JSON file in the receipts folder that lists, item by item,
// where each item was and where it went, so that a run stopped by an error, a crash or a power loss
// leaves a record of what moved. Entries only ever grow: "pending" before an item moves, "moved"
// after ("copied" when a copy was made but the original could not be removed). A compact copy of
// the same receipt (".veradon-cleanup.json") marks each collection folder a transfer creates.
//
// Paths are bytes: a path that is not UTF-8 is stored losslessly beside its displayed form (see
// pathText::putPath), so no item fails for its name.
//
// The file always holds the whole rendering of the receipt, but it is written whole only when it is
// created (or when it is not as the journal left it); later writes replace its closing brackets with
// the new entries and new closing brackets, and sync the data. So a run writes bytes in proportion
// to its entries, and a crash during a write leaves every earlier entry intact. Callers record items
// in batches (recordAll): one write marks a whole batch "pending" before any of it moves, one write
// records the moved ones afterwards. The marker copies grow the same way.
//
// Not thread-safe: one run, one journal, one thread.
class CleanupOperationJournal {
public:
    static constexpr std::string_view kPending = "pending";
    static constexpr std::string_view kMoved = "moved";
    static constexpr std::string_view kCopied = "copied";
    // The most items one batch write records.
    static constexpr std::size_t kBatchSize = 64;

    struct Entry {
        std::string source;                     // path where the item was
        std::optional<std::string> destination; // path where it went (no key when none)
        std::string state;                      // "pending", "moved" or "copied"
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
    // "cleanup-<UPPER-UUID>.json" at once. Throws the file-system error.
    explicit CleanupOperationJournal(const FileURL& directory);

    const FileURL& url() const { return url_; }
    const Receipt& receipt() const { return receipt_; }
    // Bytes written to disk so far, marker copies included.
    std::uint64_t bytesWritten() const;

    // Appends one entry and saves. A failed save throws; the entry stays appended in memory, the file
    // keeps its previous version (see GrowingFile).
    void record(const FileURL& source, const std::optional<FileURL>& destination, std::string_view state);
    // Appends one entry per item, in order, and saves once. Same failure rule. "pending" entries also
    // take the room on the disk for the entries that follow their move, so a full disk refuses the
    // pending write rather than the one after the move.
    void recordAll(const std::vector<Item>& items, std::string_view state);
    // Brings the compact receipt ".veradon-cleanup.json" in the collection folder up to date.
    void copyReceipt(const FileURL& collectionFolder);

    // The two renderings: pretty-printed with sorted keys for the receipts folder, compact for the
    // marker; every "/" written as "\/".
    static std::string prettyRendering(const Receipt& receipt);
    static std::string compactRendering(const Receipt& receipt);
    static Receipt decode(std::string_view text); // throws json::JsonError

private:
    // A file holding one rendering of the receipt, and how many entries it holds.
    struct Copy {
        GrowingFile file;
        std::size_t entryCount = 0;
    };

    // `roomAfter`: bytes kept free on the disk after the file for its next entries.
    void bringUpToDate(Copy& copy, bool pretty, std::uint64_t roomAfter = 0) const;

    FileURL url_;
    Receipt receipt_;
    Copy own_;
    std::map<std::filesystem::path, Copy> markers_;
};

} // namespace veradon
