// The class registry: which library or local server provides each class.
//
// The registry is a plain text file, one section per class:
//
//   # comment
//   [{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}]
//   Name = VostelServer
//   InprocServer = /usr/lib/vostel/libVostelServer.so
//   LocalServer = /run/user/1000/vostel/server.sock
//   LocalServerCommand = /usr/bin/vostel-server --socket /run/user/1000/vostel/server.sock
//
// InprocServer is the absolute path of a shared library exporting
// DllGetClassObject; LocalServer the absolute path of the Unix socket a
// vostel-server daemon listens on; LocalServerCommand (optional) the command
// line that starts that daemon when nothing answers on the socket.  Blank
// lines and lines starting with '#' or ';' are ignored.  A file that does not
// parse is an error naming the file and the line, never an empty registry.
//
// Files read, in this order (the first that names a class wins):
//   - $VOSTEL_COM_REGISTRY alone, when that variable is set and not empty;
//   - otherwise the per-user file $XDG_CONFIG_HOME/vostel/com-registry (or
//     ~/.config/vostel/com-registry), then the system-wide file
//     /etc/vostel/com-registry.
// Changes go to $VOSTEL_COM_REGISTRY when it is set, else to the per-user file.
// A file that does not exist is an empty registry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "com/types.h"

namespace com {

struct ClassRegistration {
  CLSID clsid{};
  std::string name;                  // free text, for people reading the file
  std::string inproc_server;         // absolute library path, or ""
  std::string local_server;          // absolute Unix socket path, or ""
  std::string local_server_command;  // command line starting the local server, or ""
};

// The content of one registry file.
class ClassRegistry {
 public:
  // Parses the text of the file `file_name`.  Returns true and fills *out, or
  // false with *error = "FILE, line N: what is wrong" (*out unchanged).
  static bool Parse(std::string_view text, std::string_view file_name, ClassRegistry* out, std::string* error);
  // The text that Parse reads back as this registry.
  std::string Format() const;

  // The entry for `clsid`, or nullptr.
  const ClassRegistration* Find(REFCLSID clsid) const;
  // Adds the entry, or replaces the one with the same class identifier.
  void Put(ClassRegistration entry);
  // Removes the entry; false when there was none.
  bool Remove(REFCLSID clsid);
  const std::vector<ClassRegistration>& entries() const { return entries_; }

 private:
  std::vector<ClassRegistration> entries_;
};

// The files consulted for a lookup, in order (see the top of this file).
std::vector<std::string> RegistryFilesToRead();
// The file that registration writes to.
std::string RegistryFileToWrite();

// Reads `path` into *out (a missing file gives an empty registry).
// S_OK; REGDB_E_READREGDB when the file cannot be read or does not parse,
// with *error saying which file and line.
HRESULT LoadRegistryFile(const std::string& path, ClassRegistry* out, std::string* error);
// Writes the registry to `path` atomically (a temporary file renamed over
// it), creating the parent directory with mode 0700 when it is missing.
// S_OK or REGDB_E_WRITEREGDB with *error.
HRESULT SaveRegistryFile(const std::string& path, const ClassRegistry& registry, std::string* error);

// Finds `clsid` in RegistryFilesToRead(), or in `registry_file` alone when it
// is not empty.  S_OK; REGDB_E_CLASSNOTREG when no file names the class;
// REGDB_E_READREGDB when a file cannot be read or does not parse (then the
// thread's error information describes which file and line).
HRESULT LookupClass(REFCLSID clsid, ClassRegistration* out, const std::string& registry_file = {});

// Registration, as DllRegisterServer and DllUnregisterServer of a server
// library and the vostel-regsvr tool use it.  Each changes only its own key
// of the class's entry in RegistryFileToWrite() (an entry left with neither
// server is removed), under an exclusive lock so that concurrent
// registrations do not lose each other's entries.  Paths are made absolute.
// S_OK; REGDB_E_READREGDB or REGDB_E_WRITEREGDB on failure, with the thread's
// error information saying why.  Unregistering what is not registered is S_OK.
HRESULT RegisterClassInprocServer(REFCLSID clsid, std::string_view library_path, std::string_view name = {});
HRESULT RegisterClassLocalServer(REFCLSID clsid, std::string_view socket_path, std::string_view command = {},
                                 std::string_view name = {});
HRESULT UnregisterClassInprocServer(REFCLSID clsid);
HRESULT UnregisterClassLocalServer(REFCLSID clsid);
// Removes the class's whole entry.
HRESULT UnregisterClass(REFCLSID clsid);

}  // namespace com
