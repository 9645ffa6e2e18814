/*
 * Checks that reading a file's contents accepts regular files up to a size limit and refuses the
 * rest without blocking. The local read function turns a thrown FileError into an Outcome, so one
 * table can state both successes and refusals. Each row goes through the same loop, which also
 * watches that the read ends although nobody writes to the FIFO.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/files/handles/FileError.hpp"
#include "platform/files/io/FileReading.hpp"
#include "support/SpecialFiles.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using Links = ReadableFile::Links;

// What a regular-file open gives: the text, or the refusal.
struct Outcome {
    std::optional<std::string> text;
    bool unsuitable = false;
    FileError::Code code = FileError::Code::fileReadUnknown;
};

// Catches FileError alone; another exception type escapes and fails the test.
Outcome read(const std::filesystem::path& path, std::uint64_t maximumSize, Links links) {
    try {
        return {ReadableFile::contents(path, maximumSize, links)};
    } catch (const FileError& error) {
        return {std::nullopt, error.isUnsuitable(), error.code()};
    }
}

TEST(RegularFileReading, ReadsOnlyRegularFilesWithinTheirSizeAndNeverWaits) {
    test::TempDir dir;
    const auto file = dir.write("stored.json", "{\"a\": 1}");
    test::makeFifo(dir / "fifo");
    std::filesystem::create_symlink(file, dir / "link");
    std::filesystem::create_symlink("/dev/zero", dir / "zero");
    std::filesystem::create_directories(dir / "folder");

    // The limit is inclusive: the stored text is 8 bytes, so it is read at 8 and refused at 7. A
    // missing file is an error but not an unsuitable one, unlike a folder, a FIFO or a device.
    const struct Case {
        std::string name;
        std::filesystem::path path;
        std::uint64_t maximumSize;
        Links links;
        std::optional<std::string> text;
        FileError::Code code; // when refused
        bool unsuitable;
    } cases[] = {
        {"a regular file", file, 8, Links::refuse, "{\"a\": 1}", {}, false},
        {"one byte too large", file, 7, Links::refuse, std::nullopt, FileError::Code::fileReadUnknown, true},
        {"a FIFO", dir / "fifo", 1024, Links::follow, std::nullopt, FileError::Code::fileReadUnknown, true},
        {"a link to a device", dir / "zero", 1024, Links::follow, std::nullopt, FileError::Code::fileReadUnknown, true},
        {"a folder", dir / "folder", 1024, Links::follow, std::nullopt, FileError::Code::fileReadUnknown, true},
        {"a followed link", dir / "link", 1024, Links::follow, "{\"a\": 1}", {}, false},
        {"a refused link", dir / "link", 1024, Links::refuse, std::nullopt, FileError::Code::fileReadUnknown, true},
        {"nothing", dir / "absent", 1024, Links::refuse, std::nullopt, FileError::Code::fileReadNoSuchFile, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        EXPECT_TRUE(test::endsWithoutAWriter(dir / "fifo", [&] { outcome = read(c.path, c.maximumSize, c.links); }));
        EXPECT_EQ(outcome.text, c.text);
        // Rows that are read leave their code as {}, the enum's zero value, which need not equal
        // the default in Outcome, so the refusal fields are compared only after a refusal.
        if (c.text) continue;
        EXPECT_EQ(outcome.unsuitable, c.unsuitable);
        EXPECT_EQ(outcome.code, c.code);
    }
}

} // namespace
} // namespace veradon
