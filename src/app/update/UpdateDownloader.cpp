/*
 * Streams one release's archive to disk: each piece from the transport goes through the length and
 * hash check, then into the partial file, then to the progress callback. The finished name is
 * given only after the check has closed, the data is synced and the descriptor is closed. Both
 * names lie in the same folder, so the closing rename is a single step within it.
 */
#include "app/update/UpdateDownloader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "app/update/ArchiveVerification.hpp"
#include "app/update/UpdateError.hpp"
#include "app/update/UpdateTransport.hpp"
#include "core/base/Localization.hpp"
#include "platform/files/handles/FileDescriptor.hpp"
#include "platform/files/paths/PrivateFolder.hpp"

namespace veradon {

namespace {

UpdateError diskFailure(const std::string& detail) {
    return UpdateError(UpdateError::Code::installFailed,
                       L10n::format("The update could not be saved: %@", {detail}));
}

void writeAll(int fd, std::span<const std::uint8_t> bytes) {
    // A write may take only part of the span, so the loop continues with the rest: 10 bytes with 4
    // written leave 6. An interrupted call is repeated with the same bytes.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw diskFailure(std::generic_category().message(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

} // namespace

std::filesystem::path UpdateDownloader::download(const UpdateManifest& manifest,
                                                const std::function<void(std::uint64_t)>& progress) {
    std::error_code error;
    privateFolder::make(folder_, error);
    if (error) throw diskFailure(error.message());
    const std::string build = std::to_string(manifest.build);
    const auto partial = folder_ / (build + ".download");
    const auto finished = folder_ / (build + ".archive");

    // A leftover of an interrupted download has to go first, because O_EXCL refuses an existing
    // name. If it cannot be removed, the open below fails and reports it.
    std::filesystem::remove(partial, error);
    FileDescriptor file(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file.isOpen()) throw diskFailure(std::generic_category().message(errno));
    try {
        ArchiveVerification verification(manifest.length, manifest.sha256);
        transport_.get(manifest.archiveURL, [&](std::span<const std::uint8_t> bytes) {
            // Checked before written, so a piece the check rejects never reaches the file.
            verification.append(bytes);
            writeAll(file.get(), bytes);
            if (progress) progress(verification.received());
        });
        verification.finish();
        if (::fsync(file.get()) != 0) throw diskFailure(std::generic_category().message(errno));
        if (const int closeError = file.close(); closeError != 0) throw diskFailure(std::generic_category().message(closeError));
        std::filesystem::rename(partial, finished);
    } catch (...) {
        file.close();
        std::filesystem::remove(partial, error);
        throw;
    }
    return finished;
}

} // namespace veradon
