#include "core/archive/ScanArchiveFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <istream>
#include <string>
#include <system_error>

#include "platform/base/Uuid.hpp"
#include "platform/files/ChunkedReadBuffer.hpp"
#include "platform/files/FileDescriptor.hpp"

namespace veradon {

namespace {

std::system_error systemError(const std::string& what) { return std::system_error(errno, std::generic_category(), what); }

using Descriptor = FileDescriptor;

// Buffers text and writes it to a descriptor in large pieces, looping over short writes.
class BufferedWriter {
public:
    BufferedWriter(int fd, std::string name) : fd_(fd), name_(std::move(name)) { buffer_.reserve(kCapacity); }

    void append(std::string_view text) {
        if (buffer_.size() + text.size() > kCapacity) flush();
        if (text.size() > kCapacity) {
            writeAll(text);
        } else {
            buffer_.append(text);
        }
    }

    void flush() {
        writeAll(buffer_);
        buffer_.clear();
    }

private:
    static constexpr std::size_t kCapacity = 1 << 20;

    void writeAll(std::string_view text) {
        while (!text.empty()) {
            const ssize_t written = ::write(fd_, text.data(), text.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                throw systemError("write " + name_);
            }
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    int fd_;
    std::string name_;
    std::string buffer_;
};

// Opens the file (a regular file only) and runs `parse` over it in reads of 1 MiB, with the file's size.
template <typename Parse>
auto readFile(const std::filesystem::path& path, const Parse& parse) {
    ChunkedReadBuffer buffer(path, 1 << 20);
    std::istream in(&buffer);
    return parse(in, buffer.size());
}

} // namespace

void ScanArchiveFile::write(const ScanArchive& archive, const std::filesystem::path& path) {
    write(archive, entriesOf(archive.entries), path);
}

void ScanArchiveFile::write(const ScanArchive& archive, const ScanArchiveEntrySource& entries,
                            const std::filesystem::path& path) {
    // A fresh name beside the target, created with the usual permissions (the umask applies).
    const std::string temporary = path.string() + ".tmp-" + Uuid::random().text();
    Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file.get() < 0) throw systemError("open " + temporary);
    try {
        BufferedWriter writer(file.get(), temporary);
        writeScanArchiveJSON(archive, entries, [&](std::string_view text) { writer.append(text); });
        writer.flush();
        if (::fsync(file.get()) != 0) throw systemError("fsync " + temporary);
        if (const int error = file.close()) throw std::system_error(error, std::generic_category(), "close " + temporary);
        if (::rename(temporary.c_str(), path.c_str()) != 0) throw systemError("rename " + temporary);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    Descriptor folder(::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
}

ScanArchive ScanArchiveFile::read(const std::filesystem::path& path) {
    return readFile(path, [](std::istream& in, std::uint64_t size) { return readScanArchiveJSON(in, size); });
}

ScanArchiveFile::Head ScanArchiveFile::readHead(const std::filesystem::path& path) {
    Head head;
    head.archive = readFile(
        path, [&](std::istream& in, std::uint64_t size) { return readScanArchiveHeadJSON(in, head.entryCount, size); });
    return head;
}

ScanArchiveEntrySource ScanArchiveFile::entries(const std::filesystem::path& path) {
    return [path](const ScanArchiveEntrySink& sink) {
        readFile(path, [&](std::istream& in, std::uint64_t) { readScanArchiveEntriesJSON(in, sink); });
    };
}

} // namespace veradon
