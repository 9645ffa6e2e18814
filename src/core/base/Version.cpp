#include "core/base/Version.hpp"

namespace veradon {

std::string_view versionString() { return VERADON_VERSION; }

} // namespace veradon
