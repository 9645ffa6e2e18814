#pragma once

#include <string>
#include <string_view>

namespace veradon {

// The product version both programs report ("0.1.0"): the CMake project version.
std::string_view versionString();

// The build number the build was configured with (VERADON_BUILD_NUMBER); empty when none.
std::string_view buildNumberString();

// The application's version as saved analyses and scan archives record it: the version and the
// build number, each only when not empty, joined by one space; empty when neither is set.
std::string appVersionString();
std::string appVersionString(std::string_view version, std::string_view buildNumber);

} // namespace veradon
