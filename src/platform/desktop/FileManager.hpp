#pragma once

#include <string>

namespace veradon {

// Asks the desktop's file manager to show things. Neither waits for an answer or reports a
// failure: the desktop either shows the item or it does not.
namespace file_manager {
// Opens the folder in the file manager (xdg-open with its file:// URI; argv only, no shell).
void openFolder(const std::string& folderPath);
// Shows the file selected in a file manager window: org.freedesktop.FileManager1.ShowItems on the
// session bus (called off the calling thread), else the folder that holds it is opened.
void revealItem(const std::string& filePath);
} // namespace file_manager

} // namespace veradon
