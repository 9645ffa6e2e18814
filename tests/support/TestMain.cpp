// Test entry point. Before any test runs, HOME and XDG_* point into a throwaway sandbox, so no test
// can reach the user's real container, defaults or caches; the sandbox is removed afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/concurrency/BackgroundActivity.hpp"
#include "support/TempDir.hpp"

int main(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "veradon-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 2;
    const std::filesystem::path root = pattern;
    veradon::test::setSandboxRoot(root);
    veradon::test::pointUserFoldersInto(root);
    setenv("VERADON_TEST_MODE", "1", 1);

    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Work a test's model left running on its own threads ends before the sandbox and the
    // libraries' state go.
    veradon::BackgroundActivity::waitForIdle(std::chrono::seconds(60));

    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return result;
}
