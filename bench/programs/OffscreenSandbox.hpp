#pragma once

// Prepares a benchmark that renders the QML module: the user's folders, runtime folder and session
// bus point into a throwaway sandbox, and Qt draws offscreen with the software scene graph. Call
// before the GUI application is made.

#include <cstdlib>
#include <filesystem>

#include "shell/launch/ShellSetup.hpp"
#include "support/TempDir.hpp"

namespace veradon {

inline void prepareOffscreenSandbox(const std::filesystem::path& sandbox) {
    test::pointUserFoldersInto(sandbox);
    const std::filesystem::path runtime = sandbox / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veradon-bench", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
    shell::prepareProcess();
}

} // namespace veradon
