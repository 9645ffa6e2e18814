/*
 * Gives each TempDir a fresh folder under one process-wide root and removes it with its contents
 * on destruction. The root is read at construction, so setSandboxRoot() affects only folders made
 * afterwards.
 */
#include "support/TempDir.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace veradon::test {

namespace {
std::filesystem::path makeUniqueFolder(const std::filesystem::path& parent) {
    // mkdtemp overwrites the X's in this buffer with the name it chose, so the returned pattern is
    // the real path. `parent` must exist, or this throws.
    std::string pattern = (parent / "tmp-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed under " + parent.string());
    return pattern;
}
std::filesystem::path gSandbox;
} // namespace

const std::filesystem::path& sandboxRoot() {
    // An empty root means none was set; the system's temporary folder is then kept for later
    // calls.
    if (gSandbox.empty()) gSandbox = std::filesystem::temp_directory_path();
    return gSandbox;
}

void setSandboxRoot(std::filesystem::path root) { gSandbox = std::move(root); }

TempDir::TempDir() : path_(makeUniqueFolder(sandboxRoot())) {}

TempDir::~TempDir() {
    std::error_code ec;
    // Make read-only folders writable again so that everything can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Links are skipped because permissions() follows them and would change folders outside
        // this one. The change comes before increment(), which has to read the folder to descend
        // into it.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
    }
    std::filesystem::remove_all(path_, ec);
}

// An absolute `relativePath` would replace path_ in the join and write outside the folder. An
// existing file is overwritten.
std::filesystem::path TempDir::write(std::string_view relativePath, std::string_view contents) const {
    const auto target = path_ / relativePath;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("could not write " + target.string());
    return target;
}

// A file that cannot be opened gives an empty text, the same as an empty file.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace veradon::test
