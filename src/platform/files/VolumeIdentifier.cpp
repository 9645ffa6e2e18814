/*
 * Gives the file system behind a device number a text identifier, from the best source available:
 * the udev links, then libblkid, then the btrfs file-system id, the network source or the bare
 * device number. Results are kept per device in one process-wide cache, and a change of the mount
 * table discards them, because a device number may then stand for another file system. The
 * prefixes "uuid:", "string:" and "number:" keep the kinds of identifier apart.
 */
#include "platform/files/VolumeIdentifier.hpp"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/Numbers.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/files/MountInfo.hpp"

namespace veradon {
namespace {

constexpr long kBtrfsMagic = 0x9123683E;

// Block device number -> file-system UUID text, from the udev links.
std::map<std::uint64_t, std::string> uuidLinks() {
    std::map<std::uint64_t, std::string> links;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/dev/disk/by-uuid", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        struct stat st {};
        // stat follows the link to the device node, and st_rdev is that node's own number, which
        // files on the file system report as st_dev. A second link to the same device is ignored
        // by emplace.
        if (::stat(it->path().c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
            links.emplace(st.st_rdev, it->path().filename().string());
        }
    }
    return links;
}

// Asks libblkid for the UUID of a block device; an unknown device, an unavailable cache and an
// empty tag all give nullopt. The strings come from malloc and are released with free, the cache
// with its own function.
std::optional<std::string> blkidUuid(std::uint64_t device) {
    std::unique_ptr<char, decltype(&free)> name(blkid_devno_to_devname(device), &free);
    if (!name) return std::nullopt;
    blkid_cache cache = nullptr;
    if (blkid_get_cache(&cache, nullptr) != 0) return std::nullopt;
    std::unique_ptr<std::remove_pointer_t<blkid_cache>, decltype(&blkid_put_cache)> owner(cache, &blkid_put_cache);
    std::unique_ptr<char, decltype(&free)> uuid(blkid_get_tag_value(cache, "UUID", name.get()), &free);
    if (!uuid || !*uuid) return std::nullopt;
    return std::string(uuid.get());
}

// Watches /proc/self/mountinfo: the kernel flags the open file when the mount table changes.
class MountWatch {
public:
    MountWatch() : fd_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {}
    ~MountWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    MountWatch(const MountWatch&) = delete;
    MountWatch& operator=(const MountWatch&) = delete;

    // True once after every change of the mount table (and on the first call).
    bool changed() {
        if (first_) {
            first_ = false;
            return true;
        }
        // Without the open file, only the first call reports a change, so the tables loaded then
        // stay in use.
        if (fd_ < 0) return false;
        // The timeout of 0 makes this a check that does not wait.
        pollfd p{fd_, POLLPRI, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLPRI | POLLERR))) return false;
        // Reading the file to its end acknowledges the change.
        ::lseek(fd_, 0, SEEK_SET);
        char buffer[4096];
        while (::read(fd_, buffer, sizeof buffer) > 0) {
        }
        return true;
    }

private:
    int fd_;
    bool first_ = true;
};

// The mutex guards all the other members, the watch included, as changed() alters its state.
struct Cache {
    std::mutex mutex;
    MountWatch watch;
    std::vector<MountEntry> mounts;
    std::map<std::uint64_t, std::string> uuids;
    std::map<std::uint64_t, std::string> identifiers;
};

Cache& cache() {
    static Cache instance;
    return instance;
}

} // namespace

std::string VolumeIdentifier::fromFileSystemUuid(std::string_view uuidText) {
    if (auto uuid = Uuid::parse(uuidText)) return "uuid:" + uuid->text();
    return "string:" + std::string(uuidText);
}

std::string VolumeIdentifier::forFile(const std::filesystem::path& path, std::uint64_t device) {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    // The change is taken note of before the tables are read, so a mount that happens during the
    // reading is reported by the next call.
    if (c.watch.changed()) {
        c.mounts = MountInfo::current();
        c.uuids = uuidLinks();
        c.identifiers.clear();
    }
    if (auto it = c.identifiers.find(device); it != c.identifiers.end()) return it->second;

    std::string identifier;
    // Major number 0 marks devices without a block device behind them, such as network mounts and
    // btrfs subvolumes, so libblkid is not asked about those.
    if (auto it = c.uuids.find(device); it != c.uuids.end()) {
        identifier = fromFileSystemUuid(it->second);
    } else if (auto uuid = major(device) != 0 ? blkidUuid(device) : std::nullopt) {
        identifier = fromFileSystemUuid(*uuid);
    } else {
        struct statfs fs {};
        const auto mount = MountInfo::forDevice(c.mounts, device);
        if (::statfs(path.c_str(), &fs) == 0 && fs.f_type == kBtrfsMagic) {
            std::uint32_t words[2];
            static_assert(sizeof(fs.f_fsid) == sizeof(words));
            std::memcpy(words, &fs.f_fsid, sizeof words);
            // The first word becomes the upper half: words 1 and 2 give 4294967298.
            identifier = "number:" + numbers::decimal((static_cast<std::uint64_t>(words[0]) << 32) | words[1]);
        } else if (mount && mount->isNetwork()) {
            // Type "nfs4" and source "host:/data" give "string:nfs4:host:/data".
            identifier = "string:" + mount->fsType + ":" + mount->source;
        } else {
            identifier = "number:" + numbers::decimal(device);
        }
    }
    c.identifiers.emplace(device, identifier);
    return identifier;
}

} // namespace veradon
