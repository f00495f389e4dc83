// The reference server's entries in the platform's class registry
// (HKEY_CLASSES_ROOT): the class with its in-process DLL or local server
// EXE, its ProgIDs, its type library and the interface marshalled by the
// platform's type-library marshaller.
//
// The real document server registers the same class. Registration never
// replaces a registration of the class (or of its ProgIDs) that belongs to
// another program unless forced; unregistration removes only this server's
// entries.
#pragma once

#include <string>
#include <string_view>

#include "com/hresult.h"

namespace server {

enum class ServerKind { InProcess, LocalServer };

struct Registration {
  ServerKind kind = ServerKind::InProcess;
  std::wstring server;       // full path of the DLL or EXE registered
  std::wstring typeLibrary;  // file holding the type library: the server itself (resource 1), or a .tlb
  bool force = false;        // replace another program's registration of the class
};

// Writes the entries for `r.server`. Fails, with the registry left exactly
// as it was and error information saying why:
//  - SELFREG_E_CLASS when the class or a ProgID is registered for another
//    program (unless forced); the text names that program's file;
//  - with the platform's code and text when the type library does not load;
//  - with the platform's code when the registry refuses a write.
HRESULT RegisterServer(const Registration& r);

// Removes the entry of `r.server`'s kind when it names this server; the
// class's shared entries (ProgIDs, type library, interface) go with the last
// of this server's kinds. Another program's entries stay. S_OK also when
// there was nothing of this server's to remove.
HRESULT UnregisterServer(const Registration& r);

// The file a server entry names: an InprocServer32 path as written, or the
// program of a LocalServer32 command line (quoted or not, arguments dropped).
std::wstring RegisteredFile(std::wstring_view value, ServerKind kind);

// Whether `registered` is one of this server's files: `server` itself or,
// in the same folder, the other kind's VostelServer.dll / VostelServer.exe.
// Names compare as the platform's file systems do (letter case and the two
// slashes alike).
bool IsThisServersFile(std::wstring_view registered, const std::wstring& server);

// VOSTEL_REGISTER_FORCE set to 1 (or yes/true) in the environment: how
// regsvr32, which passes no options, is told to replace a registration.
bool ForceFromEnvironment();

}  // namespace server
