/*
 * Reads, writes and edits a text class registry that maps class identifiers to an in-process
 * library path and to a local server socket path with an optional command. ClassRegistry parses
 * and formats the file as one [{GUID}] section per class with keys from kKeys, holding at most one
 * entry per class. Lookups use only the VOSTEL_COM_REGISTRY file when it is set, otherwise the
 * user's file and then the system file, and return the first match. Registration changes go
 * through ChangeRegistry, which locks a sibling .lock file, loads, applies the change and saves by
 * writing a temporary file and renaming it over the registry.
 */
#include "registry/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "base/file.h"
#include "base/ini.h"
#include "com/errorinfo.h"
#include "com/guid.h"
#include "com/hresult.h"

namespace com {
namespace {

constexpr std::string_view kSystemRegistry = "/etc/vostel/com-registry";

// The keys of an entry: the name in the file and the member that holds it.
struct KeyRow {
  std::string_view key;
  // A pointer to member, so Parse and Format reach every key through this one table.
  std::string ClassRegistration::*member;
  bool path;  // must be an absolute path
};
// This order is the order Format writes the keys within each section.
constexpr KeyRow kKeys[] = {
    {"Name", &ClassRegistration::name, false},
    {"InprocServer", &ClassRegistration::inproc_server, true},
    {"LocalServer", &ClassRegistration::local_server, true},
    {"LocalServerCommand", &ClassRegistration::local_server_command, false},
};

// `s` in double quotes.
std::string Quoted(std::string_view s) {
  std::string quoted;
  quoted.reserve(s.size() + 2);
  quoted += '"';
  quoted += s;
  quoted += '"';
  return quoted;
}

// Only bytes below 0x20 count; DEL and bytes of multibyte text pass.
bool HasControlCharacter(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// XDG_CONFIG_HOME counts only when absolute, otherwise HOME/.config is used, e.g. HOME=/home/u
// gives /home/u/.config/vostel/com-registry; with neither usable the empty result means there is
// no user file.
std::string UserRegistryFile() {
  std::string base = Env("XDG_CONFIG_HOME");
  if (base.empty() || base.front() != '/') {
    std::string home = Env("HOME");
    if (home.empty()) return {};
    base = home + "/.config";
  }
  return base + "/vostel/com-registry";
}

std::string ErrnoText(int err) { return std::strerror(err); }

// An exclusive lock on "<registry>.lock", held while a registration reads,
// changes and writes the file.
class FileLock {
 public:
  // Opened with O_CREAT so locking works before any registry exists; when flock fails the
  // descriptor is reset so locked() reports false.
  explicit FileLock(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_.Valid() && ::flock(fd_.Get(), LOCK_EX) != 0) fd_.Reset();
  }
  bool locked() const { return fd_.Valid(); }

 private:
  base::UniqueFd fd_;  // closing releases the lock
};

bool MakeParentDirectory(const std::string& path, std::string* error) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) return true;
  std::error_code ec;
  // When the parent already exists nothing is made; otherwise each level is walked from the top
  // and the missing ones are created.
  if (std::filesystem::is_directory(parent, ec)) return true;
  // Each missing level gets mode 0700: the registry says which code runs.
  std::filesystem::path partial;
  for (const auto& part : parent) {
    partial /= part;
    if (std::filesystem::is_directory(partial, ec)) continue;
    // EEXIST is tolerated because another process may create the level between the check and
    // mkdir.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = "Cannot create the directory " + partial.string() + ": " + ErrnoText(errno);
      return false;
    }
  }
  return true;
}

// Reads, changes with `change` and writes back the registry file that
// registration uses.  Reports failures as error information.
HRESULT ChangeRegistry(const std::function<void(ClassRegistry&)>& change) {
  // The directory is made before locking because the lock file sits beside the registry file.
  std::string path = RegistryFileToWrite();
  if (path.empty()) return ReportError(REGDB_E_WRITEREGDB, "No registry file: neither HOME nor XDG_CONFIG_HOME is set");
  std::string error;
  if (!MakeParentDirectory(path, &error)) return ReportError(REGDB_E_WRITEREGDB, error);
  // The lock spans load, change and save, so two registrations cannot both read the old file and
  // lose one change.
  FileLock lock(path + ".lock");
  if (!lock.locked())
    return ReportError(REGDB_E_WRITEREGDB, "Cannot lock the registry file " + path + ": " + ErrnoText(errno));
  ClassRegistry registry;
  // A missing file loads as empty, so the first registration creates it.
  HRESULT hr = LoadRegistryFile(path, &registry, &error);
  if (FAILED(hr)) return ReportError(hr, error);
  change(registry);
  hr = SaveRegistryFile(path, registry, &error);
  if (FAILED(hr)) return ReportError(hr, error);
  return S_OK;
}

// Relative paths are resolved against the current directory and normalized, e.g. lib/../x.so from
// /opt gives /opt/x.so; if resolving fails the path is kept as given.
std::string AbsolutePath(std::string_view path) {
  if (path.empty()) return {};
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) return std::string(path);
  return abs.lexically_normal().string();
}

// Starts from a copy of the existing entry so other keys survive, sets one key and optionally a
// second, and changes the name only when one is given.
HRESULT SetKey(REFCLSID clsid, std::string ClassRegistration::*member, std::string value, std::string_view name,
               std::string ClassRegistration::*second = nullptr, std::string second_value = {}) {
  return ChangeRegistry([&](ClassRegistry& registry) {
    ClassRegistration entry;
    if (const ClassRegistration* old = registry.Find(clsid)) entry = *old;
    entry.clsid = clsid;
    entry.*member = value;
    if (second) entry.*second = second_value;
    if (!name.empty()) entry.name = std::string(name);
    registry.Put(std::move(entry));
  });
}

// An entry left with neither server is removed, since Parse rejects a section naming no server;
// for an unknown class nothing changes, but the file is still rewritten and S_OK returned.
HRESULT ClearKeys(REFCLSID clsid, std::initializer_list<std::string ClassRegistration::*> members) {
  return ChangeRegistry([&](ClassRegistry& registry) {
    const ClassRegistration* old = registry.Find(clsid);
    if (!old) return;
    ClassRegistration entry = *old;
    for (auto member : members) (entry.*member).clear();
    if (entry.inproc_server.empty() && entry.local_server.empty())
      registry.Remove(clsid);
    else
      registry.Put(std::move(entry));
  });
}

}  // namespace

// Builds into a local registry and assigns *out only on success, so a failed parse leaves *out as
// it was; errors read "file, line N: what".
bool ClassRegistry::Parse(std::string_view text, std::string_view file_name, ClassRegistry* out, std::string* error) {
  ClassRegistry parsed;
  ClassRegistration* current = nullptr;
  std::vector<std::string_view> seen_keys;
  size_t line_number = 0;
  auto fail = [&](const std::string& what) {
    *error = std::string(file_name) + ", line " + std::to_string(line_number) + ": " + what;
    return false;
  };
  size_t section_line = 0;
  // A section must name at least one server; the fault is reported at its header.
  auto finish_section = [&]() -> bool {
    if (current && current->inproc_server.empty() && current->local_server.empty()) {
      line_number = section_line;
      return fail("the class " + GuidToString(current->clsid) + " names neither InprocServer nor LocalServer");
    }
    return true;
  };

  base::IniReader reader(text);
  while (auto line = reader.Next()) {
    line_number = line->number;
    // A line starting with '[' must parse as a section; otherwise its header is unterminated.
    if (line->text.front() == '[') {
      if (line->kind != base::IniLine::Kind::Section) return fail("a section header must end with ']'");
      if (!finish_section()) return false;
      section_line = line_number;
      GUID clsid;
      std::string_view id = line->name;
      // 38 characters is a braced GUID: 32 hex digits, four hyphens and two braces.
      if (id.size() != 38 || id.front() != '{' || !ParseGuid(id, &clsid))
        return fail("expected a class identifier in braces, found " + Quoted(id));
      // A repeated class section is an error rather than the later one replacing the earlier.
      if (parsed.Find(clsid)) return fail("the class " + GuidToString(clsid) + " is listed twice");
      parsed.entries_.push_back(ClassRegistration{});
      // current points into entries_; push_back may move earlier entries, but current is reset to
      // back() right after each push.
      current = &parsed.entries_.back();
      current->clsid = clsid;
      seen_keys.clear();
      continue;
    }

    if (line->kind != base::IniLine::Kind::Entry)
      return fail("expected \"Key = value\" or a [{class identifier}] header");
    std::string_view key = line->name;
    std::string_view value = line->value;
    if (!current) return fail(Quoted(key) + " comes before any [{class identifier}] header");
    const KeyRow* row = nullptr;
    // Keys match exactly, case included.
    for (const KeyRow& r : kKeys)
      if (r.key == key) row = &r;
    if (!row) return fail("unknown key " + Quoted(key));
    // seen_keys holds views of the kKeys literals, which stay valid; it is cleared at each header,
    // so duplicates are checked per class.
    if (std::find(seen_keys.begin(), seen_keys.end(), row->key) != seen_keys.end())
      return fail(Quoted(key) + " is given twice for this class");
    seen_keys.push_back(row->key);
    if (HasControlCharacter(value)) return fail("the value of " + Quoted(key) + " has a control character");
    // Only InprocServer and LocalServer must be absolute; other keys may be empty, which reads the
    // same as absent.
    if (row->path && (value.empty() || value.front() != '/'))
      return fail(Quoted(key) + " must be an absolute path");
    (*current).*(row->member) = std::string(value);
  }
  if (!finish_section()) return false;
  *out = std::move(parsed);
  return true;
}

// Empty values are omitted, which Parse reads back as the same empty fields.
std::string ClassRegistry::Format() const {
  std::string text = "# VostelCl class registry: one [{class identifier}] section per class.\n";
  for (const ClassRegistration& entry : entries_) {
    text += "\n[" + GuidToString(entry.clsid) + "]\n";
    for (const KeyRow& row : kKeys) {
      const std::string& value = entry.*(row.member);
      if (!value.empty()) text += std::string(row.key) + " = " + value + "\n";
    }
  }
  return text;
}

const ClassRegistration* ClassRegistry::Find(REFCLSID clsid) const {
  for (const ClassRegistration& entry : entries_)
    if (IsEqualCLSID(entry.clsid, clsid)) return &entry;
  return nullptr;
}

// Replaces in place so the class keeps its position in the file; a new class is appended at the
// end.
void ClassRegistry::Put(ClassRegistration entry) {
  for (ClassRegistration& old : entries_) {
    if (IsEqualCLSID(old.clsid, entry.clsid)) {
      old = std::move(entry);
      return;
    }
  }
  entries_.push_back(std::move(entry));
}

bool ClassRegistry::Remove(REFCLSID clsid) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const ClassRegistration& e) { return IsEqualCLSID(e.clsid, clsid); });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

// The override replaces both files; without it the user's file is searched before the system one.
std::vector<std::string> RegistryFilesToRead() {
  std::string override_file = Env("VOSTEL_COM_REGISTRY");
  if (!override_file.empty()) return {override_file};
  std::vector<std::string> files;
  std::string user = UserRegistryFile();
  if (!user.empty()) files.push_back(user);
  files.emplace_back(kSystemRegistry);
  return files;
}

std::string RegistryFileToWrite() {
  std::string override_file = Env("VOSTEL_COM_REGISTRY");
  if (!override_file.empty()) return override_file;
  return UserRegistryFile();
}

// A missing file, or a non-directory in its path, counts as an empty registry rather than an
// error.
HRESULT LoadRegistryFile(const std::string& path, ClassRegistry* out, std::string* error) {
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) {
    if (errno == ENOENT || errno == ENOTDIR) {
      *out = ClassRegistry();
      return S_OK;
    }
    *error = "Cannot read the registry file " + path + ": " + ErrnoText(errno);
    return REGDB_E_READREGDB;
  }
  std::string text;
  if (const int err = base::ReadAll(fd.Get(), &text)) {
    *error = "Cannot read the registry file " + path + ": " + ErrnoText(err);
    return REGDB_E_READREGDB;
  }
  if (!ClassRegistry::Parse(text, path, out, error)) return REGDB_E_READREGDB;
  return S_OK;
}

HRESULT SaveRegistryFile(const std::string& path, const ClassRegistry& registry, std::string* error) {
  if (!MakeParentDirectory(path, error)) return REGDB_E_WRITEREGDB;
  // The pid suffix gives each process its own temporary file, and rename then swaps the registry
  // in one step, so readers see the whole old or the whole new file.
  std::string temp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "Cannot write the registry file " + temp + ": " + ErrnoText(errno);
    return REGDB_E_WRITEREGDB;
  }
  int err = base::WriteAll(fd, registry.Format());
  // fsync comes before rename so the new contents are on disk before they replace the old file.
  bool ok = err == 0 && ::fsync(fd) == 0;
  if (err == 0) err = errno;
  ::close(fd);
  // On either failure the temporary file is unlinked so none is left beside the registry.
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    if (ok) err = errno;
    ::unlink(temp.c_str());
    *error = "Cannot write the registry file " + path + ": " + ErrnoText(err);
    return REGDB_E_WRITEREGDB;
  }
  return S_OK;
}

// An explicit registry_file is the only file searched. A file that fails to load stops the search
// with its error even if a later file lists the class, and a class found in no file gives
// REGDB_E_CLASSNOTREG.
HRESULT LookupClass(REFCLSID clsid, ClassRegistration* out, const std::string& registry_file) {
  std::vector<std::string> files = registry_file.empty() ? RegistryFilesToRead() : std::vector{registry_file};
  for (const std::string& file : files) {
    ClassRegistry registry;
    std::string error;
    HRESULT hr = LoadRegistryFile(file, &registry, &error);
    if (FAILED(hr)) return ReportError(hr, error);
    if (const ClassRegistration* entry = registry.Find(clsid)) {
      *out = *entry;
      return S_OK;
    }
  }
  return REGDB_E_CLASSNOTREG;
}

// Control characters are refused here so each value is written as one line that Parse accepts.
HRESULT RegisterClassInprocServer(REFCLSID clsid, std::string_view library_path, std::string_view name) {
  if (library_path.empty()) return ReportError(E_INVALIDARG, "No library path to register");
  if (HasControlCharacter(library_path) || HasControlCharacter(name))
    return ReportError(E_INVALIDARG, "The library path or name has a control character");
  return SetKey(clsid, &ClassRegistration::inproc_server, AbsolutePath(library_path), name);
}

HRESULT RegisterClassLocalServer(REFCLSID clsid, std::string_view socket_path, std::string_view command,
                                 std::string_view name) {
  if (socket_path.empty()) return ReportError(E_INVALIDARG, "No socket path to register");
  if (HasControlCharacter(socket_path) || HasControlCharacter(command) || HasControlCharacter(name))
    return ReportError(E_INVALIDARG, "The socket path, command or name has a control character");
  // The command is always written alongside the socket path, so registering with an empty command
  // clears an old one.
  return SetKey(clsid, &ClassRegistration::local_server, AbsolutePath(socket_path), name,
                &ClassRegistration::local_server_command, std::string(command));
}

HRESULT UnregisterClassInprocServer(REFCLSID clsid) { return ClearKeys(clsid, {&ClassRegistration::inproc_server}); }

// The command is cleared with the socket path, so no command remains without its server.
HRESULT UnregisterClassLocalServer(REFCLSID clsid) {
  return ClearKeys(clsid, {&ClassRegistration::local_server, &ClassRegistration::local_server_command});
}

// Removes the whole section; an unknown class still rewrites the file and returns S_OK.
HRESULT UnregisterClass(REFCLSID clsid) {
  return ChangeRegistry([&](ClassRegistry& registry) { registry.Remove(clsid); });
}

}  // namespace com
