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
    for (const char* sub : {"home", "data", "cache", "config", "state"}) std::filesystem::create_directories(root / sub);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    setenv("VERADON_TEST_MODE", "1", 1);

    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();

    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return result;
}
