/*
 * Streams a scan archive to disk as hand-assembled JSON text, so that a huge file never has to
 * exist in memory as a whole. Small elements are serialized one at a time by the program's own
 * toJson and joined by writeList, while the braces and keys around them are literal text. Each
 * case of the switch writes its part up to and including "roots" and leaves the outer object open
 * for the shared tail to close.
 */
#include "support/CraftedArchive.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

#include "core/archive/ScanArchive.hpp"

namespace veradon::test {
namespace {

std::string compact(const Json& value) { return json::dump(value); }

// Writes `element(i)` for i = 0, 1, ... separated by commas until `bytes` have been written;
// returns the count.
std::uint64_t writeList(std::ofstream& out, std::uint64_t bytes, const std::function<std::string(std::uint64_t)>& element) {
    // The size is checked before each element, so the list ends with the element that reaches the
    // target. With "[]" and a target of 10 the tally goes 3, 6, 9, 12 and four elements are
    // written; a target of 0 gives an empty list.
    std::uint64_t written = 0;
    std::uint64_t count = 0;
    out << '[';
    while (written < bytes) {
        const std::string text = element(count);
        if (count > 0) out << ',';
        out << text;
        written += text.size() + 1;
        ++count;
    }
    out << ']';
    return count;
}

// Writes `bytes` spaces, a piece at a time.
void writeSpaces(std::ofstream& out, std::uint64_t bytes) {
    const std::string piece(64 * 1024, ' ');
    for (std::uint64_t left = bytes; left > 0;) {
        const auto count = std::min<std::uint64_t>(left, piece.size());
        out.write(piece.data(), static_cast<std::streamsize>(count));
        left -= count;
    }
}

// The id and path depend on i alone, so an asset in the result and the entry of the same number
// describe the same file.
VideoAsset smallAsset(std::uint64_t i) {
    VideoAsset asset;
    asset.id = std::to_string(i);
    asset.url = FileURL("/n/" + std::to_string(i));
    return asset;
}

std::string assetText(std::uint64_t i) { return compact(toJson(smallAsset(i), JsonDateForm::iso8601)); }

std::string entryText(std::uint64_t i) {
    ScanArchiveEntry entry;
    entry.originalPath = "/n/" + std::to_string(i);
    entry.asset = smallAsset(i);
    return compact(toJson(entry));
}

} // namespace

std::string_view craftedListName(CraftedList list) {
    switch (list) {
    case CraftedList::decisions: return "decisions";
    case CraftedList::assets: return "assets";
    case CraftedList::roots: return "roots";
    case CraftedList::emptyEntries: return "empty-entries";
    case CraftedList::spaces: return "spaces";
    case CraftedList::padded: return "padded";
    }
    return "";
}

void writeCraftedArchive(const std::filesystem::path& file, CraftedList list, std::uint64_t bytes) {
    std::ofstream out(file, std::ios::binary);
    if (!out) throw std::system_error(errno, std::generic_category(), "open " + file.string());
    // Returns before the opening brace is written, so the file holds no JSON value.
    if (list == CraftedList::spaces) {
        writeSpaces(out, bytes);
        out.flush();
        if (!out) throw std::system_error(errno, std::generic_category(), "write " + file.string());
        return;
    }
    // The keys in byte order, as every archive has them.
    out << R"({"appVersion":"crafted",)";
    switch (list) {
    case CraftedList::decisions: {
        // The decisions name assets "0" and "1", so exactly those two are listed here, and again
        // as entries below.
        out << R"("currentResult":{"assets":[)" << assetText(0) << ',' << assetText(1) << R"(],"decisions":)";
        MatchDecision decision;
        decision.leftAssetID = "0";
        decision.rightAssetID = "1";
        decision.kind = MatchKind::exact;
        const std::string text = compact(Json(decision));
        writeList(out, bytes, [&](std::uint64_t) { return text; });
        out << R"(},"entries":[)" << entryText(0) << ',' << entryText(1) << R"(],"roots":[])";
        break;
    }
    case CraftedList::assets: {
        out << R"("currentResult":{"assets":)";
        // Only half the target goes to the result's assets; the other half is left for the
        // entries, which repeat the same numbers up to the returned count.
        const std::uint64_t count = writeList(out, bytes / 2, assetText);
        out << R"(,"decisions":[]},"entries":[)";
        for (std::uint64_t i = 0; i < count; ++i) out << (i ? "," : "") << entryText(i);
        out << R"(],"roots":[])";
        break;
    }
    case CraftedList::emptyEntries:
        out << R"("entries":)";
        writeList(out, bytes, [](std::uint64_t) { return std::string("[]"); });
        out << R"(,"roots":[])";
        break;
    case CraftedList::padded:
        out << R"("entries":)";
        writeSpaces(out, bytes);
        out << '[' << entryText(0) << ',' << entryText(1) << R"(],"roots":[])";
        break;
    // Already handled above; the case is here so that the switch names every enumerator.
    case CraftedList::spaces: break;
    case CraftedList::roots: {
        // The filler appears three times in an element, hence the division by 3. For 27,000,000
        // bytes it is 1,000 characters, making elements of a little over 3,000 bytes and so
        // somewhat fewer than 9,000 of them. Below 27,000 bytes it is empty.
        const std::string filler(bytes / 9000 / 3, 'r');
        out << R"("entries":[)" << entryText(0) << R"(],"roots":)";
        writeList(out, bytes, [&](std::uint64_t i) {
            return compact(Json{{"id", std::to_string(i) + filler},
                                {"originalPath", "/" + std::to_string(i) + filler},
                                {"displayName", filler},
                                {"fileCount", 0}});
        });
        break;
    }
    }
    out << R"(,"exportedAt":"2024-12-01T00:00:00Z","fingerprintAlgorithmVersion":6,"format":")" << ScanArchive::kFormat
        << R"(","schemaVersion":1})";
    // Output is buffered, so a full disk may show only once the stream is flushed; the check has
    // to come after it.
    out.flush();
    if (!out) throw std::system_error(errno, std::generic_category(), "write " + file.string());
}

} // namespace veradon::test
