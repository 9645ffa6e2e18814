#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace veradon {

// The per-user installation that updates itself:
//   <root>/versions/<build>/bin/veradon …   one folder per unpacked release
//   <root>/current -> versions/<build>      the symbolic link the desktop entries start through
// Installing switches `current` atomically (a new link "current.new" renamed over it), so a crash
// leaves either the old or the new version in place, never neither. The version that was current
// stays for rollback; older unpacked versions are removed. Runs on the calling thread.
class UpdateInstaller {
public:
    // `runningBuild`: the build this process runs from, never removed while it runs.
    explicit UpdateInstaller(std::filesystem::path root, std::optional<std::uint64_t> runningBuild = std::nullopt)
        : root_(std::move(root)), runningBuild_(runningBuild) {}

    // The installation the program at `executable` (symbolic links resolved) belongs to: the root
    // when it lies at <root>/versions/<build>/bin/<name> and <root>/current is a symbolic link;
    // nullopt otherwise (a distribution package, a build tree).
    static std::optional<UpdateInstaller> locate(const std::filesystem::path& executable);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path versionsFolder() const { return root_ / "versions"; }
    std::filesystem::path currentLink() const { return root_ / "current"; }
    // The build `current` points at; nullopt when it is missing or not a build folder.
    std::optional<std::uint64_t> currentBuild() const;
    // The highest build unpacked completely under versions/ (partial folders and links do not
    // count); nullopt when there is none.
    std::optional<std::uint64_t> newestUnpackedBuild() const;

    // Points `current` at the unpacked build, keeps the version it pointed at before (and the running
    // one), and removes every other unpacked build and leftover partial folder. Throws UpdateError(installFailed) when
    // the build is not unpacked or the switch fails; the removal of old versions never throws.
    void switchTo(std::uint64_t build) const;

private:
    std::filesystem::path root_;
    std::optional<std::uint64_t> runningBuild_;
};

} // namespace veradon
