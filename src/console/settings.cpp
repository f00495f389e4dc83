/*
 * Keeps a table of known settings, one entry per given key, each holding a default (with {data},
 * {config} and {codepage} filled in from the user environment), an optional value and the place
 * that value came from. LoadFile reads a file and passes its text to LoadText, which parses
 * [Section] and Key=Value lines, overwrites the values of known keys and sends every problem line
 * to the warn callback. Get, Set, Unset, IsSet and Origin find entries by section and key,
 * ignoring ASCII case. Get returns the value when one is set and the default otherwise. MapPath
 * uses the [Drives] section to turn a drive-letter path into a folder path.
 */
#include "console/settings.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "console/str_to_int.h"
#include "files/name_case.h"

namespace console {

namespace {

// Matches byte by byte through tolower, so "Drives" equals "DRIVES"; names of different lengths
// never match.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Also drops a trailing '\r', so files with CRLF line endings leave no carriage return in keys or
// values.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Scans left to right, replacing a placeholder wherever one starts and otherwise copying one
// character. Inserted text is not scanned again, and unknown braces such as "{foo}" are copied as
// written. With dataDir "/home/u", "{data}/x" becomes "/home/u/x".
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

// Entries keep the order of `keys`. Each starts with no value and no origin, and its default is
// expanded once, here.
Settings::Settings(const std::vector<SettingKey>& keys, const UserEnvironment& env) {
  entries_.reserve(keys.size());
  for (const SettingKey& k : keys) {
    entries_.push_back(Entry{std::string(k.section), std::string(k.key), ExpandPlaceholders(k.defaultValue, env),
                             std::string(k.description), std::nullopt, {}});
  }
}

Settings::Settings(const UserEnvironment& env) : Settings(AllSettingKeys(), env) {}

// A linear search that returns the first match, so of two entries with the same section and key
// only the earlier one is ever used.
const Settings::Entry* Settings::Find(std::string_view section, std::string_view key) const {
  for (const Entry& e : entries_)
    if (SameName(e.section, section) && SameName(e.key, key)) return &e;
  return nullptr;
}

// Shares the const lookup; the cast only removes the const that as_const added.
Settings::Entry* Settings::Find(std::string_view section, std::string_view key) {
  return const_cast<Entry*>(std::as_const(*this).Find(section, key));
}

void Settings::LoadText(std::string_view text, std::string_view origin, const Warn& warn) {
  auto report = [&](int line, const std::string& what) {
    if (warn) warn(std::string(origin) + ":" + std::to_string(line) + ": " + what);
  };
  std::string section;
  bool sectionKnown = false;
  // Counts every line, blank and comment lines included, so reported numbers match the text.
  int lineNumber = 0;
  // A leading UTF-8 byte order mark is dropped so that it does not become part of the first line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    // A last line without '\n' is still read, and a final '\n' produces no extra empty line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    // Only a whole line is a comment; a ';' after a value stays part of the value.
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']') {
        report(lineNumber, "line ignored, not a [Section], Key=Value or comment: " + std::string(line));
        continue;
      }
      section = std::string(Trim(line.substr(1, line.size() - 2)));
      // Key lines that come before any header are dropped silently, because sectionKnown starts
      // out false.
      sectionKnown = false;
      for (const Entry& e : entries_) sectionKnown = sectionKnown || SameName(e.section, section);
      if (!sectionKnown) report(lineNumber, "unknown section [" + section + "] ignored");
      continue;
    }
    // Splits at the first '=', so "A=b=c" sets A to "b=c".
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      report(lineNumber, "line ignored, not a [Section], Key=Value or comment: " + std::string(line));
      continue;
    }
    if (!sectionKnown) continue;  // reported once, at its header
    std::string_view key = Trim(line.substr(0, eq));
    Entry* entry = Find(section, key);
    if (!entry) {
      report(lineNumber, "unknown setting " + std::string(key) + " in [" + section + "] ignored");
      continue;
    }
    // A later line for the same key overrides an earlier one; origin becomes "path:line".
    entry->value = std::string(Trim(line.substr(eq + 1)));
    entry->origin = std::string(origin) + ":" + std::to_string(lineNumber);
  }
}

void Settings::LoadFile(const std::string& path, const Warn& warn) {
  std::ifstream in(path, std::ios::binary);
  struct stat st;
  // Opening a directory may not fail on its own, so it is turned into a failure with errno EISDIR.
  if (in && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) errno = EISDIR, in.setstate(std::ios::failbit);
  if (!in) throw SettingsError("Cannot read the settings file " + path + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw SettingsError("Cannot read the settings file " + path + ": " + std::strerror(errno));
  // Every throw above happens before LoadText, so a file that cannot be read changes no entry.
  LoadText(text.str(), path, warn);
}

void Settings::Set(std::string_view section, std::string_view key, std::string value) {
  Entry* entry = Find(section, key);
  if (!entry) throw std::invalid_argument("unknown setting [" + std::string(section) + "] " + std::string(key));
  entry->value = std::move(value);
  // An empty origin marks a value set in code rather than read from a file.
  entry->origin.clear();
}

std::string Settings::Get(std::string_view section, std::string_view key) const {
  const Entry* entry = Find(section, key);
  if (!entry) throw std::invalid_argument("unknown setting [" + std::string(section) + "] " + std::string(key));
  return entry->value ? *entry->value : entry->defaultValue;
}

std::string Settings::Get(std::string_view section, std::string_view key, std::string_view fallback) const {
  const Entry* entry = Find(section, key);
  // The fallback applies only to an unknown key; a known key without a value still yields its
  // default.
  if (!entry) return std::string(fallback);
  return entry->value ? *entry->value : entry->defaultValue;
}

int Settings::GetInt(std::string_view section, std::string_view key) const {
  std::string text = Get(section, key);
  // A value that TryStrToInt rejects, including the default, raises SettingsError rather than
  // returning a number.
  if (auto value = TryStrToInt(text)) return *value;
  throw SettingsError("[" + std::string(section) + "] " + std::string(key) + ": '" + text +
                      "' is not a valid integer value");
}

bool Settings::IsSet(std::string_view section, std::string_view key) const {
  const Entry* entry = Find(section, key);
  // Is false both for unknown keys and for keys that only have a default.
  return entry && entry->value.has_value();
}

std::string Settings::Origin(std::string_view section, std::string_view key) const {
  const Entry* entry = Find(section, key);
  return entry ? entry->origin : std::string();
}

void Settings::Unset(std::string_view section, std::string_view key) {
  Entry* entry = Find(section, key);
  if (!entry) throw std::invalid_argument("unknown setting [" + std::string(section) + "] " + std::string(key));
  // Unsetting reverts Get to the default.
  entry->value.reset();
  entry->origin.clear();
}

// With [Drives] C = "/mnt/c/", "c:\Work\..\Docs\a.txt" maps to "/mnt/c/Docs/a.txt". Paths without
// a drive letter are returned unchanged.
std::string Settings::MapPath(std::string_view platformPath) const {
  const bool hasDrive = platformPath.size() >= 2 && platformPath[1] == ':' &&
                        std::isalpha(static_cast<unsigned char>(platformPath[0]));
  if (!hasDrive) return std::string(platformPath);
  // The letter is upper-cased to form the key. Get throws std::invalid_argument when [Drives] has
  // no entry for it.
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
    // A drive-relative path such as "C:foo" is resolved from the drive's root.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.push_back(part);
  }

  std::string mapped = folder;
  for (std::string_view name : names) {
    // Takes each name's spelling from FindNameInFolder when it returns one, and otherwise uses the
    // name as written.
    const std::string entry = files::FindNameInFolder(mapped, name).value_or(std::string(name));
    // Adds no separator after the root "/", so the result never starts with "//".
    mapped += (mapped == "/" ? "" : "/") + entry;
  }
  return mapped;
}

}  // namespace console
