/*
 * Works out a text that identifies a volume and remembers it per device number. A call first
 * refreshes the shared tables if the mounts changed, then looks for a kept answer, and otherwise
 * gathers facts and picks the best one. Everything shared sits in one cache behind one mutex,
 * which is released while the slower probes run. A generation number taken before the release
 * tells afterwards whether the answer still belongs to the current mount table.
 */
#include "platform/files/volumes/VolumeIdentifier.hpp"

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
        // stat follows the link to the block device, whose st_rdev is the number that files on a
        // plain disk file system report as st_dev. When two links lead to one device, the first is
        // kept.
        if (::stat(it->path().c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
            links.emplace(st.st_rdev, it->path().filename().string());
        }
    }
    return links;
}

std::optional<std::string> blkidUuid(std::uint64_t device) {
    std::unique_ptr<char, decltype(&free)> name(blkid_devno_to_devname(device), &free);
    if (!name) return std::nullopt;
    blkid_cache cache = nullptr;
    if (blkid_get_cache(&cache, nullptr) != 0) return std::nullopt;
    // libblkid hands out the cache and the strings separately: the cache goes back through its own
    // call, the strings through free. The result is copied before either is released.
    std::unique_ptr<std::remove_pointer_t<blkid_cache>, decltype(&blkid_put_cache)> owner(cache, &blkid_put_cache);
    std::unique_ptr<char, decltype(&free)> uuid(blkid_get_tag_value(cache, "UUID", name.get()), &free);
    // An empty tag counts as no UUID, so the caller goes on to its other sources.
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
        if (fd_ < 0) return false;
        // The kernel reports each change of the table once to each open file.
        pollfd p{fd_, POLLPRI, 0};
        // The zero timeout makes this a check that does not wait. Asking uses the report up, so a
        // caller that gets true has to reload its tables.
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR));
    }

private:
    int fd_;
    bool first_ = true;
};

// The mutex guards all other members, including the watch, which has no locking of its own.
struct Cache {
    std::mutex mutex;
    MountWatch watch;
    std::vector<MountEntry> mounts;
    std::map<std::uint64_t, std::string> uuids;
    std::map<std::uint64_t, std::string> identifiers;
    std::uint64_t generation = 0; // counts mount table changes
};

Cache& cache() {
    static Cache instance;
    return instance;
}

} // namespace

std::string VolumeIdentifier::fromFileSystemUuid(std::string_view uuidText) {
    // A FAT serial such as "1234-ABCD" does not parse and becomes "string:1234-ABCD".
    if (auto uuid = Uuid::parse(uuidText)) return "uuid:" + uuid->text();
    return "string:" + std::string(uuidText);
}

std::string VolumeIdentifier::fromFacts(const Facts& facts) {
    if (facts.fileSystemUuid) return fromFileSystemUuid(*facts.fileSystemUuid);
    if (facts.btrfsFileSystemID) return "number:" + numbers::decimal(*facts.btrfsFileSystemID);
    // An NFS mount gives, for example, "string:nfs4:server:/export". It comes before the device
    // number, which may differ after the next mount.
    if (facts.mount && facts.mount->isNetwork()) return "string:" + facts.mount->fsType + ":" + facts.mount->source;
    return "number:" + numbers::decimal(facts.device);
}

std::string VolumeIdentifier::forFile(const std::filesystem::path& path, std::uint64_t device) {
    Cache& c = cache();
    Facts facts;
    facts.device = device;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(c.mutex);
        if (c.watch.changed()) {
            // Read after the change was reported, so a change during these reads is reported again
            // on the next call.
            c.mounts = MountInfo::current();
            c.uuids = uuidLinks();
            c.identifiers.clear();
            ++c.generation;
        }
        // This copy, the UUID and the mount are taken under one lock and so describe the same
        // table.
        generation = c.generation;
        if (auto it = c.identifiers.find(device); it != c.identifiers.end()) return it->second;
        if (auto it = c.uuids.find(device); it != c.uuids.end()) facts.fileSystemUuid = it->second;
        facts.mount = MountInfo::forDevice(c.mounts, device);
    }

    // The probes below may block on a slow volume: they run without the lock.
    if (!facts.fileSystemUuid && major(device) != 0) facts.fileSystemUuid = blkidUuid(device);
    if (!facts.fileSystemUuid) {
        struct statfs fs {};
        if (::statfs(path.c_str(), &fs) == 0 && fs.f_type == kBtrfsMagic) {
            std::uint32_t words[2];
            static_assert(sizeof(fs.f_fsid) == sizeof(words));
            std::memcpy(words, &fs.f_fsid, sizeof words);
            // The first word becomes the upper half: words 1 and 2 give 4294967296 + 2 =
            // 4294967298.
            facts.btrfsFileSystemID = (static_cast<std::uint64_t>(words[0]) << 32) | words[1];
        }
    }
    const std::string identifier = fromFacts(facts);
    // Another thread may have stored an answer for this device meanwhile; emplace then leaves that
    // one in place.
    std::lock_guard lock(c.mutex);
    // An answer worked out while the mounts changed is returned but not kept.
    if (c.generation == generation) c.identifiers.emplace(device, identifier);
    return identifier;
}

} // namespace veradon
