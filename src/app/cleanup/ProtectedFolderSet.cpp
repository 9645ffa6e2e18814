#include "app/cleanup/ProtectedFolderSet.hpp"

#include <algorithm>

namespace veradon {

ProtectedFolderSet::ProtectedFolderSet(const std::set<std::string>& folderPaths) {
    for (const std::string& folder : folderPaths) folders_.push_back(paths_.normalized(folder));
}

bool ProtectedFolderSet::holds(const FileURL& file) {
    if (folders_.empty()) return false;
    const std::string& folder = paths_.normalized(file.deletingLastPathComponent().path());
    return std::any_of(folders_.begin(), folders_.end(),
                       [&](const std::string& protectedFolder) { return cleanup_path::isAtOrInside(folder, protectedFolder); });
}

} // namespace veradon
