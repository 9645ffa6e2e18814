#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace veradon {

// A file opened for reading; the descriptor has one owner and is closed on destruction (a close
// error is ignored). Not thread-safe.
class ReadableFile {
public:
    // Whether a regular-file open follows a symbolic link in the path's last component.
    enum class Links { follow, refuse };

    // Opens read-only and close-on-exec, without updating the access time where allowed.
    // Throws FileError.
    explicit ReadableFile(const std::filesystem::path& path);
    ~ReadableFile();
    ReadableFile(ReadableFile&& other) noexcept;
    ReadableFile& operator=(ReadableFile&& other) noexcept;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    // Opens a file the programs keep for themselves (settings, journals, records) or read whole (an
    // archive), only when it is a regular file of at most `maximumSize` bytes (of any size without
    // one). The open never waits (O_NONBLOCK: a FIFO without a writer) and the type and size are
    // checked on the open descriptor, so a FIFO, a device, a socket or a folder is never read; with
    // Links::refuse a symbolic link is not followed either. Throws FileError: isUnsuitable() for
    // these refusals, else the open's own error (fileReadNoSuchFile for a missing file).
    static ReadableFile regularFile(const std::filesystem::path& path, std::optional<std::uint64_t> maximumSize,
                                    Links links);
    // The whole of such a file, read as regularFile opens it. Throws as regularFile does.
    static std::string contents(const std::filesystem::path& path, std::uint64_t maximumSize, Links links);

    int descriptor() const { return fd_; }

    // Reads at `offset` until `buffer` is full or the file ends; returns the count read. Short
    // reads (network file systems) are continued; EINTR is retried. Throws FileError.
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer);
    // Reads from the current position until `buffer` is full or the file ends. Throws FileError.
    std::size_t read(std::span<std::uint8_t> buffer);
    // Reads from the current position to the end of the file. Throws FileError, isUnsuitable() when
    // more than `maximumSize` bytes follow (a file that grew since it was opened).
    std::string readToEnd(std::uint64_t maximumSize);

private:
    ReadableFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

    int fd_ = -1;
    std::filesystem::path path_;
};

} // namespace veradon
