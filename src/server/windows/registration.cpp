/*
 * Registers and unregisters the server's class in HKEY_CLASSES_ROOT. RegisterServer first asks
 * Conflict whether another program holds the class or a ProgID, unless forced. It then loads the
 * type library and writes each entry through a RegistryJournal, which records every key it created
 * and every value it overwrote. Any early return destroys the journal and rolls the registry back;
 * only Commit, after RegisterTypeLib succeeds, keeps the changes. UnregisterServer removes this
 * kind's server key only when RegisteredFile and IsThisServersFile say it names this server, and
 * removes the shared ProgID, type-library and interface entries only once neither kind remains.
 */
#include "server/windows/registration.h"

#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <cwctype>
#include <optional>
#include <vector>

#include "com/errorinfo.h"
#include "com/unknown.h"
#include "com/utf.h"
#include "vostel/VostelServer_TLB.h"
#include "vostel/type_library.h"

namespace server {

namespace {

// Source name passed with every error reported from this file.
constexpr std::string_view kSource = "VostelServer";
// The platform's type-library marshaller, which carries calls on dual and
// automation interfaces between processes.
constexpr std::wstring_view kTypeLibraryMarshaller = L"{00020424-0000-0000-C000-000000000046}";

using com::Narrow;
using com::Wide;

// Turns a bare uuid text into the braced wide form that registry keys and values use.
std::wstring Braced(std::string_view uuid) { return L"{" + Wide(uuid) + L"}"; }

// Key paths relative to HKEY_CLASSES_ROOT, built once during static initialisation from the
// generated uuids.
const std::wstring kClassKey = L"CLSID\\" + Braced(vostel::kClassUuid);
const std::wstring kInterfaceKey = L"Interface\\" + Braced(vostel::kInterfaceUuid);
const std::wstring kTypeLibraryKey = L"TypeLib\\" + Braced(vostel::kTypeLibraryUuid);
// Major.minor text; for example, major 1 and minor 0 give "1.0".
const std::wstring kVersion =
    std::to_wstring(vostel::kTypeLibraryMajor) + L"." + std::to_wstring(vostel::kTypeLibraryMinor);

std::wstring_view ServerSubkey(ServerKind kind) {
  // With only two kinds, anything that is not InProcess maps to the local server subkey.
  return kind == ServerKind::InProcess ? L"InprocServer32" : L"LocalServer32";
}

// Ordinal comparison that ignores letter case (the last argument TRUE), used for GUID text and
// file paths alike. Lengths are passed explicitly, so the views need not end in a null.
bool SameText(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// The text value `name` ("" for the default) of HKCR\path, or nullopt.
std::optional<std::wstring> ReadText(const std::wstring& path, const std::wstring& name) {
  DWORD bytes = 0;
  // RRF_NOEXPAND returns REG_EXPAND_SZ values as stored instead of expanding their environment
  // variables.
  const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  const wchar_t* value = name.empty() ? nullptr : name.c_str();
  // The first call passes no buffer and only learns the size in bytes.
  if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), value, flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  // One extra wchar_t beyond the reported size, so a value stored without its terminator still
  // fits with a null after it.
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), value, flags, nullptr, text.data(), &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  // Cuts at the first null, because the byte count can include the terminator or trailing padding.
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

bool KeyExists(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Every change to the registry made through it, undone when it is destroyed
// without Commit: keys it created are deleted with everything below them,
// values it replaced in keys that were there get their old contents back.
class RegistryJournal {
 public:
  RegistryJournal() = default;
  RegistryJournal(const RegistryJournal&) = delete;
  RegistryJournal& operator=(const RegistryJournal&) = delete;
  // Values are put back newest first, so a value saved twice ends at the contents saved before its
  // first write. Created keys are then deleted newest first, which means deeper keys go before
  // their parents.
  ~RegistryJournal() {
    if (committed_) return;
    for (auto it = replaced_.rbegin(); it != replaced_.rend(); ++it) Restore(*it);
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) RegDeleteTreeW(HKEY_CLASSES_ROOT, it->c_str());
  }

  // Creates HKCR\path and its missing parents. Returns a Win32 error code.
  LSTATUS Key(const std::wstring& path) {
    // Creates the path one component at a time. For CLSID\{x}\ProgID it creates CLSID, then
    // CLSID\{x}, then the full path. Each newly made level is therefore recorded on its own, and a
    // parent that already existed is never deleted on rollback.
    size_t from = 0;
    for (;;) {
      size_t slash = path.find(L'\\', from);
      std::wstring part = path.substr(0, slash);
      HKEY key = nullptr;
      DWORD disposition = 0;
      LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, part.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_WRITE, nullptr, &key, &disposition);
      if (status != ERROR_SUCCESS) return status;
      RegCloseKey(key);
      // Only keys that did not exist are recorded; keys that were opened as existing stay on
      // rollback.
      if (disposition == REG_CREATED_NEW_KEY) created_.push_back(part);
      if (slash == std::wstring::npos) return ERROR_SUCCESS;
      from = slash + 1;
    }
  }

  // Sets the text value `name` ("" for the default) of HKCR\path.
  LSTATUS Text(const std::wstring& path, const std::wstring& name, const std::wstring& value) {
    if (LSTATUS status = Key(path); status != ERROR_SUCCESS) return status;
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | KEY_WRITE, &key);
    if (status != ERROR_SUCCESS) return status;
    // A value inside a key this journal created needs no snapshot, because deleting that key
    // removes it. Anywhere else, the old value (or the fact that it was absent) is saved before it
    // is overwritten.
    if (!InCreatedKey(path)) replaced_.push_back(Save(key, path, name));
    // The size counts the terminating null, as REG_SZ data requires.
    status = RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status;
  }

  void Commit() { committed_ = true; }

 private:
  // Snapshot of one value before it was overwritten. When existed is false, rollback deletes the
  // value instead of rewriting it.
  struct Saved {
    std::wstring path, name;
    bool existed = false;
    DWORD type = 0;
    std::vector<BYTE> data;
  };

  // Matches whole path components: a created CLSID\{x} covers CLSID\{x}\ProgID but not CLSID\{x}Y,
  // because the character after the prefix must be a backslash or the end of the path.
  bool InCreatedKey(const std::wstring& path) const {
    for (const std::wstring& created : created_)
      if (SameText(path.substr(0, created.size()), created) &&
          (path.size() == created.size() || path[created.size()] == L'\\'))
        return true;
    return false;
  }

  static Saved Save(HKEY key, const std::wstring& path, const std::wstring& name) {
    Saved saved;
    saved.path = path;
    saved.name = name;
    const wchar_t* value = name.empty() ? nullptr : name.c_str();
    DWORD bytes = 0;
    // A missing or unreadable value leaves existed false, so rollback deletes whatever was written
    // there.
    if (RegQueryValueExW(key, value, nullptr, &saved.type, nullptr, &bytes) != ERROR_SUCCESS) return saved;
    saved.data.resize(bytes);
    if (RegQueryValueExW(key, value, nullptr, &saved.type, saved.data.data(), &bytes) != ERROR_SUCCESS) return saved;
    // The second query can report fewer bytes than the first.
    saved.data.resize(bytes);
    saved.existed = true;
    return saved;
  }

  static void Restore(const Saved& saved) {
    HKEY key = nullptr;
    // If the key can no longer be opened, that value is skipped; rollback reports no errors.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, saved.path.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
    const wchar_t* value = saved.name.empty() ? nullptr : saved.name.c_str();
    if (saved.existed)
      RegSetValueExW(key, value, 0, saved.type, saved.data.data(), static_cast<DWORD>(saved.data.size()));
    else
      RegDeleteValueW(key, value);
    RegCloseKey(key);
  }

  // Keys created by Key, in creation order, so parents come before their children.
  std::vector<std::wstring> created_;
  // Values overwritten in keys that were already there, in write order.
  std::vector<Saved> replaced_;
  bool committed_ = false;
};

// Resolves relative parts and dot segments (C:\build\lib\..\bin\x becomes C:\build\bin\x) and
// turns forward slashes into backslashes, so that SameText can compare paths. If the platform
// cannot resolve the path, the text is returned unchanged.
std::wstring FullPath(std::wstring_view path) {
  std::wstring in(path);
  DWORD length = GetFullPathNameW(in.c_str(), 0, nullptr, nullptr);
  if (length == 0) return in;
  std::wstring out(length, L'\0');
  // The first call reported the size including the terminator; this one returns the length without
  // it, and the resize trims to that length.
  length = GetFullPathNameW(in.c_str(), length, out.data(), nullptr);
  out.resize(length);
  for (wchar_t& c : out)
    if (c == L'/') c = L'\\';
  return out;
}

// Keeps the trailing backslash, so that folder plus file name forms a path directly. Empty when
// there is no backslash.
std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// Converts a registry status into an HRESULT and reports it with the failing key's name and, when
// the system has one, its text for the code.
HRESULT Win32Failure(LSTATUS status, const std::wstring& what) {
  HRESULT hr = HRESULT_FROM_WIN32(static_cast<unsigned long>(status));
  std::string why = com::SystemErrorText(hr);
  return com::ReportError(hr, "Registrul nu poate fi scris la " + Narrow(what) + (why.empty() ? "" : ": " + why),
                          kSource);
}

// Why the registration may not go ahead: another program owns the class or
// a ProgID. Empty when nothing stands in the way.
std::string Conflict(const Registration& r) {
  // Both server kinds are checked whatever kind is being registered, so another program's EXE
  // under LocalServer32 also blocks registering this DLL. An empty value counts as free.
  for (ServerKind kind : {ServerKind::InProcess, ServerKind::LocalServer}) {
    std::optional<std::wstring> value = ReadText(kClassKey + L"\\" + std::wstring(ServerSubkey(kind)), L"");
    if (!value || value->empty()) continue;
    std::wstring file = RegisteredFile(*value, kind);
    if (!IsThisServersFile(file, r.server))
      return "Clasa " + std::string(vostel::kClassName) + " {" + std::string(vostel::kClassUuid) +
             "} este deja inregistrata pentru alt program: " + Narrow(file);
  }
  // A ProgID is taken only when its CLSID value names another class. A ProgID that names this
  // class, or that has no CLSID value, is no conflict.
  for (std::string_view progId : {vostel::kProgId, vostel::kVersionIndependentProgId}) {
    std::optional<std::wstring> clsid = ReadText(Wide(progId) + L"\\CLSID", L"");
    if (clsid && !SameText(*clsid, Braced(vostel::kClassUuid)))
      return "Numele " + std::string(progId) + " este deja inregistrat pentru alta clasa: " + Narrow(*clsid);
  }
  return {};
}

}  // namespace

// Example: '  "C:\P F\S.exe" /Automation' loses its leading spaces, and everything up to the
// closing quote is kept, giving C:\P F\S.exe. A quoted value with no closing quote runs to the
// end.
std::wstring RegisteredFile(std::wstring_view value, ServerKind kind) {
  std::wstring_view text = value;
  while (!text.empty() && text.front() == L' ') text.remove_prefix(1);
  if (!text.empty() && text.front() == L'"') {
    text.remove_prefix(1);
    return std::wstring(text.substr(0, text.find(L'"')));
  }
  // An unquoted InprocServer32 path is kept whole, so a space followed by a slash or dash stays
  // part of the name.
  if (kind == ServerKind::LocalServer) {
    // An unquoted command line: the program ends at the first switch.
    for (size_t i = 0; i + 1 < text.size(); ++i)
      if (text[i] == L' ' && (text[i + 1] == L'/' || text[i + 1] == L'-')) {
        // For example, C:\V\Srv.exe -Embedding is cut at the space before the dash, giving
        // C:\V\Srv.exe.
        text = text.substr(0, i);
        break;
      }
  }
  while (!text.empty() && text.back() == L' ') text.remove_suffix(1);
  return std::wstring(text);
}

// Both sides go through FullPath, so relative parts, slashes and letter case do not matter. The
// two fixed names let a DLL registration accept the EXE beside it and the other way round. Either
// name in another folder, or any other name in the same folder, is rejected.
bool IsThisServersFile(std::wstring_view registered, const std::wstring& server) {
  const std::wstring file = FullPath(registered);
  const std::wstring ours = FullPath(server);
  if (SameText(file, ours)) return true;
  const std::wstring folder = FolderOf(ours);
  for (std::wstring_view sibling : {L"VostelServer.dll", L"VostelServer.exe"})
    if (SameText(file, folder + std::wstring(sibling))) return true;
  return false;
}

bool ForceFromEnvironment() {
  wchar_t value[16] = {};
  // The buffer holds 16 characters. The call returns 0 when the variable is unset and the needed
  // size (16 or more) when the value is too long; both mean not forced. Case is ignored, so YES
  // and True also count.
  DWORD length = GetEnvironmentVariableW(L"VOSTEL_REGISTER_FORCE", value, 16);
  if (length == 0 || length >= 16) return false;
  std::wstring_view text(value, length);
  return SameText(text, L"1") || SameText(text, L"yes") || SameText(text, L"true");
}

// Steps run in this order: conflict check, type library load, journaled writes, type library
// registration, Commit. Every return before Commit destroys the journal and so takes back every
// write made so far.
HRESULT RegisterServer(const Registration& r) {
  if (!r.force) {
    if (std::string conflict = Conflict(r); !conflict.empty())
      return com::ReportError(SELFREG_E_CLASS,
                              conflict + ". Inregistrarea existenta a ramas neschimbata; pentru a o inlocui, "
                                         "VOSTEL_REGISTER_FORCE=1 (regsvr32) sau VostelServer.exe /RegServer /Force.",
                              kSource);
  }

  // The type library first: one that does not load stops everything before
  // the registry is touched.
  com::ComPtr<ITypeLib> library;
  // REGKIND_NONE only loads; RegisterTypeLib registers the library later, once the journal covers
  // its key.
  HRESULT hr = LoadTypeLibEx(r.typeLibrary.c_str(), REGKIND_NONE, library.Put());
  com::ComPtr<ITypeInfo> info;
  // The library must also describe IVostelObject; a library without it fails here the same way a
  // library that does not load fails.
  if (SUCCEEDED(hr)) hr = library->GetTypeInfoOfGuid(IID_IVostelObject, info.Put());
  if (FAILED(hr)) {
    std::string why = com::SystemErrorText(hr);
    char code[16];
    // Hex text for when the system has no message; for example, E_FAIL prints as 80004005.
    snprintf(code, sizeof code, "%.8X", static_cast<unsigned>(hr));
    return com::ReportError(hr, "Biblioteca de tipuri din " + Narrow(r.typeLibrary) + " nu poate fi incarcata: " +
                                    (why.empty() ? "OLE error " + std::string(code) : why),
                            kSource);
  }

  RegistryJournal journal;
  const std::wstring clsid = Braced(vostel::kClassUuid);
  const std::wstring libid = Braced(vostel::kTypeLibraryUuid);
  const std::wstring progId = Wide(vostel::kProgId);
  const std::wstring independentProgId = Wide(vostel::kVersionIndependentProgId);
  const std::wstring serverKey = kClassKey + L"\\" + std::wstring(ServerSubkey(r.kind));
  // The local server's value is a command line, so its path is quoted to survive spaces; the DLL
  // path is written as it is.
  const std::wstring serverValue = r.kind == ServerKind::InProcess ? r.server : L"\"" + r.server + L"\"";

  struct Write {
    std::wstring path, name, value;
  };
  // Every value is REG_SZ. Interface\{iid}\TypeLib gets both its default value, the libid, and a
  // Version value.
  std::vector<Write> writes = {
      {kClassKey, L"", Wide(vostel::kTypeLibraryName) + L" " + Wide(vostel::kClassName)},
      {serverKey, L"", serverValue},
      {kClassKey + L"\\ProgID", L"", progId},
      {kClassKey + L"\\VersionIndependentProgID", L"", independentProgId},
      {kClassKey + L"\\TypeLib", L"", libid},
      {kClassKey + L"\\Version", L"", kVersion},
      {progId, L"", Wide(vostel::kClassName)},
      {progId + L"\\CLSID", L"", clsid},
      {independentProgId, L"", Wide(vostel::kClassName)},
      {independentProgId + L"\\CLSID", L"", clsid},
      {independentProgId + L"\\CurVer", L"", progId},
      {kInterfaceKey, L"", L"IVostelObject"},
      {kInterfaceKey + L"\\ProxyStubClsid32", L"", std::wstring(kTypeLibraryMarshaller)},
      {kInterfaceKey + L"\\ProxyStubClsid", L"", std::wstring(kTypeLibraryMarshaller)},
      {kInterfaceKey + L"\\TypeLib", L"", libid},
      {kInterfaceKey + L"\\TypeLib", L"Version", kVersion},
  };
  // The LocalServer32 key gets no threading model; only the DLL's key does.
  if (r.kind == ServerKind::InProcess) writes.push_back({serverKey, L"ThreadingModel", L"Both"});
  // Writing stops at the first failure, and the return then undoes the earlier writes through the
  // journal.
  for (const Write& w : writes)
    if (LSTATUS status = journal.Text(w.path, w.name, w.value); status != ERROR_SUCCESS)
      return Win32Failure(status, L"HKEY_CLASSES_ROOT\\" + w.path);

  // RegisterTypeLib writes under TypeLib\{libid} and the interface's key; the
  // journal holds both keys, so a failure takes its writes away too.
  if (LSTATUS status = journal.Key(kTypeLibraryKey); status != ERROR_SUCCESS)
    return Win32Failure(status, L"HKEY_CLASSES_ROOT\\" + kTypeLibraryKey);
  // RegisterTypeLib takes a non-const path, hence the copy.
  std::wstring libraryFile = r.typeLibrary;
  hr = RegisterTypeLib(library.Get(), libraryFile.data(), nullptr);
  if (FAILED(hr)) {
    std::string why = com::SystemErrorText(hr);
    return com::ReportError(hr, "Biblioteca de tipuri din " + Narrow(r.typeLibrary) + " nu poate fi inregistrata" +
                                    (why.empty() ? "" : ": " + why),
                            kSource);
  }
  // From here on, nothing is rolled back.
  journal.Commit();
  return S_OK;
}

HRESULT UnregisterServer(const Registration& r) {
  const std::wstring serverKey = kClassKey + L"\\" + std::wstring(ServerSubkey(r.kind));
  std::optional<std::wstring> value = ReadText(serverKey, L"");
  // When the value is missing or empty, removal goes ahead. Only a value naming another program's
  // file ends the call with S_OK and touches nothing.
  if (value && !value->empty() && !IsThisServersFile(RegisteredFile(*value, r.kind), r.server)) return S_OK;
  if (KeyExists(serverKey)) {
    if (LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, serverKey.c_str()); status != ERROR_SUCCESS)
      return Win32Failure(status, L"HKEY_CLASSES_ROOT\\" + serverKey);
  }
  const ServerKind other = r.kind == ServerKind::InProcess ? ServerKind::LocalServer : ServerKind::InProcess;
  // While the other kind is still registered, the class, ProgIDs, type library and interface
  // entries stay for it.
  if (KeyExists(kClassKey + L"\\" + std::wstring(ServerSubkey(other)))) return S_OK;

  // The last of this server's kinds: the class's shared entries go too.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey.c_str());
  const std::wstring clsid = Braced(vostel::kClassUuid);
  // Each ProgID is removed only if it still points at this class.
  for (std::string_view name : {vostel::kProgId, vostel::kVersionIndependentProgId}) {
    const std::wstring progId = Wide(name);
    std::optional<std::wstring> named = ReadText(progId + L"\\CLSID", L"");
    if (named && SameText(*named, clsid)) RegDeleteTreeW(HKEY_CLASSES_ROOT, progId.c_str());
  }
  GUID libid{};
  std::wstring libidText = Braced(vostel::kTypeLibraryUuid);
  // The GUID is parsed from its braced text. The key is also deleted directly on the next line, so
  // it goes even if UnRegisterTypeLib leaves it.
  if (SUCCEEDED(IIDFromString(libidText.data(), &libid)))
    UnRegisterTypeLib(libid, vostel::kTypeLibraryMajor, vostel::kTypeLibraryMinor, LOCALE_NEUTRAL, SYS_WIN64);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, kTypeLibraryKey.c_str());
  // The interface key goes only if its TypeLib still names this library.
  std::optional<std::wstring> interfaceLibrary = ReadText(kInterfaceKey + L"\\TypeLib", L"");
  if (interfaceLibrary && SameText(*interfaceLibrary, Braced(vostel::kTypeLibraryUuid)))
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kInterfaceKey.c_str());
  // Failures of these shared deletions are not reported.
  return S_OK;
}

}  // namespace server
