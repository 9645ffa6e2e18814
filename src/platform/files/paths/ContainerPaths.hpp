#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Where the program keeps its files, after the XDG base-directory rules. Every function reads the
// environment again on each call (nothing is cached), so tests can point HOME and XDG_* elsewhere.
namespace veradon::containerPaths {

// The program's own folder name inside the data, cache and configuration homes.
inline constexpr std::string_view kProgramFolder = "veradon";

// $HOME when set and absolute, else the home folder of the password database entry of this user.
std::filesystem::path homeDirectory();
// The home folder of the named user from the password database; nullopt when there is no such user.
std::optional<std::filesystem::path> homeDirectory(std::string_view userName);

// $XDG_DATA_HOME, $XDG_CACHE_HOME, $XDG_CONFIG_HOME when set to an absolute path (a relative or empty
// value is ignored, as the base-directory rules ask), else ~/.local/share, ~/.cache, ~/.config.
std::filesystem::path dataHome();
std::filesystem::path cacheHome();
std::filesystem::path configHome();

// The container the application and the monitor agent share: <data home>/veradon (by default
// ~/.local/share/veradon). It holds the database, the settings file and the receipts.
std::filesystem::path container();
// The program's caches: <cache home>/veradon.
std::filesystem::path cachesDirectory();
// The freedesktop.org home trash: <data home>/Trash.
std::filesystem::path homeTrash();
// The program's own ("standard") preferences folder: <config home>/veradon.
std::filesystem::path preferencesDirectory();

// The folder of the translation tables (<code>.json): $VERADON_L10N_DIR when set, else the installed
// share/veradon/l10n beside the executable's prefix when present, else the source tree's share/l10n.
std::filesystem::path localizationDirectory();

// Expands a leading "~" (this user's home) or "~name" (that user's home) in a path text; a text
// without a leading tilde, or naming an unknown user, is returned unchanged.
std::string expandingTilde(std::string_view path);

// The path as a person reads it: one inside this user's home starts with "~" in place of the home
// ("~/.local/share/veradon/fingerprints.sqlite"); any other path, and a home of "/", are unchanged.
std::string abbreviatingHome(std::string_view path);

// The key form of a folder or file path in settings and the database: "~" expanded, trailing "/"
// removed while at least two characters remain; links are not resolved.
std::string normalizedPath(std::string_view path);

} // namespace veradon::containerPaths
