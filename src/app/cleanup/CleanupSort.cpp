/*
 * Answers lookups about the sort orders from one constant table, so an order's raw text, menu
 * texts and symbol stay together in one row. Lookups by order go through `entry`; only
 * `fromRawValue` searches by text. The views returned point at string literals and stay valid for
 * the whole run.
 */
#include "app/cleanup/CleanupSort.hpp"

#include "core/base/Localization.hpp"

namespace veradon::cleanup_sort {

namespace {

struct Entry {
    CleanupSort sort;
    std::string_view raw;
    std::string_view title;
    std::string_view help;
    std::string_view image;
};

// A new enum value needs a row here, else `entry` answers with the folder row. Raw texts must stay
// distinct, since the first match wins.
constexpr Entry kEntries[] = {
    {CleanupSort::folder, "folder", "Folder", "Keeps files from the same folder together. This only changes the order on screen.",
     "folder"},
    {CleanupSort::quality, "quality", "Best quality", "Shows sharper, higher-quality copies first.", "sparkles"},
    {CleanupSort::bitrate, "bitrate", "Highest bitrate", "Shows copies with more video data per second first.", "speedometer"},
    {CleanupSort::recoverableSpace, "recoverableSpace", "Most recoverable space",
     "Shows groups and cleanup shortcuts that can free the most space first. Inside a group, larger files come first.",
     "externaldrive"},
    {CleanupSort::confidence, "confidence", "Strongest match", "Shows the strongest duplicate matches first.", "checkmark.seal"},
    {CleanupSort::tags, "tags", "Tagged first", "Shows files with Finder tags first, because tags may mean the file matters.", "tag"},
    {CleanupSort::bundle, "bundle", "Media bundles", "Shows videos inside media libraries and project bundles first.",
     "shippingbox"},
};

const Entry& entry(CleanupSort sort) {
    for (const Entry& e : kEntries) {
        if (e.sort == sort) return e;
    }
    // Reached only for a value without a row.
    return kEntries[0];
}

} // namespace

std::string_view rawValue(CleanupSort sort) { return entry(sort).raw; }

std::optional<CleanupSort> fromRawValue(std::string_view text) {
    for (const Entry& e : kEntries) {
        // Exact, case-sensitive match: "tags" gives an order, "Tags" gives nothing.
        if (e.raw == text) return e.sort;
    }
    return std::nullopt;
}

std::string title(CleanupSort sort) { return L10n::tr(entry(sort).title); }
std::string help(CleanupSort sort) { return L10n::tr(entry(sort).help); }
std::string_view systemImage(CleanupSort sort) { return entry(sort).image; }

} // namespace veradon::cleanup_sort
