#pragma once

#include <filesystem>
#include <string>

// Tests that mount file systems (a second volume, a bind mount) run again in a child process inside
// a private mount namespace (`unshare -m --propagation private`), so nothing they mount is seen
// outside that child, and it all goes away with it. Needs root; elsewhere the tests are skipped.
//
//   TEST(Suite, Name) {
//       VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
//       test::ScratchVolume volume(dir / "vol"); // only reached inside the child
//       ...
//   }
namespace veradon::test {

// True inside the child that runs a test in its private mount namespace.
bool inPrivateMountNamespace();

// What became of the current test when it ran in the child.
struct PrivateMountRun {
    bool skipped = false;
    std::string message; // why it was skipped, or the child's output when it failed
};

// Runs the current test again in a child inside a private mount namespace and waits for it. A child
// that fails adds a test failure with its output here.
PrivateMountRun runCurrentTestInPrivateMountNamespace();

// A small tmpfs mounted on `mountPoint` (created when missing) for as long as the object lives.
// Throws std::system_error when the mount is refused.
class ScratchVolume {
public:
    explicit ScratchVolume(std::filesystem::path mountPoint, std::string options = "size=256m");
    ~ScratchVolume();
    ScratchVolume(const ScratchVolume&) = delete;
    ScratchVolume& operator=(const ScratchVolume&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Unmounts now (detaching it if busy); later calls do nothing.
    void unmount();

private:
    std::filesystem::path path_;
    bool mounted_ = false;
};

// `source` bind-mounted on `mountPoint` (created when missing) for as long as the object lives.
class BindMount {
public:
    BindMount(const std::filesystem::path& source, std::filesystem::path mountPoint);
    ~BindMount();
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace veradon::test

// Re-runs the test in the child and returns, unless already inside it; a refusal skips the test.
#define VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE()                                                  \
    do {                                                                                          \
        if (!::veradon::test::inPrivateMountNamespace()) {                                        \
            const auto privateMountRun = ::veradon::test::runCurrentTestInPrivateMountNamespace(); \
            if (privateMountRun.skipped) GTEST_SKIP() << privateMountRun.message;                 \
            return;                                                                               \
        }                                                                                         \
    } while (false)
