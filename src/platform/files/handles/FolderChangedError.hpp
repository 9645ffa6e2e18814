#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace veradon {

// A folder on the way to an item is no longer the folder that was reached before: its name now
// leads to a link, to something that is no folder or to another folder, or an entry in it was put
// in the place of the item. Nothing was done to the item.
class FolderChangedError : public std::runtime_error {
public:
    FolderChangedError(std::filesystem::path folder, const std::string& what)
        : std::runtime_error("The folder " + folder.string() + " changed: " + what), folder_(std::move(folder)) {}

    // The folder that changed, by its path.
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

} // namespace veradon
