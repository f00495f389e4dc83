/*
 * Holds the console's settings as one entry per declared key, each with an expanded default, an
 * optional value and where that value came from. The constructors build the entries from the key
 * tables; LoadText and LoadFile then overwrite values from INI text, and Set and Unset change them
 * directly. Every lookup goes through Find, a linear search that ignores letter case, so
 * undeclared keys are rejected or fall back. MapPath turns a platform path with a drive letter
 * into a path under the [Drives] folder for that letter.
 */
#include "console/files/settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "base/ascii.h"
#include "base/ini.h"
#include "base/name_case.h"
#include "console/files/str_to_int.h"

namespace console {

namespace {

// Scans left to right, replacing a placeholder at the current position and copying any other
// character as it is; replaced text is not scanned again. Example: "{config}/client.pem" with
// configDir /home/u/.config/vostel gives /home/u/.config/vostel/client.pem, while an unknown "{x}"
// is kept.
std::string ExpandPlaceholders(std::string_view text, const UserEnvironment& env) {
  const std::pair<std::string_view, std::string> names[] = {
      {"{data}", env.dataDir},
      {"{config}", env.configDir},
      {"{codepage}", std::to_string(env.ansiCodePage)},
  };
  std::string out;
  while (!text.empty()) {
    bool replaced = false;
    for (const auto& [name, value] : names) {
      if (text.starts_with(name)) {
        out += value;
        text.remove_prefix(name.size());
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      out += text.front();
      text.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace

Settings::Settings(const std::vector<SettingKey>& keys, const UserEnvironment& env) {
  entries_.reserve(keys.size());
  for (const SettingKey& k : keys) {
    // No value and no origin: IsSet is false and Get returns the expanded default until something
    // sets it.
    entries_.push_back(Entry{std::string(k.section), std::string(k.key), ExpandPlaceholders(k.defaultValue, env),
                             std::string(k.description), std::nullopt, {}});
  }
}

Settings::Settings(const UserEnvironment& env) : Settings(AllSettingKeys(), env) {}

const Settings::Entry* Settings::Find(std::string_view section, std::string_view key) const {
  for (const Entry& e : entries_)
    if (base::EqualsIgnoreCase(e.section, section) && base::EqualsIgnoreCase(e.key, key)) return &e;
  return nullptr;
}

Settings::Entry* Settings::Find(std::string_view section, std::string_view key) {
  // The const overload does the search; dropping const from its result is valid because this
  // overload runs only on a non-const object.
  return const_cast<Entry*>(std::as_const(*this).Find(section, key));
}

void Settings::LoadText(std::string_view text, std::string_view origin, const Warn& warn) {
  auto report = [&](int line, const std::string& what) {
    if (warn) warn(std::string(origin) + ":" + std::to_string(line) + ": " + what);
  };
  std::string section;
  bool sectionKnown = false;
  base::IniReader reader(text);
  while (auto line = reader.Next()) {
    const int lineNumber = static_cast<int>(line->number);
    if (line->kind == base::IniLine::Kind::Malformed) {
      report(lineNumber, "line ignored, not a [Section], Key=Value or comment: " + std::string(line->text));
      continue;
    }
    if (line->kind == base::IniLine::Kind::Section) {
      // The section is checked once here. Lines under an unknown section are then skipped quietly,
      // and so are key lines before any section header, since sectionKnown starts false.
      section = std::string(line->name);
      sectionKnown = false;
      for (const Entry& e : entries_) sectionKnown = sectionKnown || base::EqualsIgnoreCase(e.section, section);
      if (!sectionKnown) report(lineNumber, "unknown section [" + section + "] ignored");
      continue;
    }
    if (!sectionKnown) continue;  // reported once, at its header
    std::string_view key = line->name;
    Entry* entry = Find(section, key);
    if (!entry) {
      report(lineNumber, "unknown setting " + std::string(key) + " in [" + section + "] ignored");
      continue;
    }
    // A key repeated in the text keeps its last value.
    entry->value = std::string(line->value);
    entry->origin = std::string(origin) + ":" + std::to_string(lineNumber);
  }
}

void Settings::LoadFile(const std::string& path, const Warn& warn) {
  std::ifstream in(path, std::ios::binary);
  struct stat st;
  // Opening a directory can succeed as a stream, so a directory becomes a read failure with errno
  // EISDIR and gets the same message as a missing file.
  if (in && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) errno = EISDIR, in.setstate(std::ios::failbit);
  if (!in) throw SettingsError("Cannot read the settings file " + path + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw SettingsError("Cannot read the settings file " + path + ": " + std::strerror(errno));
  LoadText(text.str(), path, warn);
}

void Settings::Set(std::string_view section, std::string_view key, std::string value) {
  Entry* entry = Find(section, key);
  if (!entry) throw std::invalid_argument("unknown setting [" + std::string(section) + "] " + std::string(key));
  entry->value = std::move(value);
  // Cleared so that Origin reports no file line for a value set in code.
  entry->origin.clear();
}

std::string Settings::Get(std::string_view section, std::string_view key) const {
  const Entry* entry = Find(section, key);
  if (!entry) throw std::invalid_argument("unknown setting [" + std::string(section) + "] " + std::string(key));
  return entry->value ? *entry->value : entry->defaultValue;
}

std::string Settings::Get(std::string_view section, std::string_view key, std::string_view fallback) const {
  const Entry* entry = Find(section, key);
  if (!entry) return std::string(fallback);
  return entry->value ? *entry->value : entry->defaultValue;
}

int Settings::GetInt(std::string_view section, std::string_view key) const {
  std::string text = Get(section, key);
  // TryStrToInt decides the accepted form; any text it rejects, such as "utf8", throws.
  if (auto value = TryStrToInt(text)) return *value;
  throw SettingsError("[" + std::string(section) + "] " + std::string(key) + ": '" + text +
                      "' is not a valid integer value");
}

bool Settings::IsSet(std::string_view section, std::string_view key) const {
  const Entry* entry = Find(section, key);
  return entry && entry->value.has_value();
}

std::string Settings::Origin(std::string_view section, std::string_view key) const {
  const Entry* entry = Find(section, key);
  return entry ? entry->origin : std::string();
}

void Settings::Unset(std::string_view section, std::string_view key) {
  Entry* entry = Find(section, key);
  if (!entry) throw std::invalid_argument("unknown setting [" + std::string(section) + "] " + std::string(key));
  entry->value.reset();
  entry->origin.clear();
}

std::string Settings::MapPath(std::string_view platformPath) const {
#ifdef _WIN32
  // The platform's drives are real: a path means what it says.
  return std::string(platformPath);
#else
  // A drive is a letter then ':' at the start, as in "C:\x" or "c:x"; "/tmp/x" and "relative\x"
  // come back unchanged.
  const bool hasDrive = platformPath.size() >= 2 && platformPath[1] == ':' &&
                        std::isalpha(static_cast<unsigned char>(platformPath[0]));
  if (!hasDrive) return std::string(platformPath);
  // Upper-casing the letter names the key, so "c:" and "C:" both read [Drives] C; trailing slashes
  // are then stripped, except from "/" itself, so "/srv/c/" becomes "/srv/c".
  std::string folder = Get("Drives", std::string(1, static_cast<char>(std::toupper(platformPath[0]))));
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();

  // The names below the drive's root, with "." and ".." taken away as the
  // platform does: ".." leaves the last name, and at the root it stays there.
  std::vector<std::string_view> names;
  std::string_view rest = platformPath.substr(2);
  while (!rest.empty()) {
    size_t sep = rest.find_first_of("\\/");
    std::string_view part = rest.substr(0, sep);
    rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
    // Empty parts from doubled or leading separators add nothing, and neither do "." parts. A ".."
    // with no names left is dropped, which keeps the result inside the drive's folder:
    // "C:\a\b\..\..\..\x" leaves only x.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.push_back(part);
  }

  std::string mapped = folder;
  for (std::string_view name : names) {
    // Each name is looked up in the path built so far, and a name with no match is kept as
    // written. The root check avoids a double slash: "/" plus "tmp" gives "/tmp".
    const std::string entry = base::FindNameInFolder(mapped, name).value_or(std::string(name));
    mapped += (mapped == "/" ? "" : "/") + entry;
  }
  return mapped;
#endif
}

}  // namespace console
