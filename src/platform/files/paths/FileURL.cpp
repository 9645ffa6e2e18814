/*
 * Keeps a path and a folder flag, and converts them to and from percent-encoded URL text. The path
 * constructor trims trailing slashes, so the flag alone records a folder: fromAbsoluteString reads
 * it from the final slash before trimming, and absoluteString adds the slash back. Parents, names
 * and extensions come from the path text alone, without asking the file system.
 */
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

namespace {
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Returns -1 for a character that is no hex digit, which percentDecode takes as a malformed
// escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

// path_ is declared before the flag and so is initialised first; the test sees the trimmed text,
// and "///" becomes "/" and counts as a folder.
FileURL::FileURL(std::string path, bool isDirectory)
    : path_(withoutTrailingSlash(std::move(path))), isDirectory_(isDirectory || path_ == "/") {
    if (path_ == "/") isDirectory_ = true;
}

FileURL FileURL::fromPath(const std::filesystem::path& path, bool isDirectory) {
    return FileURL(path.string(), isDirectory);
}

std::optional<FileURL> FileURL::fromAbsoluteString(std::string_view text) {
    constexpr std::string_view scheme = "file://";
    if (text.size() < scheme.size() || text.substr(0, scheme.size()) != scheme) return std::nullopt;
    std::string_view rest = text.substr(scheme.size());
    if (rest.substr(0, 9) == "localhost") rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    auto decoded = url::percentDecode(rest);
    if (!decoded) return std::nullopt;
    // Tested on the decoded text, so an escaped final slash marks a folder too: "/a%2F" decodes to
    // "/a/".
    const bool directory = decoded->size() > 1 && decoded->back() == '/';
    return FileURL(std::move(*decoded), directory);
}

std::string FileURL::absoluteString() const {
    std::string text = "file://" + url::percentEncodePath(path_);
    // The root already ends in a slash and must not get a second one.
    if (isDirectory_ && text.back() != '/') text += '/';
    return text;
}

std::string FileURL::lastPathComponent() const {
    if (path_ == "/") return "/";
    const auto slash = path_.rfind('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

std::string FileURL::pathExtension() const {
    const std::string name = lastPathComponent();
    const auto dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".profile" and "a." give "", while
    // "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "";
    return name.substr(dot + 1);
}

FileURL FileURL::deletingLastPathComponent() const {
    const auto slash = path_.rfind('/');
    if (slash == std::string::npos || path_ == "/") return FileURL("/", true);
    // For "/a" the text before the slash is empty, so the root is named outright.
    if (slash == 0) return FileURL("/", true);
    return FileURL(path_.substr(0, slash), true);
}

FileURL FileURL::appending(std::string_view component, bool isDirectory) const {
    std::string joined = path_;
    // The root already ends in a slash, so "/" and "a" join as "/a" without doubling it.
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += component;
    return FileURL(std::move(joined), isDirectory);
}

namespace url {

std::string percentEncodePath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char ch : path) {
        // Unsigned, so that bytes above 0x7F give table indexes from 0 to 15: 0xC3 splits into 12
        // and 3 and becomes "%C3". A percent sign is not kept either, and its "%25" decodes back
        // to itself.
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~' || c == '/' || c == '!' || c == '$' || c == '&' ||
                          c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == ';' ||
                          c == '=' || c == ':' || c == '@';
        if (keep) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be present: "%4" has size 2 and fails at index 0, while "%41" passes
        // and gives 4 * 16 + 1 = 65, the letter A.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi << 4 | lo);
        // Skips the two digits, and the loop skips the percent sign. Decoded output is not scanned
        // again, so "%2541" gives "%41".
        i += 2;
    }
    return out;
}

} // namespace url
} // namespace veradon
