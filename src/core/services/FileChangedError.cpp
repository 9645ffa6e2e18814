/*
 * Builds the localized message from the file's last path component and keeps the whole URL.
 */
#include "core/services/FileChangedError.hpp"

#include "core/support/Localization.hpp"

namespace veradon {

FileChangedError::FileChangedError(const FileURL& url)
    : std::runtime_error(L10n::format("%@ changed while it was being read.", {url.lastPathComponent()})), url_(url) {}

} // namespace veradon
