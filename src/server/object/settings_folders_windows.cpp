// The server's user folders on the platform: the application-data folders
// the platform keeps for each user (settings roam with the user, the
// database stays on the machine). The environment names them as the shell
// sets them; without it the platform's known-folder service answers.
#include "server/object/settings.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace server {

namespace fs = std::filesystem;

// Variables are read wide and handed on as UTF-8, whatever the code page.
Environment ProcessEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
    std::wstring wideName(name.begin(), name.end());
    DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (length == 0) return std::nullopt;
    std::wstring value(length, L'\0');
    length = GetEnvironmentVariableW(wideName.c_str(), value.data(), length);
    value.resize(length);
    std::u8string utf8 = fs::path(value).u8string();
    return std::string(utf8.begin(), utf8.end());
  };
}

namespace {

fs::path KnownFolder(const Environment& env, const char* variable, REFKNOWNFOLDERID id) {
  if (auto value = env(variable); value && !value->empty()) return fs::path(std::u8string(value->begin(), value->end()));
  PWSTR path = nullptr;
  fs::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) folder = path;
  CoTaskMemFree(path);
  return folder.empty() ? fs::current_path() : folder;
}

}  // namespace

fs::path HomeFolder(const Environment& env) { return KnownFolder(env, "USERPROFILE", FOLDERID_Profile); }

fs::path SettingsFolder(const Environment& env) {
  return KnownFolder(env, "APPDATA", FOLDERID_RoamingAppData) / "Vostel";
}

fs::path DataFolder(const Environment& env) {
  return KnownFolder(env, "LOCALAPPDATA", FOLDERID_LocalAppData) / "Vostel";
}

}  // namespace server
