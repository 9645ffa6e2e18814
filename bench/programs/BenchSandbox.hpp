#pragma once

// Points a benchmark process's home, XDG folders and session bus at a throwaway sandbox, so that it
// never touches the user's own container or desktop.

#include <cstdlib>
#include <filesystem>

namespace veradon {

inline void useSandbox(const std::filesystem::path& sandbox) {
    for (const char* sub : {"data", "cache", "config"}) std::filesystem::create_directories(sandbox / sub);
    setenv("HOME", sandbox.c_str(), 1);
    setenv("XDG_DATA_HOME", (sandbox / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (sandbox / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (sandbox / "config").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veradon-bench", 1);
}

} // namespace veradon
