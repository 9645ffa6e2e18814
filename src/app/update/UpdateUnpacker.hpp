#pragma once

#include <cstdint>
#include <filesystem>

namespace veradon {

// Unpacks a verified release archive (tar, plain or compressed with gzip, xz or zstd) into
// "<versions>/<build>.partial" and, once every file is written and synced, renames that folder to
// "<versions>/<build>". The archive must hold only folders and regular files under relative paths:
// an absolute path, a ".." component, a symbolic or hard link, a device or a pipe refuses the whole
// archive, as do more than `maximumEntries` entries or more than `maximumUnpackedBytes` in all.
// Files keep their execute bits but never setuid, setgid or write access for others. The release
// must carry its program at "bin/veradon". On any failure the partial folder is removed and
// UpdateError (unsafeArchive, badArchive or installFailed) is thrown. Runs on the calling thread.
class UpdateUnpacker {
public:
    static constexpr std::uint64_t maximumUnpackedBytes = 4ULL << 30;
    static constexpr std::size_t maximumEntries = 100000;

    UpdateUnpacker() = delete;

    // Returns "<versions>/<build>"; an earlier unpacked copy of the same build is replaced.
    static std::filesystem::path unpack(const std::filesystem::path& archive, const std::filesystem::path& versions,
                                        std::uint64_t build);
};

} // namespace veradon
