/*
 * Keeps the receipt in memory and rewrites its whole file after each change. The constructor picks
 * a fresh file name and saves the empty receipt, `recordAll` appends entries and saves, and
 * `copyReceipt` writes the current state into another folder. Both renderings share `encode` and
 * differ only in layout, so `decode` reads either.
 */
#include "app/fileops/CleanupOperationJournal.hpp"

#include <filesystem>

#include "core/settings/CleanupScanExclusions.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/files/DurableFile.hpp"

namespace veradon {
namespace {

Json encode(const CleanupOperationJournal::Receipt& receipt) {
    Json entries = Json::array();
    for (const auto& entry : receipt.entries) {
        Json item = Json::object();
        item["source"] = entry.source;
        // Left out rather than written as null; `decode` then yields an entry without a
        // destination.
        if (entry.destination) item["destination"] = *entry.destination;
        item["state"] = entry.state;
        entries.push_back(std::move(item));
    }
    Json out = Json::object();
    out["createdAt"] = json::date(receipt.createdAt);
    out["entries"] = std::move(entries);
    return out;
}

// JSON text with each "/" escaped: outside strings JSON has no "/", so a plain replacement is exact.
std::string escapingSlashes(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        // "/a/b" becomes "\/a\/b", which a JSON parser reads back as the same text.
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

} // namespace

FileURL CleanupOperationJournal::defaultDirectory() {
    return SharedAppContainer::applicationSupportDirectory().appending("receipts", true);
}

CleanupOperationJournal::CleanupOperationJournal(const FileURL& directory) {
    std::filesystem::create_directories(directory.fsPath());
    url_ = directory.appending("cleanup-" + Uuid::random().text() + ".json");
    receipt_.createdAt = Date::now();
    // Needs the folder created above. Saving at once makes an unwritable folder fail here, before
    // anything is recorded.
    save();
}

std::string CleanupOperationJournal::prettyRendering(const Receipt& receipt) {
    return escapingSlashes(json::dump(encode(receipt), 2));
}

std::string CleanupOperationJournal::compactRendering(const Receipt& receipt) {
    return escapingSlashes(json::dump(encode(receipt)));
}

CleanupOperationJournal::Receipt CleanupOperationJournal::decode(std::string_view text) {
    const Json in = json::parse(text);
    Receipt receipt;
    receipt.createdAt = json::requireDate(in, "createdAt");
    for (const auto& item : json::requireArray(in, "entries")) {
        receipt.entries.push_back({json::requireString(item, "source"), json::optionalString(item, "destination"),
                                   json::requireString(item, "state")});
    }
    return receipt;
}

void CleanupOperationJournal::record(const FileURL& source, const std::optional<FileURL>& destination,
                                     std::string_view state) {
    recordAll({{source, destination}}, state);
}

void CleanupOperationJournal::recordAll(const std::vector<Item>& items, std::string_view state) {
    for (const auto& item : items) {
        // Appends rather than updates: an item recorded as pending and then as moved has two
        // entries, and the later one tells its last state.
        receipt_.entries.push_back(
            {item.source.path(), item.destination ? std::optional(item.destination->path()) : std::nullopt,
             std::string(state)});
    }
    // One save for the batch: 64 items cost one file write instead of 64.
    save();
}

void CleanupOperationJournal::copyReceipt(const FileURL& collectionFolder) {
    const std::string text = compactRendering(receipt_);
    replaceFileDurably(collectionFolder.fsPath() / CleanupScanExclusions::kMarkerFileName, text);
    bytesWritten_ += text.size();
}

void CleanupOperationJournal::save() {
    const std::string text = prettyRendering(receipt_);
    replaceFileDurably(url_.fsPath(), text);
    // Counted after the write, so a failed one that throws adds nothing.
    bytesWritten_ += text.size();
}

} // namespace veradon
