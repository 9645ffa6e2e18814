/*
 * Converts an application to and from its stored name and its bundle folder extension. JSON uses
 * the name, through the same two functions that other callers use, while extensions have a table
 * of their own.
 */
#include "core/models/BundleSoftware.hpp"

#include <string>

namespace veradon {

std::string_view rawValue(BundleSoftware software) { return json::enumName(software, kBundleSoftwareNames); }

std::optional<BundleSoftware> parseBundleSoftware(std::string_view rawText) {
    return json::enumFromName(rawText, kBundleSoftwareNames);
}

std::string_view bundleExtension(BundleSoftware software) {
    static constexpr std::string_view kExtensions[] = {"fcpbundle", "imovielibrary", "photoslibrary",
                                                       "photolibrary", "aplibrary", "dra"};
    // Indexed by enum value, so a reordered enum needs a reordered table: aperture is 4 and gives
    // "aplibrary".
    return kExtensions[static_cast<int>(software)];
}

std::optional<BundleSoftware> bundleSoftware(std::string_view extension) {
    std::string lower(extension);
    for (char& c : lower) {
        // Folds ASCII letters only, independent of locale: "DRA" matches "dra".
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (auto software : kAllBundleSoftware) {
        if (lower == bundleExtension(software)) return software;
    }
    return std::nullopt;
}

void to_json(Json& out, BundleSoftware software) { out = std::string(rawValue(software)); }

void from_json(const Json& in, BundleSoftware& software) {
    const std::string text = json::asString(in);
    auto parsed = parseBundleSoftware(text);
    // Thrown before the assignment, so the target keeps its value.
    if (!parsed) throw json::JsonError("unknown bundle software \"" + text + "\"");
    software = *parsed;
}

} // namespace veradon
