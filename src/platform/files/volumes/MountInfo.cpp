/*
 * Reads the kernel's mount table into entries and answers questions about it. Parsing goes from
 * text to lines to space-separated fields, and decodes escapes only after the split, because a
 * space inside a name arrives escaped. The lookups work on a table the caller passes in, so
 * several questions can be put to one snapshot. They compare paths as plain text and touch no
 * disk, and where mounts hide one another the later entry wins.
 */
#include "platform/files/volumes/MountInfo.hpp"

#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

#include "platform/base/Numbers.hpp"

namespace veradon {
namespace {

std::string unescape(std::string_view field) {
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The bound makes sure three more characters exist; a backslash without three octal digits
        // is copied as it is. "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

// Runs of spaces yield no empty fields. The results point into the line and are valid only as long
// as its text is.
std::vector<std::string_view> splitSpaces(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        const auto space = line.find(' ', start);
        const auto end = space == std::string_view::npos ? line.size() : space;
        if (end > start) fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

std::optional<MountEntry> parseLine(std::string_view line) {
    // id parent major:minor root mountpoint options [optional fields...] - fstype source superoptions
    const auto fields = splitSpaces(line);
    if (fields.size() < 7) return std::nullopt;
    // The number of optional fields varies, so the "-" is searched for from the first place it can
    // stand. In "36 35 98:0 / /mnt rw shared:1 - ext4 /dev/sda1 rw" it is field 7, which puts the
    // type at 8 and the source at 9.
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") ++separator;
    if (separator + 2 >= fields.size()) return std::nullopt;

    const std::string_view majorMinor = fields[2];
    const auto colon = majorMinor.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto major = numbers::parseUInt64(majorMinor.substr(0, colon));
    const auto minor = numbers::parseUInt64(majorMinor.substr(colon + 1));
    if (!major || !minor) return std::nullopt;

    MountEntry entry;
    // Packed the way stat reports devices, so that forDevice can compare it with an st_dev.
    entry.device = makedev(static_cast<unsigned>(*major), static_cast<unsigned>(*minor));
    entry.root = unescape(fields[3]);
    entry.mountPoint = unescape(fields[4]);
    entry.fsType = unescape(fields[separator + 1]);
    entry.source = unescape(fields[separator + 2]);
    return entry;
}

} // namespace

bool isNetworkFileSystemType(std::string_view fsType) {
    static constexpr std::string_view kNetworkTypes[] = {
        "cifs", "smb3", "smbfs", "nfs", "nfs4", "9p", "afs", "ceph", "glusterfs", "davfs", "fuse.sshfs",
        "fuse.gvfsd-fuse", "fuse.rclone", "fuse.s3fs", "fuse.davfs2",
    };
    // Types are compared whole, so a FUSE mount counts as a network one only with a listed
    // subtype.
    for (auto type : kNetworkTypes) {
        if (fsType == type) return true;
    }
    return false;
}

bool MountEntry::isNetwork() const { return isNetworkFileSystemType(fsType); }

std::vector<MountEntry> MountInfo::parse(std::string_view text) {
    std::vector<MountEntry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto newline = text.find('\n', start);
        const auto end = newline == std::string_view::npos ? text.size() : newline;
        // A last line without a newline is parsed too, and a blank line adds nothing.
        if (auto entry = parseLine(text.substr(start, end - start))) entries.push_back(std::move(*entry));
        start = end + 1;
    }
    return entries;
}

std::vector<MountEntry> MountInfo::current() {
    std::ifstream in("/proc/self/mountinfo");
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    // The entries own their strings, so the temporary text may go once parse returns.
    return parse(text.str());
}

std::optional<MountEntry> MountInfo::forDevice(const std::vector<MountEntry>& mounts, std::uint64_t device) {
    std::optional<MountEntry> found;
    for (const auto& entry : mounts) {
        if (entry.device == device) found = entry;
    }
    return found;
}

std::optional<MountEntry> MountInfo::containing(const std::vector<MountEntry>& mounts, std::string_view path) {
    const MountEntry* best = nullptr;
    for (const auto& entry : mounts) {
        const std::string_view point = entry.mountPoint;
        // The slash test keeps "/mnt/a" from claiming "/mnt/ab". The root needs its own case
        // because its mount point already ends in the slash that the general test looks for after
        // it.
        const bool holds = point == "/" ? path.starts_with('/')
                                        : path.starts_with(point) && (path.size() == point.size() || path[point.size()] == '/');
        // With ">=" a later mount on the same point replaces the earlier one.
        if (holds && (!best || point.size() >= best->mountPoint.size())) best = &entry;
    }
    if (!best) return std::nullopt;
    return *best;
}

std::optional<std::string> MountInfo::volumeRoot(const std::vector<MountEntry>& mounts, std::string_view path) {
    auto mount = containing(mounts, path);
    if (!mount) return std::nullopt;
    // Needs at least one character after the slash; the mount point itself is its own root.
    if (mount->fsType == "fuse.gvfsd-fuse" && path.size() > mount->mountPoint.size() + 1) {
        // <mount point>/<share>/...: the share folder is the root.
        const auto start = mount->mountPoint == "/" ? 1 : mount->mountPoint.size() + 1;
        const auto end = path.find('/', start);
        // For "/run/user/1000/gvfs/share/a" this returns "/run/user/1000/gvfs/share". When the
        // path ends at the share, find gives npos and the whole path is taken.
        return std::string(path.substr(0, end));
    }
    return mount->mountPoint;
}

bool MountInfo::isMountPoint(const std::vector<MountEntry>& mounts, std::string_view path) {
    for (const auto& entry : mounts) {
        // An exact text match: a path with a trailing slash does not match.
        if (entry.mountPoint == path) return true;
    }
    return false;
}

} // namespace veradon
