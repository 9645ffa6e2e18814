#pragma once

#include <compare>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace veradon {

// A file URL: an absolute file-system path, and whether it names a folder. Its absolute text is
// "file://" followed by the percent-encoded path (folders end in "/"); database paths and asset
// identifiers use the decoded path (`path()`), never the URL text.
class FileURL {
public:
    FileURL() = default;
    // `path` should be absolute; a relative path is kept as given.
    explicit FileURL(std::string path, bool isDirectory = false);
    static FileURL fromPath(const std::filesystem::path& path, bool isDirectory = false);
    // Parses "file://" URL text (with or without "localhost"); nullopt for other schemes or bad escapes.
    static std::optional<FileURL> fromAbsoluteString(std::string_view text);

    // The percent-decoded path without a trailing "/" (except for "/" itself).
    const std::string& path() const { return path_; }
    std::filesystem::path fsPath() const { return std::filesystem::path(path_); }
    bool isDirectory() const { return isDirectory_; }
    std::string absoluteString() const;

    std::string lastPathComponent() const;
    std::string pathExtension() const; // without the dot; "" when none
    FileURL deletingLastPathComponent() const;
    FileURL appending(std::string_view component, bool isDirectory = false) const;

    bool operator==(const FileURL& other) const = default;
    auto operator<=>(const FileURL& other) const = default;

private:
    std::string path_;
    bool isDirectory_ = false;
};

namespace url {
// Percent-encodes a path for a file URL: keeps unreserved characters, "/" and the sub-delimiters a
// path may hold; everything else (bytes above 0x7F included) becomes %XX with upper-case hex.
std::string percentEncodePath(std::string_view path);
// Decodes %XX escapes; nullopt on a malformed escape.
std::optional<std::string> percentDecode(std::string_view text);
} // namespace url

} // namespace veradon

template <>
struct std::hash<veradon::FileURL> {
    size_t operator()(const veradon::FileURL& u) const noexcept { return std::hash<std::string>{}(u.path()); }
};
