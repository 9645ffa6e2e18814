/*
 * Derives the shown name from the path: "/a/Clips" gives "Clips".
 */
#include "app/cleanup/FolderCleanupCandidate.hpp"

#include "platform/files/paths/FileURL.hpp"

namespace veradon {

std::string FolderCleanupCandidate::displayName() const { return FileURL(folderPath, true).lastPathComponent(); }

} // namespace veradon
