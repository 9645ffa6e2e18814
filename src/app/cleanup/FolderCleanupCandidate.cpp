#include "app/cleanup/FolderCleanupCandidate.hpp"

#include "platform/files/FileURL.hpp"

namespace veradon {

std::string FolderCleanupCandidate::displayName() const { return FileURL(folderPath, true).lastPathComponent(); }

} // namespace veradon
