/*
 * Builds the server's Settings. It starts from the defaults under the data folder and reads an INI
 * file over them line by line, then lets environment variables win. Section and key names are
 * upper-cased, so their case never matters. Only four keys are recognised, and other keys are
 * ignored. A malformed line throws SettingsError naming the file and line. Path values go through
 * ResolvePath, which handles "~/" and resolves relative paths against the INI file's folder.
 */
#include "server/object/settings.h"
#include "base/ascii.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/ini.h"
#include "server/logic/utf8_path.h"
#include "server/logic/text.h"

namespace server {

namespace fs = std::filesystem;

namespace {

// A path from the settings file: "~/" is the home folder, relative paths
// start at the file's folder.
fs::path ResolvePath(const std::string& value, const fs::path& ini, const Environment& env) {
  // ":memory:" names SQLite's private store, not a file, so it must not be resolved against the
  // folder.
  if (value == ":memory:") return value;
  fs::path p = Utf8Path(value);
  // Only a leading "~/" is expanded; for example "~/doc" with HOME /home/ana becomes
  // /home/ana/doc.
  if (value.rfind("~/", 0) == 0) p = HomeFolder(env) / Utf8Path(value.substr(2));
  // For example, "date/server.db" in /tmp/x/server.ini becomes /tmp/x/date/server.db.
  if (p.is_relative()) p = ini.parent_path() / p;
  // Removes "." and ".." by text alone, without touching the disk.
  return p.lexically_normal();
}

// Strips one pair of double quotes only when both ends have one: "e dir" in quotes becomes e dir.
// A lone quote character, of size 1, stays as it is.
std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return std::string(value.substr(1, value.size() - 2));
  return std::string(value);
}

}  // namespace

fs::path DefaultSettingsFile(const Environment& env) {
  // An empty VOSTEL_SERVER_CONFIG counts as unset.
  if (auto path = env("VOSTEL_SERVER_CONFIG"); path && !path->empty()) return Utf8Path(*path);
  return SettingsFolder(env) / "server.ini";
}

Settings DefaultSettings(const Environment& env) {
  Settings s;
  fs::path data = DataFolder(env);
  s.database = Utf8Text(data / "server.db");
  s.folders.documents = data / "drives";
  return s;
}

Settings LoadSettings(const fs::path& ini, const Environment& env) {
  Settings s = DefaultSettings(env);
  std::ifstream in(ini);
  // A missing or unreadable file keeps the defaults and leaves source empty.
  if (in) {
    s.source = ini;
    std::ostringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    std::string section;
    base::IniReader reader(text);
    while (auto line = reader.Next()) {
      // Produces a prefix such as "/x/server.ini, linia 3: " for the error messages.
      auto where = [&] { return Utf8Text(ini) + ", linia " + std::to_string(line->number) + ": "; };
      if (line->kind == base::IniLine::Kind::Malformed) {
        // A malformed line beginning with '[' is reported as an unterminated section; any other is
        // reported as a missing "key = value".
        if (line->text.front() == '[') throw SettingsError(where() + "sectiune neterminata: " + std::string(line->text));
        throw SettingsError(where() + "se asteapta cheie = valoare: " + std::string(line->text));
      }
      if (line->kind == base::IniLine::Kind::Section) {
        // Keys are matched against the most recent section. Lines before any section have an empty
        // section, so they match nothing.
        section = base::Upper(line->name);
        continue;
      }
      std::string key = base::Upper(line->name);
      std::string value = Unquote(line->value);
      if (section == "STORE" && key == "DATABASE") {
        // An empty value keeps the earlier database rather than clearing it.
        s.database = value.empty() ? s.database : Utf8Text(ResolvePath(value, ini, env));
      } else if (section == "DOCUMENTS" && key == "FOLDER") {
        if (!value.empty()) s.folders.documents = ResolvePath(value, ini, env);
      } else if (section == "DRIVES") {
        // After upper-casing, "c" is accepted as 'C'. "CD", a digit or any other key throws.
        if (key.size() != 1 || key[0] < 'A' || key[0] > 'Z')
          throw SettingsError(where() + "cheia din [Drives] trebuie sa fie o litera de unitate: " + key);
        if (!value.empty()) s.folders.drives[key[0]] = ResolvePath(value, ini, env);
      } else if (section == "SCENARIO" && key == "FILE") {
        // Unlike the database, an empty File turns the scenario off.
        s.scenario_file = value.empty() ? "" : Utf8Text(ResolvePath(value, ini, env));
      }
      // Other keys belong to later versions or other programs; they are ignored.
    }
  }
  // An empty VOSTEL_SERVER_DB is ignored. VOSTEL_SCENARIO applies even when empty, which turns off
  // a scenario the file set.
  if (auto db = env("VOSTEL_SERVER_DB"); db && !db->empty()) s.database = *db;
  if (auto scenario = env("VOSTEL_SCENARIO"); scenario) s.scenario_file = *scenario;
  return s;
}

// Uses the same process environment to find the file and to apply the overrides.
Settings LoadSettings() {
  Environment env = ProcessEnvironment();
  return LoadSettings(DefaultSettingsFile(env), env);
}

}  // namespace server
