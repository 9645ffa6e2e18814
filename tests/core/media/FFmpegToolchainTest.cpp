/*
 * Checks which pair of ffmpeg and ffprobe the lookup settles on when several places could supply
 * one, and which files count as programs at all. The fixture builds a folder tree in a temporary
 * folder, each test puts small scripts into it, and the answer is compared with the pair expected
 * from one folder. The program's folder, the environment and the system folder are all passed in
 * as arguments, so a test decides what each place offers.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/media/FFmpegToolchain.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// Writes a file with the given permissions.
fs::path tool(const test::TempDir& dir, const std::string& relativePath, bool executable = true) {
    const auto path = dir.write(relativePath, "#!/bin/sh\nexit 0\n");
    // This replaces the whole mode: with `executable` false, nobody keeps an execute bit.
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    return path;
}

FFmpegToolchain toolchainIn(const fs::path& folder) {
    return {FileURL::fromPath(folder / "ffmpeg"), FileURL::fromPath(folder / "ffprobe")};
}

class FFmpegToolchainLookup : public testing::Test {
protected:
    // An installation: <prefix>/bin holds the program, <prefix>/libexec/veradon the private tools.
    fs::path bin() const { return dir.path() / "prefix" / "bin"; }
    fs::path privateFolder() const { return dir.path() / "prefix" / "libexec" / "veradon"; }
    fs::path system() const { return dir.path() / "usr-bin"; }
    fs::path custom() const { return dir.path() / "custom"; }

    void SetUp() override {
        // The custom folder is usable from the start, while the system folder is empty and the
        // private one holds nothing until a test writes there.
        fs::create_directories(bin());
        fs::create_directories(system());
        tool(dir, "custom/ffmpeg");
        tool(dir, "custom/ffprobe");
    }

    std::map<std::string, std::string> bothVariables() const {
        return {{"PLV_FFMPEG_PATH", (custom() / "ffmpeg").string()}, {"PLV_FFPROBE_PATH", (custom() / "ffprobe").string()}};
    }

    test::TempDir dir;
};

TEST_F(FFmpegToolchainLookup, PrivateFolderBesideTheProgramComesFirst) {
    tool(dir, "prefix/libexec/veradon/ffmpeg");
    tool(dir, "prefix/libexec/veradon/ffprobe");
    tool(dir, "usr-bin/ffmpeg");
    tool(dir, "usr-bin/ffprobe");
    // All three places hold a usable pair here, so the result shows their order.
    EXPECT_EQ(FFmpegToolchain::available(bin(), bothVariables(), system()), toolchainIn(privateFolder()));
}

TEST_F(FFmpegToolchainLookup, EnvironmentNeedsBothVariables) {
    EXPECT_EQ(FFmpegToolchain::available(bin(), bothVariables(), system()), toolchainIn(custom()));
    for (const char* only : {"PLV_FFMPEG_PATH", "PLV_FFPROBE_PATH"}) {
        // A fresh copy each round, so just one variable is missing; with the other places empty,
        // nothing else can answer.
        auto environment = bothVariables();
        environment.erase(only);
        EXPECT_EQ(FFmpegToolchain::available(bin(), environment, system()), std::nullopt) << only;
    }
}

TEST_F(FFmpegToolchainLookup, SystemFolderIsTheLastPlace) {
    tool(dir, "usr-bin/ffmpeg");
    tool(dir, "usr-bin/ffprobe");
    EXPECT_EQ(FFmpegToolchain::available(bin(), {}, system()), toolchainIn(system()));
    // PATH names a folder with both programs, yet the system folder is still the answer: PATH is
    // not searched.
    EXPECT_EQ(FFmpegToolchain::available(bin(), {{"PATH", custom().string()}}, system()), toolchainIn(system()));
}

TEST_F(FFmpegToolchainLookup, AFolderWithOneUnusableProgramIsPassedOver) {
    tool(dir, "prefix/libexec/veradon/ffmpeg");
    // One unusable program rules out the folder's good ffmpeg too; the pair is never mixed from
    // two places.
    tool(dir, "prefix/libexec/veradon/ffprobe", false);
    EXPECT_EQ(FFmpegToolchain::available(bin(), bothVariables(), system()), toolchainIn(custom()));
    fs::create_directories(system() / "ffmpeg"); // a folder has the execute bit, but is no program
    tool(dir, "usr-bin/ffprobe");
    // The environment is empty here, as the custom pair would otherwise answer.
    EXPECT_EQ(FFmpegToolchain::available(bin(), {}, system()), std::nullopt);
}

TEST(FFmpegToolchain, ExecutableFileMeansARegularFileWithTheExecuteBit) {
    test::TempDir dir;
    const auto program = tool(dir, "program");
    const auto plain = tool(dir, "plain", false);
    fs::create_symlink(program, dir / "link");
    // A link may be created without its target, which gives a name that exists but leads to no
    // file.
    fs::create_symlink(dir / "gone", dir / "dangling");
    EXPECT_TRUE(FFmpegToolchain::isExecutableFile(program));
    EXPECT_TRUE(FFmpegToolchain::isExecutableFile(dir / "link"));
    EXPECT_FALSE(FFmpegToolchain::isExecutableFile(plain));
    EXPECT_FALSE(FFmpegToolchain::isExecutableFile(dir.path()));
    EXPECT_FALSE(FFmpegToolchain::isExecutableFile(dir / "dangling"));
    EXPECT_FALSE(FFmpegToolchain::isExecutableFile(dir / "missing"));
}

} // namespace
} // namespace veradon
