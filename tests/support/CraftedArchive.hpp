#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace veradon::test {

// Scan archives made by hand to cost much memory: a file of about `bytes` bytes made almost wholly
// of one list, each element as small as the format allows, or of whitespace.
enum class CraftedList {
    decisions,    // two entries, a result of their two files and decisions between them, over and over
    assets,       // entries and a result of as many files
    roots,        // about 9,000 folders (below the 10,000 a file may name) with long names and paths
    emptyEntries, // entries that are each an empty list (none decodes)
    spaces,       // nothing but spaces: no archive at all
    padded,       // a valid archive of two entries with its entries list preceded by spaces
};

std::string_view craftedListName(CraftedList list);

// Writes the archive; throws std::system_error when the file cannot be written.
void writeCraftedArchive(const std::filesystem::path& file, CraftedList list, std::uint64_t bytes);

} // namespace veradon::test
