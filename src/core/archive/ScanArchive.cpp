#include "core/archive/ScanArchive.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "core/base/JsonDateForm.hpp"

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

// ---- JSON ---------------------------------------------------------------------------------------

namespace {

// Every key of the document except the entries.
Json documentWithoutEntries(const ScanArchive& a) {
    Json out = Json::object();
    out["format"] = a.format;
    out["schemaVersion"] = a.schemaVersion;
    out["exportedAt"] = json::date(a.exportedAt, JsonDateForm::iso8601);
    out["appVersion"] = a.appVersion;
    out["fingerprintAlgorithmVersion"] = a.fingerprintAlgorithmVersion;
    Json roots = Json::array();
    for (const auto& root : a.roots) roots.push_back(toJson(root));
    out["roots"] = std::move(roots);
    if (a.currentResult) out["currentResult"] = toJson(*a.currentResult);
    return out;
}

} // namespace

Json toJson(const ScanArchive& a) {
    Json out = documentWithoutEntries(a);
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

ScanArchive readScanArchiveJSON(std::istream& in) {
    using Event = Json::parse_event_t;
    std::vector<ScanArchiveEntry> entries;
    std::string topLevelKey;
    bool inEntries = false; // inside the top-level "entries" array
    const Json::parser_callback_t takeEntries = [&](int depth, Event event, Json& parsed) {
        if (depth == 1) {
            if (event == Event::key) topLevelKey = parsed.is_string() ? parsed.get<std::string>() : std::string();
            if (event == Event::array_start) inEntries = topLevelKey == kEntriesKey;
            if (event == Event::array_end) inEntries = false;
        } else if (depth == 2 && event == Event::object_end && inEntries) {
            entries.push_back(scanArchiveEntryFromJson(parsed));
            return false; // decoded: drop its JSON
        }
        return true;
    };
    Json document;
    try {
        document = Json::parse(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), takeEntries);
    } catch (const nlohmann::json::exception& error) {
        throw json::JsonError(error.what());
    }
    if (!document.is_object()) throw json::JsonError("a scan archive is a JSON object");
    // Whatever is left in the list was no object; decoding it reports the error.
    for (const auto& left : json::requireArray(document, kEntriesKey)) scanArchiveEntryFromJson(left);
    ScanArchive archive = scanArchiveFromJson(document);
    archive.entries = std::move(entries);
    return archive;
}

void writeScanArchiveJSON(const ScanArchive& archive, const std::function<void(std::string_view)>& sink) {
    const Json head = documentWithoutEntries(archive);
    std::vector<std::string> keys;
    for (const auto& item : head.items()) keys.push_back(item.key());
    keys.emplace_back(kEntriesKey);
    std::sort(keys.begin(), keys.end()); // the byte order the object's own dump uses

    sink("{\n");
    for (std::size_t k = 0; k < keys.size(); ++k) {
        sink("  ");
        sink(Json(keys[k]).dump());
        sink(": ");
        if (keys[k] != kEntriesKey) {
            writeIndented(head.at(keys[k]), 1, sink);
        } else if (archive.entries.empty()) {
            sink("[]");
        } else {
            sink("[\n");
            for (std::size_t i = 0; i < archive.entries.size(); ++i) {
                sink("    ");
                writeIndented(toJson(archive.entries[i]), 2, sink);
                sink(i + 1 < archive.entries.size() ? ",\n" : "\n");
            }
            sink("  ]");
        }
        sink(k + 1 < keys.size() ? ",\n" : "\n");
    }
    sink("}");
}

} // namespace veradon
