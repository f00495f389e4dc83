// The reference server's settings: an INI file in the user's configuration
// folder, and environment variables that override it (docs/server.md).
//
//   [Store]      Database = path of the SQLite file (":memory:" for a private store)
//   [Documents]  Folder = the only folder GetDocFromFile reads from
//   [Drives]     C = folder, D = folder, ... (drive-letter paths of callers;
//                a letter not listed is the Folder's subfolder of that letter)
//   [Scenario]   File = JSON file of scripted answers (empty: none)
//
// Environment: VOSTEL_SERVER_CONFIG names another INI file, VOSTEL_SERVER_DB
// the database and VOSTEL_SCENARIO the scenario file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "server/logic/doc_file.h"

namespace server {

struct Settings {
  std::string database;
  DocumentFolders folders;
  std::string scenario_file;      // empty: no scenario
  std::filesystem::path source;   // the INI file read; empty when none existed
};

// A malformed settings file; the message names the file and the line.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Looks a variable up; nullopt when unset. Tests pass their own.
using Environment = std::function<std::optional<std::string>(std::string_view)>;
Environment ProcessEnvironment();

// The user's folders for the server, as the platform names them (one file
// per platform: settings_folders_posix.cpp, settings_folders_windows.cpp):
//  - settings: $XDG_CONFIG_HOME/vostel (else ~/.config/vostel); on the
//    platform %APPDATA%\Vostel (the roaming application-data folder);
//  - data: $XDG_DATA_HOME/vostel (else ~/.local/share/vostel); on the
//    platform %LOCALAPPDATA%\Vostel;
//  - home, for "~/" in the settings file: $HOME; on the platform %USERPROFILE%.
std::filesystem::path SettingsFolder(const Environment& env);
std::filesystem::path DataFolder(const Environment& env);
std::filesystem::path HomeFolder(const Environment& env);

// $VOSTEL_SERVER_CONFIG, else server.ini in the settings folder.
std::filesystem::path DefaultSettingsFile(const Environment& env);

// The built-in values: the database server.db and the documents folder
// drives/ in the data folder, the folders the console fills with the sample
// files; no scenario.
Settings DefaultSettings(const Environment& env);

// Reads `ini` over the defaults (a missing file keeps them), then applies the
// environment overrides. Relative paths in the file are relative to its
// folder; "~/" is the home folder. Throws SettingsError for a malformed line.
Settings LoadSettings(const std::filesystem::path& ini, const Environment& env);

// LoadSettings(DefaultSettingsFile(env), env) for the process environment.
Settings LoadSettings();

}  // namespace server
