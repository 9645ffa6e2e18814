/*
 * Finds the installation a program belongs to, reads which builds it holds, and moves its
 * "current" link to another build. The folder names are the only record: a build exists when a
 * folder under versions/ has a plain number as its name, and the link's target tells which one is
 * current. Switching first replaces the link and only then cleans up, so a failed switch removes
 * no version.
 */
#include "app/update/UpdateInstaller.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>

#include "app/update/UpdateError.hpp"
#include "core/base/Localization.hpp"
#include "platform/files/handles/FileDescriptor.hpp"
#include "platform/log/Log.hpp"

namespace veradon {

namespace {

UpdateError installFailed(const std::string& detail) {
    return UpdateError(UpdateError::Code::installFailed, L10n::format("The update could not be installed: %@", {detail}));
}

// The whole name must be one number that fits 64 bits: "12" gives 12, while "", "-1", "12.partial"
// and an overflowing number give nullopt.
std::optional<std::uint64_t> buildNumber(const std::string& name) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (name.empty() || error != std::errc() || end != name.data() + name.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<UpdateInstaller> UpdateInstaller::locate(const std::filesystem::path& executable) {
    std::error_code error;
    // Resolving links first lets a start through the "current" link work too: it ends at, say,
    // /r/versions/12/bin/veradon, which gives root /r and running build 12.
    const auto program = std::filesystem::canonical(executable, error);
    if (error) return std::nullopt;
    const auto bin = program.parent_path();
    const auto buildFolder = bin.parent_path();
    const auto versions = buildFolder.parent_path();
    if (bin.filename() != "bin" || versions.filename() != "versions" || !buildNumber(buildFolder.filename().string())) {
        return std::nullopt;
    }
    UpdateInstaller installer(versions.parent_path(), buildNumber(buildFolder.filename().string()));
    if (!std::filesystem::is_symlink(installer.currentLink(), error)) return std::nullopt;
    return installer;
}

std::optional<std::uint64_t> UpdateInstaller::currentBuild() const {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(currentLink(), error);
    if (error || target.parent_path().filename() != "versions") return std::nullopt;
    return buildNumber(target.filename().string());
}

std::optional<std::uint64_t> UpdateInstaller::newestUnpackedBuild() const {
    std::optional<std::uint64_t> newest;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(versionsFolder(), error)) {
        const auto number = buildNumber(entry.path().filename().string());
        std::error_code status;
        // is_directory follows links, so a link to a folder needs its own test.
        if (!number || !entry.is_directory(status) || entry.is_symlink(status)) continue;
        if (!newest || *number > *newest) newest = number;
    }
    return newest;
}

void UpdateInstaller::switchTo(std::uint64_t build) const {
    const std::string name = std::to_string(build);
    std::error_code error;
    // The status of the name itself is taken, so a link called like the build is not accepted as
    // an unpacked release.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(versionsFolder() / name, error))) {
        throw installFailed(L10n::tr("The update was not found."));
    }
    // Read before the switch; afterwards the link names the new build and the one to keep for
    // rollback would be unknown.
    const auto previous = currentBuild();
    const auto staged = root_ / "current.new";
    std::filesystem::remove(staged, error);
    // The target is relative to the root, so the link does not depend on where the root lies.
    // Renaming replaces the old link in one step.
    if (::symlink(("versions/" + name).c_str(), staged.c_str()) != 0 ||
        ::rename(staged.c_str(), currentLink().c_str()) != 0) {
        // Saved before the clean-up below, which may overwrite errno.
        const int failure = errno;
        std::filesystem::remove(staged, error);
        throw installFailed(std::generic_category().message(failure));
    }
    // The switch is a change to the root folder's entries, so it is the folder that is synced.
    if (FileDescriptor folder(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder.isOpen()) {
        ::fsync(folder.get());
    }

    // Keep the new version, the one before it and the running one; everything else unpacked here goes.
    for (const auto& entry : std::filesystem::directory_iterator(versionsFolder(), error)) {
        const std::string entryName = entry.path().filename().string();
        const bool partial = entryName.ends_with(".partial") && buildNumber(entryName.substr(0, entryName.size() - 8));
        const auto number = buildNumber(entryName);
        // Switching from 11 to 12 while 10 runs keeps 12, 11 and 10 and removes 9 and
        // "13.partial"; a name that is neither a number nor such a partial stays. An empty
        // previous or running build equals no number and so protects nothing.
        if (!partial && (!number || *number == build || number == previous || number == runningBuild_)) continue;
        std::error_code removal;
        std::filesystem::remove_all(entry.path(), removal);
        if (removal) Log::error("SoftwareUpdates", "Could not remove an old version: " + removal.message());
    }
}

} // namespace veradon
