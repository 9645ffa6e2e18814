#pragma once

#include <string_view>

namespace veradon {

// The product version both programs report ("0.1.0").
std::string_view versionString();

} // namespace veradon
