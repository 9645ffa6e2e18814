/*
 * Tests of a file that grows by rewriting its tail from a given offset, and is written whole by
 * replace. rewriteFrom returns false, writing nothing, when the file is not as the object left it
 * or the offset lies beyond its end; the caller then falls back on replace. A write that fails
 * part way throws instead and leaves the earlier content.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/io/GrowingFile.hpp"
#include "support/FileSizeLimit.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

TEST(GrowingFile, GrowsByTheNewBytesOnly) {
    test::TempDir dir;
    GrowingFile file(dir / "journal");
    EXPECT_FALSE(file.rewriteFrom(0, "x")) << "nothing written yet";
    file.replace("[a]");
    EXPECT_EQ(file.bytesWritten(), 3u);
    // Offset 2 is the closing bracket of "[a]", so ",b]" overwrites it and gives "[a,b]"; offset 4
    // is then the new bracket, and ",c]" gives "[a,b,c]".
    ASSERT_TRUE(file.rewriteFrom(2, ",b]"));
    ASSERT_TRUE(file.rewriteFrom(4, ",c]"));
    EXPECT_EQ(test::readFile(dir / "journal"), "[a,b,c]");
    EXPECT_EQ(file.size(), 7u);
    EXPECT_EQ(file.bytesWritten(), 9u) << "3 for the file, then 3 per record";
    ASSERT_TRUE(file.rewriteFrom(2, "]"));
    EXPECT_EQ(test::readFile(dir / "journal"), "[a]") << "a shorter tail ends the file";
    EXPECT_FALSE(file.rewriteFrom(4, "x")) << "beyond the end";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"journal"}) << "no temporary file stays";
}

TEST(GrowingFile, GrowsOnlyTheFileItLeft) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
    };
    // The replacing file is 3 bytes long like the one it replaces, so comparing sizes would not
    // notice it.
    const Case cases[] = {
        {"removed", [](const fs::path& p) { fs::remove(p); }},
        {"replaced by another file", [](const fs::path& p) {
             std::ofstream(p.string() + ".new") << "[z]";
             fs::rename(p.string() + ".new", p);
         }},
        {"written by someone else", [](const fs::path& p) { std::ofstream(p, std::ios::app) << "!"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        GrowingFile file(dir / "journal");
        file.replace("[a]");
        c.change(dir / "journal");
        const std::string before = fs::exists(dir / "journal") ? test::readFile(dir / "journal") : "";
        EXPECT_FALSE(file.rewriteFrom(2, ",b]"));
        EXPECT_EQ(fs::exists(dir / "journal") ? test::readFile(dir / "journal") : "", before) << "nothing written";
        file.replace("[a,b]");
        EXPECT_TRUE(file.rewriteFrom(4, ",c]"));
        EXPECT_EQ(test::readFile(dir / "journal"), "[a,b,c]");
    }
}

// A disk that fills fails a write part way; the file must keep its previous version whole (it was
// left torn), and the object must still know it, so the next write grows it again.
TEST(GrowingFile, AWriteThatFailsPartWayLeavesThePreviousVersion) {
    test::TempDir dir;
    GrowingFile file(dir / "journal");
    file.replace("[a]");
    try {
        // The tail is 10 bytes long and would end at 2 + 10 = 12, past the limit of 8. The limit
        // is lifted when the try block is left, before the file is grown again below.
        const test::FileSizeLimit limit(8); // room for five more bytes
        file.rewriteFrom(2, ",bbbbbbbb]");
        ADD_FAILURE() << "written past the limit";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::file_too_large);
    }
    EXPECT_EQ(test::readFile(dir / "journal"), "[a]");
    EXPECT_EQ(file.size(), 3u);
    ASSERT_TRUE(file.rewriteFrom(2, ",b]")) << "the file is as the object left it";
    EXPECT_EQ(test::readFile(dir / "journal"), "[a,b]");
}

} // namespace
} // namespace veradon
