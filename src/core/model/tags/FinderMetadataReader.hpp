#pragma once

#include <vector>

#include "core/model/tags/FinderTag.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// Reads the tags of a file from its two tag attributes: the user-tags attribute (names with their
// colours, as the other desktop writes them) and the freedesktop list of names that Linux file
// managers write (`user.xdg.tags`). Stateless; callable from any thread.
namespace FinderMetadataReader {

// The file's tags: those of the user-tags attribute in stored order, then the freedesktop names that
// attribute does not carry, each parsed as one entry; each tag once (by FinderTag::id, the first
// kept). A file without tags and a file whose tags cannot be read both give an empty list; never
// throws.
std::vector<FinderTag> tags(const FileURL& url);

// The tags of the extended attribute alone, in stored order; entries with an empty name are dropped.
std::vector<FinderTag> extendedAttributeTags(const FileURL& url);

} // namespace FinderMetadataReader

} // namespace veradon
