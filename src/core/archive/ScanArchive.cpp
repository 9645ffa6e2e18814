#include "core/archive/ScanArchive.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "core/base/JsonDateForm.hpp"
#include "platform/base/JsonStreamReader.hpp"

namespace veradon {

namespace {

// The non-empty components of a path below a root; nullopt for an empty or absolute path and for
// any "." or ".." component.
std::optional<std::vector<std::string_view>> componentsBelowRoot(std::string_view relativePath) {
    if (relativePath.empty() || relativePath.front() == '/') return std::nullopt;
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (start <= relativePath.size()) {
        const auto slash = relativePath.find('/', start);
        const auto end = slash == std::string_view::npos ? relativePath.size() : slash;
        const std::string_view component = relativePath.substr(start, end - start);
        if (component == "." || component == "..") return std::nullopt;
        if (!component.empty()) components.push_back(component);
        start = end + 1;
    }
    if (components.empty()) return std::nullopt;
    return components;
}

// Whether `path`, with its links resolved, lies strictly below `root` with its links resolved.
bool resolvesBelow(const std::filesystem::path& path, const std::filesystem::path& root) {
    std::error_code error;
    const auto resolvedRoot = std::filesystem::weakly_canonical(root, error);
    if (error) return false;
    const auto resolvedPath = std::filesystem::weakly_canonical(path, error);
    if (error) return false;
    std::string prefix = resolvedRoot.string();
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    const std::string text = resolvedPath.string();
    return text.size() > prefix.size() && text.starts_with(prefix);
}

// Writes a value's pretty-printed text (indent 2) placed at a nesting depth of `depth` levels:
// every line after the first gets the padding of that depth. JSON text holds no raw newline inside
// strings, so every newline is a line break of the layout.
void writeIndented(const Json& value, std::size_t depth, const std::function<void(std::string_view)>& sink) {
    const std::string text = json::dump(value, 2);
    const std::string padding(2 * depth, ' ');
    const std::string_view view(text);
    std::size_t start = 0;
    for (auto newline = view.find('\n'); newline != std::string_view::npos; newline = view.find('\n', start)) {
        sink(view.substr(start, newline + 1 - start));
        sink(padding);
        start = newline + 1;
    }
    sink(view.substr(start));
}

constexpr std::string_view kEntriesKey = "entries";

} // namespace

bool ScanArchive::isCompatible() const { return format == kFormat && schemaVersion <= kSchemaVersion; }

std::optional<FileURL> ScanArchive::mappedURL(const ScanArchiveEntry& entry,
                                              const std::map<std::string, FileURL>& rootMappings) {
    if (entry.rootID) {
        if (!entry.relativePath) return std::nullopt;
        const auto mapping = rootMappings.find(*entry.rootID);
        if (mapping == rootMappings.end()) return std::nullopt;
        const auto components = componentsBelowRoot(*entry.relativePath);
        if (!components) return std::nullopt;
        FileURL url = mapping->second;
        for (const auto component : *components) url = url.appending(component);
        if (!resolvesBelow(url.fsPath(), mapping->second.fsPath())) return std::nullopt;
        return url;
    }
    const std::filesystem::path original(entry.originalPath);
    if (!original.is_absolute()) return std::nullopt;
    std::error_code error;
    const auto status = std::filesystem::status(original, error);
    if (error || !std::filesystem::exists(status)) return std::nullopt;
    return FileURL(entry.originalPath, std::filesystem::is_directory(status));
}

bool ScanArchive::liesWithin(const FileURL& url, const std::vector<FileURL>& folders,
                             const std::map<std::string, FileURL>& rootMappings) {
    const auto below = [&](const FileURL& folder) { return resolvesBelow(url.fsPath(), folder.fsPath()); };
    return std::any_of(folders.begin(), folders.end(), below) ||
           std::any_of(rootMappings.begin(), rootMappings.end(), [&](const auto& mapping) { return below(mapping.second); });
}

// ---- JSON ---------------------------------------------------------------------------------------

namespace {

// The document's keys in byte order (the order a dump of the whole object uses), "entries" among
// them. "currentResult" is left out when there is none.
constexpr std::string_view kDocumentKeys[] = {"appVersion", "currentResult", "entries", "exportedAt",
                                              "fingerprintAlgorithmVersion", "format", "roots", "schemaVersion"};

// The value of a key other than "entries"; nullopt for an absent result (or an unknown key).
std::optional<Json> documentValue(const ScanArchive& a, std::string_view key) {
    if (key == "appVersion") return Json(a.appVersion);
    if (key == "currentResult") return a.currentResult ? std::optional(toJson(*a.currentResult)) : std::nullopt;
    if (key == "exportedAt") return json::date(a.exportedAt, JsonDateForm::iso8601);
    if (key == "fingerprintAlgorithmVersion") return Json(a.fingerprintAlgorithmVersion);
    if (key == "format") return Json(a.format);
    if (key == "schemaVersion") return Json(a.schemaVersion);
    if (key != "roots") return std::nullopt;
    Json roots = Json::array();
    for (const auto& root : a.roots) roots.push_back(toJson(root));
    return roots;
}

// How much memory the lists an archive keeps (its roots, its result's files and decisions) may take:
// as many bytes as the file has and 64 KiB (for the first room of small files' lists), so that a
// file made by hand of small elements costs no more memory than about its own size. An element
// counts with its type's size, its list's spare room (lists grow by a quarter, and while one grows
// its old and new room both count) and about what it holds beyond that (heldBytes).
class ListMemory {
public:
    explicit ListMemory(std::uint64_t textSize) : budget_(textSize + kAllowance) {}

    template <typename T>
    void add(std::vector<T>& list, T&& element, std::uint64_t held) {
        if (list.size() == list.capacity()) {
            // The new room is taken while the old one still holds the elements.
            const std::size_t grown = list.capacity() + std::max<std::size_t>(list.capacity() / 4, 16);
            charge(grown * sizeof(T));
            used_ -= list.capacity() * sizeof(T);
            list.reserve(grown);
        }
        charge(held);
        list.push_back(std::move(element));
    }

private:
    void charge(std::uint64_t bytes) {
        used_ += bytes;
        if (used_ > budget_) {
            throw json::JsonError("The scan archive's lists need more memory than a file of its size (" +
                                  std::to_string(budget_ - kAllowance) + " bytes) can hold.");
        }
    }

    static constexpr std::uint64_t kAllowance = 64 * 1024;

    std::uint64_t budget_;
    std::uint64_t used_ = 0;
};

// About the memory a decoded value holds beyond its type's own size: its strings longer than fit
// inside a string object, and a slot of 64 bytes for each element of its lists.
std::uint64_t heldBytes(const Json& value) {
    if (value.is_string()) {
        const std::size_t size = value.get_ref<const std::string&>().size();
        return size > 15 ? size + 1 : 0;
    }
    std::uint64_t held = value.is_array() ? 64 * value.size() : 0;
    if (value.is_structured()) {
        for (const auto& element : value) held += heldBytes(element);
    }
    return held;
}

// Parses a document with bounded memory (JsonStreamReader), handing each element of the top-level
// "entries" list to `element` (its position from 1 and its JSON) as soon as it has been read, then
// dropping it. The roots and the result's files and decisions are read the same way, one at a time:
// with `keepLists` they are decoded as they come, within the memory a file of `textSize` bytes may
// take (ListMemory), and a decision between files the result does not hold refuses the document;
// without, they are dropped unread. Returns the rest of the document decoded, without entries.
ScanArchive parseDocument(std::istream& in, std::uint64_t textSize, bool keepLists,
                          const std::function<void(std::int64_t position, const Json& element)>& element) {
    std::int64_t entries = 0;
    std::int64_t resultAssetCount = 0;
    std::vector<ScanArchiveRoot> roots;
    std::vector<VideoAsset> resultAssets;
    std::vector<MatchDecision> resultDecisions;
    ListMemory memory(textSize);
    JsonStreamReader reader;
    reader.streamList({std::string(kEntriesKey)}, [&](std::int64_t position, Json& value) {
        entries = position;
        element(position, value);
    });
    reader.streamList({"roots"}, [&](std::int64_t position, Json& value) {
        if (position > ScanArchive::kMaximumRoots) {
            throw json::JsonError("The scan archive names more than " + std::to_string(ScanArchive::kMaximumRoots) +
                                  " folders.");
        }
        if (keepLists) memory.add(roots, scanArchiveRootFromJson(value), heldBytes(value));
    });
    reader.streamList({"currentResult", "assets"}, [&](std::int64_t position, Json& value) {
        resultAssetCount = position;
        if (keepLists) memory.add(resultAssets, videoAssetFromJson(value, JsonDateForm::iso8601), heldBytes(value));
    });
    reader.streamList({"currentResult", "decisions"}, [&](std::int64_t, Json& value) {
        if (keepLists) memory.add(resultDecisions, value.get<MatchDecision>(), heldBytes(value));
    });
    if (!in.rdbuf()) throw json::JsonError("no scan archive to read");
    const Json document = reader.read(*in.rdbuf());
    if (!document.is_object()) throw json::JsonError("a scan archive is a JSON object");
    ScanArchive archive = scanArchiveFromJson(document);
    archive.roots = std::move(roots);
    if (archive.currentResult) {
        if (resultAssetCount > entries) {
            throw json::JsonError("The scan archive's result lists more files than the archive holds.");
        }
        std::unordered_set<std::string_view> held;
        for (const auto& asset : resultAssets) held.insert(asset.id);
        for (const auto& decision : resultDecisions) {
            if (!held.contains(decision.leftAssetID) || !held.contains(decision.rightAssetID)) {
                throw json::JsonError("The scan archive's result holds a decision between files it does not list.");
            }
        }
        archive.currentResult->assets = std::move(resultAssets);
        archive.currentResult->decisions = std::move(resultDecisions);
    }
    return archive;
}

} // namespace

Json toJson(const ScanArchive& a) {
    Json out = Json::object();
    for (const auto key : kDocumentKeys) {
        if (key == kEntriesKey) continue;
        if (auto value = documentValue(a, key)) out[std::string(key)] = std::move(*value);
    }
    Json entries = Json::array();
    for (const auto& entry : a.entries) entries.push_back(toJson(entry));
    out[std::string(kEntriesKey)] = std::move(entries);
    return out;
}

ScanArchive scanArchiveFromJson(const Json& in) {
    ScanArchive a;
    a.format = json::requireString(in, "format");
    a.schemaVersion = json::requireInt(in, "schemaVersion");
    a.exportedAt = json::requireDate(in, "exportedAt", JsonDateForm::iso8601);
    a.appVersion = json::requireString(in, "appVersion");
    a.fingerprintAlgorithmVersion = json::requireInt(in, "fingerprintAlgorithmVersion");
    for (const auto& root : json::requireArray(in, "roots")) a.roots.push_back(scanArchiveRootFromJson(root));
    const auto& entries = json::requireArray(in, "entries");
    a.entries.reserve(entries.size());
    for (const auto& entry : entries) a.entries.push_back(scanArchiveEntryFromJson(entry));
    if (json::has(in, "currentResult")) a.currentResult = scanArchiveResultFromJson(json::require(in, "currentResult"));
    return a;
}

namespace {

// Decodes each element of "entries" for the sink (see readScanArchiveJSON).
std::function<void(std::int64_t, const Json&)> decodingInto(const ScanArchiveEntrySink& entries) {
    return [&entries](std::int64_t position, const Json& element) {
        std::optional<ScanArchiveEntry> entry;
        try {
            entry = scanArchiveEntryFromJson(element);
        } catch (const json::JsonError& error) {
            if (!entries.invalidEntry) throw json::JsonError("entry " + std::to_string(position) + ": " + error.what());
            entries.invalidEntry(position, error.what());
            return;
        }
        entries.entry(std::move(*entry));
    };
}

} // namespace

ScanArchive readScanArchiveJSON(std::istream& in, const ScanArchiveEntrySink& entries, std::uint64_t textSize) {
    return parseDocument(in, textSize, true, decodingInto(entries));
}

void readScanArchiveEntriesJSON(std::istream& in, const ScanArchiveEntrySink& entries) {
    parseDocument(in, 0, false, decodingInto(entries));
}

ScanArchive readScanArchiveJSON(std::istream& in, std::uint64_t textSize) {
    std::vector<ScanArchiveEntry> entries;
    ScanArchive archive = readScanArchiveJSON(
        in, {[&](ScanArchiveEntry&& entry) { entries.push_back(std::move(entry)); }, {}}, textSize);
    archive.entries = std::move(entries);
    return archive;
}

ScanArchive readScanArchiveHeadJSON(std::istream& in, std::int64_t& entryCount, std::uint64_t textSize) {
    entryCount = 0;
    return parseDocument(in, textSize, true, [&](std::int64_t position, const Json&) { entryCount = position; });
}

void writeScanArchiveJSON(const ScanArchive& archive, const ScanArchiveEntrySource& entries,
                          const std::function<void(std::string_view)>& sink) {
    sink("{\n");
    bool first = true;
    for (const auto key : kDocumentKeys) {
        std::optional<Json> value;
        if (key != kEntriesKey) {
            value = documentValue(archive, key); // read now: after the entries for the later keys
            if (!value) continue;
        }
        sink(first ? "  " : ",\n  ");
        first = false;
        sink(Json(key).dump());
        sink(": ");
        if (value) {
            writeIndented(*value, 1, sink);
            continue;
        }
        bool any = false;
        entries({[&](ScanArchiveEntry&& entry) {
                     sink(any ? ",\n    " : "[\n    ");
                     any = true;
                     writeIndented(toJson(entry), 2, sink);
                 },
                 {}});
        sink(any ? "\n  ]" : "[]");
    }
    sink("\n}");
}

void writeScanArchiveJSON(const ScanArchive& archive, const std::function<void(std::string_view)>& sink) {
    writeScanArchiveJSON(archive, entriesOf(archive.entries), sink);
}

} // namespace veradon
