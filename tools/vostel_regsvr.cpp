// vostel-regsvr: registers a server library's classes (its
// DllRegisterServer) or removes them (/u: its DllUnregisterServer), and
// registers the local server socket of a class (see docs/remote.md).
//
//   vostel-regsvr LIBRARY [/u]
//   vostel-regsvr --local-server CLSID SOCKET [--command COMMAND] [/u]
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "activation/activation.h"
#include "com/com.h"
#include "registry/registry.h"

namespace {

// Printed to stderr with exit status 2 when the arguments are wrong, and to stdout with status 0
// for --help or -h.
constexpr const char* kUsage =
    "Usage: vostel-regsvr LIBRARY [/u]\n"
    "       vostel-regsvr --local-server CLSID SOCKET [--command COMMAND] [/u]\n";

// The shape of both exported entry points: no arguments and an HRESULT result, called through a
// pointer from dlsym.
typedef HRESULT(STDAPICALLTYPE* LPFNREGISTER)();

// Turns an HRESULT into the exit status: 0 with a line on stdout for any success code, 1 with the
// com::OleErrorMessage text on stderr otherwise.
int Report(HRESULT hr, const std::string& what) {
  if (SUCCEEDED(hr)) {
    std::printf("%s succeeded.\n", what.c_str());
    return 0;
  }
  std::fprintf(stderr, "vostel-regsvr: %s failed: %s\n", what.c_str(), com::OleErrorMessage(hr).c_str());
  return 1;
}

bool IsUnregister(const std::string& arg) { return arg == "/u" || arg == "/U" || arg == "-u" || arg == "--unregister"; }

// realpath also fails when the file does not exist, so a missing library ends here with status 1
// before dlopen is tried, and later messages name the resolved path.
int RegisterLibrary(const std::string& library, bool unregister) {
  char resolved[PATH_MAX];
  if (!::realpath(library.c_str(), resolved)) {
    std::fprintf(stderr, "vostel-regsvr: cannot find the library %s\n", library.c_str());
    return 1;
  }
  // RTLD_NOW resolves every symbol at load, so a library with unresolved references fails here
  // rather than during the call.
  void* handle = ::dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    std::fprintf(stderr, "vostel-regsvr: cannot load %s: %s\n", resolved, why ? why : "unknown error");
    return 1;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto function = reinterpret_cast<LPFNREGISTER>(::dlsym(handle, entry));
  if (!function) {
    std::fprintf(stderr, "vostel-regsvr: %s does not export %s\n", resolved, entry);
    return 1;
  }
  // Clears any error object left on this thread before the library's entry point runs.
  SetErrorInfo(0, nullptr);
  int status = Report(function(), std::string(entry) + " in " + resolved);
  // The library stays loaded until exit: its code may still be referenced.
  return status;
}

// /u may appear anywhere, --command takes the next argument, the first other argument is the CLSID
// and the second the socket. For example, "not-a-guid /s" makes "/s" the socket, and the CLSID
// check then returns 2.
int RegisterLocalServer(const std::vector<std::string>& args) {
  std::string clsid_text, socket, command;
  bool unregister = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (IsUnregister(args[i]))
      unregister = true;
    else if (args[i] == "--command" && i + 1 < args.size())
      command = args[++i];
    else if (clsid_text.empty())
      clsid_text = args[i];
    else if (socket.empty())
      socket = args[i];
    else {
      std::fprintf(stderr, "vostel-regsvr: unexpected argument \"%s\"\n%s", args[i].c_str(), kUsage);
      return 2;
    }
  }
  GUID clsid;
  if (!com::ParseGuid(clsid_text, &clsid)) {
    std::fprintf(stderr, "vostel-regsvr: \"%s\" is not a class identifier\n%s", clsid_text.c_str(), kUsage);
    return 2;
  }
  // Removing needs only the CLSID, so the socket may be left out.
  if (unregister) return Report(com::UnregisterClassLocalServer(clsid), "Removing the local server of " + clsid_text);
  if (socket.empty()) {
    std::fprintf(stderr, "vostel-regsvr: a socket path is needed\n%s", kUsage);
    return 2;
  }
  return Report(com::RegisterClassLocalServer(clsid, socket, command), "Registering the local server of " + clsid_text);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  // Every later path stores its result in status instead of returning, so CoUninitialize below
  // always balances this call.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int status;
  if (args[0] == "--local-server") {
    status = RegisterLocalServer({args.begin() + 1, args.end()});
  } else {
    std::string library;
    bool unregister = false, bad = false;
    // The first argument that is not an unregister flag is the library, and any further one makes
    // the command line bad.
    for (const std::string& arg : args) {
      if (IsUnregister(arg))
        unregister = true;
      else if (library.empty())
        library = arg;
      else
        bad = true;
    }
    if (bad || library.empty()) {
      std::fputs(kUsage, stderr);
      status = 2;
    } else {
      status = RegisterLibrary(library, unregister);
    }
  }
  CoUninitialize();
  return status;
}
