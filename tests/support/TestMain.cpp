// Test entry point. Before any test runs, HOME and XDG_* point into a throwaway sandbox, so no test
// can reach the user's real container, defaults or caches; the sandbox is removed afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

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

    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return result;
}
