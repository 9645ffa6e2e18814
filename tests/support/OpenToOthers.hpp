#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace veradon::test {

// `root` and each item below it that another account may read, enter or write (any group or
// other permission), as "<path> <octal mode>"; links are not followed. Empty when all is private or
// `root` is missing.
inline std::vector<std::string> openToOthers(const std::filesystem::path& root) {
    std::vector<std::string> open;
    const auto check = [&](const std::filesystem::path& path) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || S_ISLNK(status.st_mode) || (status.st_mode & 0077) == 0) return;
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        open.push_back(path.string() + " " + mode);
    };
    std::error_code error;
    if (!std::filesystem::exists(root, error)) return open;
    check(root);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) check(entry.path());
    return open;
}

// The umask of most accounts (022), under which a file made without a private mode is readable by
// every account: set for a scope, so that a test sees the modes a program asks for.
class UsualUmask {
public:
    UsualUmask() : saved_(::umask(022)) {}
    ~UsualUmask() { ::umask(saved_); }
    UsualUmask(const UsualUmask&) = delete;
    UsualUmask& operator=(const UsualUmask&) = delete;

private:
    mode_t saved_;
};

} // namespace veradon::test
