#pragma once

#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// The tag the agent puts on a confirmed incoming duplicate.
namespace DuplicateTagWriter {

// Adds the tag (DuplicateTag::localizedName, without colour) to both tag attributes of the file, the
// user-tags attribute and the freedesktop list `user.xdg.tags` that Linux file managers show, to
// each unless it lists a tag of that name already; every other tag stays as stored, colours included. A file system without
// user attributes is left as it is. Throws std::system_error when the tags cannot be read or
// written (after trying the other attribute).
void addLocalizedDuplicateTag(const FileURL& url);

} // namespace DuplicateTagWriter

} // namespace veradon
