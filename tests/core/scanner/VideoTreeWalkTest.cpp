// What the tree walk could not look at: folders it cannot read, items it cannot examine, a root it
// cannot open and a walk cut short.

#include <gtest/gtest.h>

#include <filesystem>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "core/scanner/VideoTreeWalk.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "support/CapturedLog.hpp"
#include "support/TempDir.hpp"
#include "support/UnprivilegedRun.hpp"

using namespace veradon;
namespace fs = std::filesystem;

namespace {

class TreeWalk : public ::testing::Test {
protected:
    test::CapturedLog log;
    test::TempDir dir;
    const fs::path base = fs::canonical(dir.path());

    // "found: <names> | unread: <names> | ended early <errno>" with paths relative to `base`.
    std::string walked(const fs::path& root) const {
        CleanupScanExclusions::Matcher matcher(std::vector<std::string>{});
        VideoTreeWalk walk(matcher, false, false);
        std::unordered_set<std::string> seen;
        std::vector<FileURL> found;
        const auto gaps = walk.run(FileURL(root.string(), true), seen, found);
        const auto relative = [&](const std::string& path) { return fs::path(path).lexically_relative(base).string(); };
        std::string text = "found:";
        for (const auto& url : found) text += " " + relative(url.path());
        text += " | unread:";
        for (const auto& path : gaps.unreadPaths) text += " " + relative(path);
        if (gaps.endedEarly) text += " | ended early " + std::to_string(gaps.error);
        return text;
    }
};

} // namespace

// Permission bits do not stop root, so the walk runs as an ordinary user.
TEST_F(TreeWalk, ListsTheFoldersItCannotReadAndTheItemsItCannotExamine) {
    dir.write("Lib/a.mp4", "x");
    dir.write("Lib/Locked/b.mp4", "x");
    dir.write("Lib/NoSearch/c.mp4", "x");
    dir.write("Lib/.Hidden/d.mp4", "x");
    fs::permissions(base / "Lib/Locked", fs::perms::none);
    fs::permissions(base / "Lib/NoSearch", fs::perms::owner_read); // names can be read, items not examined
    fs::permissions(base / "Lib/.Hidden", fs::perms::none);       // left out unasked: no gap
    VERADON_OUTPUT_AS_ORDINARY_USER(output, base, [&] { return walked(base / "Lib"); });
    EXPECT_EQ(output, "found: Lib/a.mp4 | unread: Lib/Locked Lib/NoSearch/c.mp4");
}

// Out of file descriptors, the walk cannot open its root: the root is a gap, not an empty folder.
TEST_F(TreeWalk, ARootItCannotOpenIsAGap) {
    dir.write("Lib/a.mp4", "x");
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit none = original;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    const std::string output = walked(base / "Lib");
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
    EXPECT_EQ(output, "found: | unread: Lib");
}

TEST_F(TreeWalk, ACancelledWalkEndsEarly) {
    dir.write("Lib/a.mp4", "x");
    std::stop_source stop;
    stop.request_stop();
    cancellation::Scope cancelled(stop.get_token());
    EXPECT_EQ(walked(base / "Lib"), "found: | unread: | ended early 0");
}
