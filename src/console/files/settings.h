// The console's settings: an INI file of [Section] and Key=Value lines over
// the built-in defaults of every key the console knows (setting_keys.h).
// Section and key names are matched without regard to letter case; values
// are taken as written, without the blanks around them. Lines starting with
// ';' or '#' are comments.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "com/olecheck.h"
#include "console/files/setting_keys.h"
#include "console/files/user_environment.h"

namespace console {

// A settings file that cannot be read, or a value of the wrong form.
class SettingsError : public com::Error {
 public:
  using com::Error::Error;
};

class Settings {
 public:
  using Warn = std::function<void(const std::string&)>;

  // Knows `keys`, each at its default with the placeholders {data},
  // {config} and {codepage} replaced from `env`.
  Settings(const std::vector<SettingKey>& keys, const UserEnvironment& env);
  // All keys of AllSettingKeys() for `env`.
  explicit Settings(const UserEnvironment& env);

  // Reads INI text; `origin` names it in warnings. A key or section this
  // object does not know, and a line that is neither a section, a key nor a
  // comment, is ignored and reported through `warn` ("ORIGIN:LINE: ...").
  void LoadText(std::string_view text, std::string_view origin, const Warn& warn);
  // Reads the file at `path` as LoadText does. Throws SettingsError
  // "Cannot read the settings file PATH: REASON" when it cannot be read.
  void LoadFile(const std::string& path, const Warn& warn);

  // Sets a known key (tests, command line). Throws std::invalid_argument for
  // a key that was not declared.
  void Set(std::string_view section, std::string_view key, std::string value);

  // The value of a declared key: as set, else its default. Throws
  // std::invalid_argument for a key that was not declared.
  std::string Get(std::string_view section, std::string_view key) const;
  // As Get, but an undeclared key gives `fallback` (a declared key's default
  // wins over `fallback`).
  std::string Get(std::string_view section, std::string_view key, std::string_view fallback) const;
  // The value as a 32-bit integer (blanks and a sign allowed). Throws
  // SettingsError "[SECTION] KEY: 'TEXT' is not a valid integer value".
  int GetInt(std::string_view section, std::string_view key) const;
  // True when the key was set by a file or Set (not only defaulted).
  bool IsSet(std::string_view section, std::string_view key) const;
  // Where the key's value was read, "FILE:LINE"; "" when it was not read
  // from a file.
  std::string Origin(std::string_view section, std::string_view key) const;
  // Puts a declared key back to its default.
  void Unset(std::string_view section, std::string_view key);

  // The [Text] AnsiCodePage value.
  int AnsiCodePage() const { return GetInt("Text", "AnsiCodePage"); }

  // The path of this machine that a path of the console's platform names:
  // "X:\dir\file" and "X:/dir/file" become the folder of [Drives] X followed
  // by "/dir/file" (backslashes turned into slashes; each existing folder
  // or file name is matched without regard to letter case when no exact match
  // exists, as on the platform, by base::FindNameInFolder). "." and ".." are
  // resolved by name before anything is looked up, and ".." stops at the
  // drive's root, so the result always lies inside the drive's folder. A path
  // without a drive letter is returned unchanged, and on the platform itself,
  // whose drives are real, every path is.
  std::string MapPath(std::string_view platformPath) const;

  struct Entry {
    std::string section;
    std::string key;
    std::string defaultValue;
    std::string description;
    std::optional<std::string> value;
    std::string origin;  // "FILE:LINE" of the value; "" when not read from a file
  };
  // Every known key in declaration order.
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  const Entry* Find(std::string_view section, std::string_view key) const;
  Entry* Find(std::string_view section, std::string_view key);

  std::vector<Entry> entries_;
};

}  // namespace console
