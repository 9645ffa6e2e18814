#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace veradon::test {

// A fresh folder under the test sandbox, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Writes a file (creating parent folders) and returns its path.
    std::filesystem::path write(std::string_view relativePath, std::string_view contents) const;

private:
    std::filesystem::path path_;
};

// The whole content of a file ("" when it cannot be read).
std::string readFile(const std::filesystem::path& path);

// The folder temporary folders are made in: the sandbox the test main points HOME and XDG_* at, or
// the system's temporary folder in programs that set none (benchmarks).
const std::filesystem::path& sandboxRoot();
void setSandboxRoot(std::filesystem::path root);

} // namespace veradon::test
