/*
 * Derives the program's folders from environment variables and the password database, and converts
 * path texts to and from the tilde form. Each folder function builds on a base folder from
 * underHome, which uses its variable or else a folder below homeDirectory. That in turn tries
 * HOME, then the password entry, then "/", so a base folder is found even when both are missing.
 */
#include "platform/files/paths/ContainerPaths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace veradon::containerPaths {
namespace {

std::optional<std::filesystem::path> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    // An empty value fails the same test, since its first character is the terminator.
    if (!value || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> passwordHome(const passwd* entry) {
    if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/') return std::nullopt;
    return std::filesystem::path(entry->pw_dir);
}

// Runs a reentrant password lookup with a buffer that doubles on ERANGE. Starting from 4096 bytes,
// the eighth and last attempt offers 524,288; if that is still too small the result is nullopt.
template <typename Lookup>
std::optional<std::filesystem::path> lookUpPassword(Lookup lookup) {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 4096);
    for (int attempt = 0; attempt < 8; ++attempt) {
        passwd entry{};
        passwd* result = nullptr;
        const int error = lookup(&entry, buffer.data(), buffer.size(), &result);
        if (error == ERANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0) return std::nullopt;
        // A lookup without error but with a null result means no such user. The entry's strings
        // point into the buffer, so the home is copied into a path before the buffer goes.
        return passwordHome(result);
    }
    return std::nullopt;
}

std::filesystem::path underHome(const char* variable, const char* fallback) {
    if (auto value = absoluteVariable(variable)) return *value;
    return homeDirectory() / fallback;
}

} // namespace

std::filesystem::path homeDirectory() {
    if (auto home = absoluteVariable("HOME")) return *home;
    // The real user id is used, not the effective one.
    const uid_t uid = getuid();
    auto home = lookUpPassword([uid](passwd* entry, char* buffer, size_t size, passwd** result) {
        return getpwuid_r(uid, entry, buffer, size, result);
    });
    return home.value_or(std::filesystem::path("/"));
}

std::optional<std::filesystem::path> homeDirectory(std::string_view userName) {
    // The copy supplies the terminating null that getpwnam_r needs and a string_view may lack.
    const std::string name(userName);
    return lookUpPassword([&name](passwd* entry, char* buffer, size_t size, passwd** result) {
        return getpwnam_r(name.c_str(), entry, buffer, size, result);
    });
}

std::filesystem::path dataHome() { return underHome("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path cacheHome() { return underHome("XDG_CACHE_HOME", ".cache"); }
std::filesystem::path configHome() { return underHome("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path container() { return dataHome() / kProgramFolder; }
std::filesystem::path cachesDirectory() { return cacheHome() / kProgramFolder; }
std::filesystem::path homeTrash() { return dataHome() / "Trash"; }
std::filesystem::path preferencesDirectory() { return configHome() / kProgramFolder; }

std::filesystem::path localizationDirectory() {
    // The override is returned without checking that the folder exists.
    if (auto overridden = absoluteVariable("VERADON_L10N_DIR")) return *overridden;
    std::error_code ec;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Two parents up from the executable is the prefix: /usr/bin/app leads to
        // /usr/share/veradon/l10n.
        const auto installed = executable.parent_path().parent_path() / "share" / "veradon" / "l10n";
        if (std::filesystem::is_directory(installed, ec)) return installed;
    }
    return std::filesystem::path(VERADON_L10N_BUILD_DIR);
}

std::string expandingTilde(std::string_view path) {
    if (path.empty() || path.front() != '~') return std::string(path);
    const size_t slash = path.find('/');
    // For "~ann/docs" the slash is at 4, so user is "ann" and rest is "/docs", which keeps its
    // slash. A plain "~" leaves both empty and means this user's home.
    const std::string_view user = path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    std::optional<std::filesystem::path> home = user.empty() ? std::optional(homeDirectory()) : homeDirectory(user);
    if (!home) return std::string(path);
    std::string expanded = home->string();
    // "~/" on a home of "/" must not give "//".
    if (!rest.empty() && !expanded.empty() && expanded.back() == '/') expanded.pop_back();
    return expanded + std::string(rest);
}

std::string abbreviatingHome(std::string_view path) {
    std::string home = homeDirectory().string();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // A home of "/" would be a prefix of every absolute path, so it is never abbreviated.
    if (home.size() <= 1 || !path.starts_with(home)) return std::string(path);
    const std::string_view rest = path.substr(home.size());
    if (!rest.empty() && rest.front() != '/') return std::string(path); // "/home/someone2" is not inside "/home/someone"
    // The rest is empty or starts with a slash here: with home "/home/ann", the home itself gives
    // "~" and "/home/ann/x" gives "~/x".
    return "~" + std::string(rest);
}

std::string normalizedPath(std::string_view path) {
    // Expanding first lets the trimming also reach a slash that came from HOME: with HOME set to
    // "/home/ann/", "~" becomes "/home/ann".
    std::string result = expandingTilde(path);
    while (result.size() >= 2 && result.back() == '/') result.pop_back();
    return result;
}

} // namespace veradon::containerPaths
