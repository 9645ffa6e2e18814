// Test entry point. Before any test runs, HOME and XDG_* point into a throwaway sandbox, so no test
// can reach the user's real container, defaults or caches; the sandbox is removed afterwards. Every
// test starts with an empty home Trash.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "platform/concurrency/BackgroundActivity.hpp"
#include "support/TempDir.hpp"

namespace {

// Tests look into the home Trash by file name: a file an earlier test of the same program moved
// there must not answer for a later one, whatever the order the tests run in.
class EmptyHomeTrashPerTest final : public testing::EmptyTestEventListener {
public:
    explicit EmptyHomeTrashPerTest(std::filesystem::path trash) : trash_(std::move(trash)) {}
    void OnTestStart(const testing::TestInfo&) override {
        std::error_code ec;
        std::filesystem::remove_all(trash_, ec);
    }

private:
    std::filesystem::path trash_;
};

} // namespace

int main(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "veradon-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 2;
    const std::filesystem::path root = pattern;
    veradon::test::setSandboxRoot(root);
    veradon::test::pointUserFoldersInto(root);
    setenv("VERADON_TEST_MODE", "1", 1);

    testing::InitGoogleTest(&argc, argv);
    // The sandbox's own Trash, named here so that nothing outside the sandbox is ever emptied.
    testing::UnitTest::GetInstance()->listeners().Append(new EmptyHomeTrashPerTest(root / "data" / "Trash"));
    const int result = RUN_ALL_TESTS();
    // Work a test's model left running on its own threads ends before the sandbox and the
    // libraries' state go.
    veradon::BackgroundActivity::waitForIdle(std::chrono::seconds(60));

    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return result;
}
