/*
 * Turns paths into a form that can be compared as text: absolute, with symbolic links resolved as
 * far as the path exists. normalized remembers the answer per input string for the resolver's
 * life, so a link changed later goes unnoticed; normalize works through a resolver used once. The
 * cleanup_path tests touch no disk and need both arguments in that same form.
 */
#include "app/services/CleanupPathResolver.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace veradon {

namespace {

// realpath allocates its answer with malloc when given no buffer, so it has to be released with
// free, not delete.
struct FreeDeleter {
    void operator()(char* p) const noexcept { std::free(p); }
};

// The absolute, textually normalized form without a trailing "/" (except for "/").
std::string lexicalForm(std::string_view path) {
    std::filesystem::path p{std::string(path)};
    if (p.is_relative()) {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::current_path(error);
        if (!error) p = base / p;
    }
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text.empty() ? std::string("/") : text;
}

std::string joined(const std::string& folder, std::string_view rest) {
    if (rest.empty()) return folder;
    if (folder == "/") return "/" + std::string(rest);
    return folder + "/" + std::string(rest);
}

} // namespace

const std::string& CleanupPathResolver::normalized(const std::string& path) {
    ++lookups_;
    const auto found = cache_.find(path);
    if (found != cache_.end()) return found->second;
    return cache_.emplace(path, resolve(path)).first->second;
}

std::string CleanupPathResolver::normalize(std::string_view path) {
    CleanupPathResolver resolver;
    return resolver.resolve(std::string(path));
}

std::string CleanupPathResolver::resolve(const std::string& path) {
    const std::string lexical = lexicalForm(path);
    // Resolve the longest prefix that exists; the components below it stay as written.
    std::string prefix = lexical;
    std::string rest;
    // Example: /data/link/new/a.mp4, where /data/link points to /vol and new does not exist. Two
    // failed tries move a.mp4 and then new into rest, the third resolves /data/link to /vol, and
    // the answer is /vol/new/a.mp4.
    while (true) {
        ++resolutions_;
        const std::unique_ptr<char, FreeDeleter> real(::realpath(prefix.c_str(), nullptr));
        if (real) return joined(real.get(), rest);
        if (errno != ENOENT && errno != ENOTDIR) return lexical; // unreadable: keep the textual form
        if (prefix == "/") return lexical;
        const std::size_t slash = prefix.rfind('/');
        const std::string component = prefix.substr(slash + 1);
        rest = rest.empty() ? component : component + "/" + rest;
        prefix = slash == 0 ? std::string("/") : prefix.substr(0, slash);
    }
}

namespace cleanup_path {

bool isInside(std::string_view path, std::string_view folder) {
    // The root already ends in the slash that the general test looks for after the folder's name.
    if (folder == "/") return path.size() > 1 && path.front() == '/';
    // The slash test keeps /a/bc out of /a/b; an equal path fails the size test.
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

bool isAtOrInside(std::string_view path, std::string_view folder) { return path == folder || isInside(path, folder); }

} // namespace cleanup_path

} // namespace veradon
