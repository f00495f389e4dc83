// Where the running server's own file is: the DLL a host loaded, or the
// local server's EXE. Registration writes it and the type library is read
// from it (resource TYPELIB 1).
#pragma once

#include <windows.h>

#include <string>

namespace server {

// The module this code is linked into (the DLL, not its host program).
HMODULE ThisModule();
// The full path of `module`; empty when the platform does not say.
std::wstring ModulePath(HMODULE module);

}  // namespace server
