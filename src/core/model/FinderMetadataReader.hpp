#pragma once

#include <vector>

#include "core/model/FinderTag.hpp"
#include "platform/files/FileURL.hpp"

namespace veradon {

// Reads the tags of a file. This platform keeps no separate list of tag names for a file, so the
// tags come from the user-tags extended attribute alone. Stateless; callable from any thread.
namespace FinderMetadataReader {

// The file's tags in stored order, each tag once (by FinderTag::id, the first kept). A file without
// tags and a file whose tags cannot be read both give an empty list; never throws.
std::vector<FinderTag> tags(const FileURL& url);

// The tags of the extended attribute alone, in stored order; entries with an empty name are dropped.
std::vector<FinderTag> extendedAttributeTags(const FileURL& url);

} // namespace FinderMetadataReader

} // namespace veradon
