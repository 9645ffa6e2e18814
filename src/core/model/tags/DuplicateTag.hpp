#pragma once

#include <string>
#include <vector>

#include "core/model/tags/FinderTag.hpp"

namespace veradon {

// The tag the monitor agent puts on each incoming duplicate it confirms ("Veradon: duplicate"). It
// marks a copy as a duplicate, so it never counts as a tag the user gave: wherever tags keep a copy
// or spare it from removal, only the user's tags do. It is still shown like any other tag.
namespace DuplicateTag {

// The tag's name in the language chosen now: the name the agent writes.
std::string localizedName();

// Whether `tag` is the program's duplicate tag (by name), in any language the program writes it.
bool isDuplicateTag(const FinderTag& tag);

// Whether `tags` hold a tag of the user's: any tag but the program's duplicate tag.
bool holdsUserTag(const std::vector<FinderTag>& tags);

} // namespace DuplicateTag

} // namespace veradon
