/*
 * Keeps a cleanup receipt in memory and mirrors it into files that grow at their end. Recording
 * appends entries to receipt_ and then updates the journal's own pretty file; copyReceipt does the
 * same for a compact marker, and only when called, so a marker lags until then. Both go through
 * bringUpToDate, which uses each Copy's entryCount to tell which entries its file still lacks.
 * Layout produces the text in pieces that must join to exactly the whole rendering, or appended
 * files would differ from rewritten ones.
 */
#include "app/fileops/transfer/CleanupOperationJournal.hpp"

#include <filesystem>

#include "core/settings/CleanupScanExclusions.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/files/paths/PathText.hpp"
#include "platform/files/paths/PrivateFolder.hpp"

namespace veradon {
namespace {

// JSON text with each "/" escaped: outside strings JSON has no "/", so a plain replacement is exact.
std::string escapingSlashes(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

// A rendering is its head, the entries one after another, and the closing brackets: the same text
// the JSON writer gives for the whole object, in pieces, so that a file can grow entry by entry.
struct Layout {
    bool pretty;

    std::string head(const CleanupOperationJournal::Receipt& receipt) const {
        const std::string date = json::dump(json::date(receipt.createdAt));
        return pretty ? "{\n  \"createdAt\": " + date + ",\n  \"entries\": [" : "{\"createdAt\":" + date + ",\"entries\":[";
    }
    // The index is the entry's position in the whole receipt, not in the batch: only entry 0 goes
    // without a leading comma, so a batch starting at entry 5 continues the existing array
    // correctly.
    std::string entry(const CleanupOperationJournal::Entry& entry, std::size_t index) const {
        Json item = Json::object();
        pathText::putPath(item, "source", entry.source);
        if (entry.destination) pathText::putPath(item, "destination", *entry.destination);
        item["state"] = entry.state;
        std::string out = index == 0 ? "" : ",";
        if (!pretty) return out + escapingSlashes(json::dump(item));
        out += "\n    ";
        // The item is dumped as if it stood alone, so each of its lines is shifted by four spaces:
        // fields land at six, the closing brace at four. Line breaks inside strings are escaped in
        // JSON, so only layout breaks are met here.
        for (const char c : escapingSlashes(json::dump(item, 2))) {
            out += c;
            if (c == '\n') out += "    ";
        }
        return out;
    }
    // The text depends on whether there are entries: the pretty form takes 3 bytes for an empty
    // array and 6 otherwise, the compact form 2 in both cases. bringUpToDate relies on these
    // lengths to find where the old closing starts.
    std::string_view closing(std::size_t entryCount) const {
        if (!pretty) return "]}";
        return entryCount == 0 ? "]\n}" : "\n  ]\n}";
    }
    std::string entries(const CleanupOperationJournal::Receipt& receipt, std::size_t from) const {
        std::string out;
        for (std::size_t i = from; i < receipt.entries.size(); ++i) out += entry(receipt.entries[i], i);
        return out;
    }
    std::string whole(const CleanupOperationJournal::Receipt& receipt) const {
        return head(receipt) + entries(receipt, 0) + std::string(closing(receipt.entries.size()));
    }
};

constexpr Layout kPretty{true};
constexpr Layout kCompact{false};

} // namespace

FileURL CleanupOperationJournal::defaultDirectory() {
    return SharedAppContainer::applicationSupportDirectory().appending("receipts", true);
}

CleanupOperationJournal::CleanupOperationJournal(const FileURL& directory)
    : url_(directory.appending("cleanup-" + Uuid::random().text() + ".json")), own_{GrowingFile(url_.fsPath(), 0600)} {
    // The folder must exist before the first write below, and createdAt must be set by then too,
    // because growing the file later never touches its head.
    privateFolder::make(directory.fsPath());
    receipt_.createdAt = Date::now();
    bringUpToDate(own_, true);
}

std::uint64_t CleanupOperationJournal::bytesWritten() const {
    std::uint64_t total = own_.file.bytesWritten();
    for (const auto& [path, marker] : markers_) total += marker.file.bytesWritten();
    return total;
}

std::string CleanupOperationJournal::prettyRendering(const Receipt& receipt) { return kPretty.whole(receipt); }

std::string CleanupOperationJournal::compactRendering(const Receipt& receipt) { return kCompact.whole(receipt); }

// Entries keep their order in the file. The state is taken as any string and not compared with the
// three known ones.
CleanupOperationJournal::Receipt CleanupOperationJournal::decode(std::string_view text) {
    const Json in = json::parse(text);
    Receipt receipt;
    receipt.createdAt = json::requireDate(in, "createdAt");
    for (const auto& item : json::requireArray(in, "entries")) {
        receipt.entries.push_back({pathText::requirePath(item, "source"), pathText::optionalPath(item, "destination"),
                                   json::requireString(item, "state")});
    }
    return receipt;
}

void CleanupOperationJournal::record(const FileURL& source, const std::optional<FileURL>& destination,
                                     std::string_view state) {
    recordAll({{source, destination}}, state);
}

void CleanupOperationJournal::recordAll(const std::vector<Item>& items, std::string_view state) {
    // Marks where this batch starts, so that only its own entries count towards the reserved room.
    // A later state is a further entry for the same item; the pending one is not altered.
    const std::size_t from = receipt_.entries.size();
    for (const auto& item : items) {
        receipt_.entries.push_back(
            {item.source.path(), item.destination ? std::optional(item.destination->path()) : std::nullopt,
             std::string(state)});
    }
    // Pending items keep room on the disk for their entries after the move: as much again as their
    // pending entries take, and once more for destinations.
    const std::uint64_t room = state == kPending ? 2 * kPretty.entries(receipt_, from).size() : 0;
    bringUpToDate(own_, true, room);
}

void CleanupOperationJournal::copyReceipt(const FileURL& collectionFolder) {
    const auto path = collectionFolder.fsPath() / CleanupScanExclusions::kMarkerFileName;
    auto marker = markers_.find(path);
    // A new marker starts with entryCount 0, so it receives the entire receipt so far; later calls
    // for the same folder add only what came since.
    if (marker == markers_.end()) marker = markers_.emplace(path, Copy{GrowingFile(path, 0600)}).first;
    bringUpToDate(marker->second, false);
}

void CleanupOperationJournal::bringUpToDate(Copy& copy, bool pretty, std::uint64_t roomAfter) const {
    const Layout& layout = pretty ? kPretty : kCompact;
    const std::size_t count = receipt_.entries.size();
    // Must use the count the file holds now, not the new one: going from no entries to some
    // changes the length of the closing.
    const std::string_view oldClosing = layout.closing(copy.entryCount);
    const bool grown =
        copy.file.size() >= oldClosing.size() &&
        copy.file.rewriteFrom(copy.file.size() - oldClosing.size(),
                              layout.entries(receipt_, copy.entryCount) + std::string(layout.closing(count)),
                              roomAfter);
    if (!grown) copy.file.replace(layout.whole(receipt_));
    // Reached only when the write succeeded. After a throw the old count stays, so the next call
    // writes the missed entries again along with the newer ones.
    copy.entryCount = count;
}

} // namespace veradon
