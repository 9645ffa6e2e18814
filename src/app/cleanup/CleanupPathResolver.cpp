#include "app/cleanup/CleanupPathResolver.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <sys/stat.h>

#include "core/base/FolderContainment.hpp"

namespace veradon {

namespace {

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
    return cached(path);
}

// Answers are remembered under the path as asked and under its textual normal form, so another
// spelling of a known path ("/a/b/", "/a/./b") costs no system call.
const std::string& CleanupPathResolver::cached(const std::string& path) {
    const auto found = cache_.find(path);
    if (found != cache_.end()) return found->second;
    const std::string lexical = lexicalForm(path);
    if (lexical != path) {
        const auto known = cache_.find(lexical);
        if (known != cache_.end()) return cache_.emplace(path, std::string(known->second)).first->second;
    }
    ++resolutions_;
    std::string result = resolveLexical(lexical);
    if (lexical != path) cache_.emplace(lexical, result);
    return cache_.emplace(path, std::move(result)).first->second;
}

std::string CleanupPathResolver::normalize(std::string_view path) {
    CleanupPathResolver resolver;
    return resolver.normalized(std::string(path));
}

// The parent folder is resolved once (and remembered); the last component costs one lstat, and a
// realpath only when it is a symbolic link. realpath(parent/name) equals realpath(parent)/name
// whenever name is not a link, and a missing name stays as written.
std::string CleanupPathResolver::resolveLexical(const std::string& lexical) {
    if (lexical == "/") return lexical;
    const std::size_t slash = lexical.rfind('/');
    const std::string parent = slash == 0 ? std::string("/") : lexical.substr(0, slash);
    const std::string name = lexical.substr(slash + 1);
    const std::string resolvedParent = cached(parent);

    struct stat info {};
    ++systemCalls_;
    // A name that does not exist (or cannot be read) stays as written below its resolved folder.
    if (::lstat(lexical.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return joined(resolvedParent, name);
    ++systemCalls_;
    const std::unique_ptr<char, FreeDeleter> real(::realpath(lexical.c_str(), nullptr));
    if (real) return real.get();
    return joined(resolvedParent, name); // a dangling link stays as written
}

namespace cleanup_path {

bool isInside(std::string_view path, std::string_view folder) { return path != folder && isAtOrInside(path, folder); }

bool isAtOrInside(std::string_view path, std::string_view folder) { return isAtOrBelowFolder(path, folder); }

} // namespace cleanup_path

} // namespace veradon
