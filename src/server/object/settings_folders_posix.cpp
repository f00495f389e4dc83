// The server's user folders on POSIX systems, after the XDG base directories.
#include "server/object/settings.h"

#include <cstdlib>

namespace server {

namespace fs = std::filesystem;

// Returns nullopt only when the variable is unset; a variable set to nothing gives an empty
// string.
Environment ProcessEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

// An empty or unset HOME falls back to the current working directory.
fs::path HomeFolder(const Environment& env) {
  if (auto home = env("HOME"); home && !home->empty()) return *home;
  return fs::current_path();
}

// XDG_CONFIG_HOME wins when it is not empty; otherwise the folder is ~/.config/vostel.
fs::path SettingsFolder(const Environment& env) {
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && !xdg->empty()) return fs::path(*xdg) / "vostel";
  return HomeFolder(env) / ".config" / "vostel";
}

// XDG_DATA_HOME wins when it is not empty; otherwise the folder is ~/.local/share/vostel.
fs::path DataFolder(const Environment& env) {
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty()) return fs::path(*xdg) / "vostel";
  return HomeFolder(env) / ".local" / "share" / "vostel";
}

}  // namespace server
