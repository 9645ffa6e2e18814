#pragma once

#include <string>
#include <string_view>

namespace veradon::text {

// Unicode lower-case mapping, independent of the user's locale ("H264" -> "h264", "ÀB" -> "àb").
// Invalid UTF-8 is returned unchanged.
std::string lowercased(std::string_view utf8);

} // namespace veradon::text
