#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace veradon {

// A file opened for reading; the descriptor has one owner and is closed on destruction (a close
// error is ignored). Not thread-safe.
class ReadableFile {
public:
    // Opens read-only and close-on-exec, without updating the access time where allowed.
    // Throws FileError.
    explicit ReadableFile(const std::filesystem::path& path);
    ~ReadableFile();
    ReadableFile(ReadableFile&& other) noexcept;
    ReadableFile& operator=(ReadableFile&& other) noexcept;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    int descriptor() const { return fd_; }

    // Reads at `offset` until `buffer` is full or the file ends; returns the count read. Short
    // reads (network file systems) are continued; EINTR is retried. Throws FileError.
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer);
    // Reads from the current position until `buffer` is full or the file ends. Throws FileError.
    std::size_t read(std::span<std::uint8_t> buffer);

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

} // namespace veradon
