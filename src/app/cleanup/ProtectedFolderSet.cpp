/*
 * Normalizes the protected folders once, then tests a file's parent folder in the same form, so
 * both sides compare alike.
 */
#include "app/cleanup/ProtectedFolderSet.hpp"

#include "core/model/video/ProtectedFolders.hpp"

namespace veradon {

ProtectedFolderSet::ProtectedFolderSet(const std::set<std::string>& folderPaths) {
    for (const std::string& folder : folderPaths) folders_.insert(paths_.normalized(folder));
}

bool ProtectedFolderSet::holds(const FileURL& file) {
    // Nothing protected, so no path needs normalizing.
    if (folders_.empty()) return false;
    return ProtectedFolders::covers(folders_, paths_.normalized(file.deletingLastPathComponent().path()));
}

} // namespace veradon
