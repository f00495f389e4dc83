#include "activation/activation.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/file.h"
#include "com/errorinfo.h"
#include "com/guid.h"
#include "com/hresult.h"
#include "registry/registry.h"
#include "com/utf.h"
#include "remote/client_connection.h"

namespace com {
namespace {

// The component layer's state on one thread, from the first CoInitializeEx
// to the last CoUninitialize.
struct Apartment {
  int initialised = 0;
  DWORD model = COINIT_APARTMENTTHREADED;
  ActivationOptions options;
};
thread_local std::unique_ptr<Apartment> this_apartment;

// In-process server libraries loaded by this process.  A library stays
// loaded until CoFreeUnusedLibraries finds that its DllCanUnloadNow allows
// unloading, so no object or class factory ever outlives its code.
class LibraryTable {
 public:
  HRESULT GetClassObjectFunction(const std::string& path, LPFNGETCLASSOBJECT* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Library& library : libraries_) {
      if (library.path == path) {
        *out = library.get_class_object;
        return S_OK;
      }
    }
    if (path.empty() || path.front() != '/') return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(::dlsym(handle, "DllGetClassObject"));
    if (!get) {
      ::dlclose(handle);
      return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    }
    auto can_unload = reinterpret_cast<LPFNCANUNLOADNOW>(::dlsym(handle, "DllCanUnloadNow"));
    libraries_.push_back(Library{path, handle, get, can_unload});
    *out = get;
    return S_OK;
  }

  void FreeUnused() {
    std::lock_guard<std::mutex> lock(mutex_);
    auto unused = [](const Library& library) {
      if (!library.can_unload || library.can_unload() != S_OK) return false;
      ::dlclose(library.handle);
      return true;
    };
    libraries_.erase(std::remove_if(libraries_.begin(), libraries_.end(), unused), libraries_.end());
  }

 private:
  struct Library {
    std::string path;
    void* handle;  // the loader's handle; closed only by FreeUnused
    LPFNGETCLASSOBJECT get_class_object;
    LPFNCANUNLOADNOW can_unload;
  };
  std::mutex mutex_;
  std::vector<Library> libraries_;
};

LibraryTable& Libraries() {
  // Built on first use; never unloads anything at exit, as objects may
  // still be released during the process's teardown.
  static LibraryTable table;
  return table;
}

HRESULT CreateInproc(const ClassRegistration& entry, REFCLSID clsid, IUnknown** out) {
  LPFNGETCLASSOBJECT get = nullptr;
  HRESULT hr = Libraries().GetClassObjectFunction(entry.inproc_server, &get);
  if (FAILED(hr)) return hr;
  ComPtr<IClassFactory> factory;
  hr = get(clsid, IID_IClassFactory, factory.PutVoid());
  if (FAILED(hr)) return hr;
  if (!factory) return E_UNEXPECTED;
  return factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(out));
}

// Splits a command line at blanks (no shell: nothing in it is interpreted).
std::vector<std::string> SplitCommand(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  for (char c : command) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Starts the registered local server detached from this process (its own
// session, no controlling terminal, stdin from /dev/null). Returns the read
// end of a pipe whose write end only the started program holds: it inherits
// it across exec and keeps it until it ends, so the pipe reports its end as
// soon as the program (and anything it started) has exited. Invalid when the
// program could not be started.
base::UniqueFd StartLocalServer(const std::string& command) {
  std::vector<std::string> words = SplitCommand(command);
  if (words.empty() || words.front().front() != '/') return base::UniqueFd();
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int alive[2];
  if (::pipe2(alive, O_CLOEXEC) != 0) return base::UniqueFd();
  base::UniqueFd reader(alive[0]);
  base::UniqueFd writer(alive[1]);
  pid_t child = ::fork();
  if (child < 0) return base::UniqueFd();
  if (child == 0) {
    // Only async-signal-safe calls until exec: the caller may have threads.
    ::setsid();
    if (::fork() != 0) ::_exit(0);
    int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd >= 0) ::dup2(null_fd, 0);
    ::fcntl(alive[1], F_SETFD, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  writer.Reset();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return reader;
}

// Waits up to `wait` for the end of the pipe of StartLocalServer; true when
// the started program has exited.
bool LocalServerEnded(const base::UniqueFd& alive, std::chrono::milliseconds wait) {
  pollfd entry{alive.Get(), POLLIN, 0};
  return ::poll(&entry, 1, static_cast<int>(wait.count())) > 0;
}

HRESULT CreateLocalServer(const ClassRegistration& entry, REFCLSID clsid, const ActivationOptions& options,
                          IUnknown** out) {
  HRESULT hr = vostel::remote::ActivateOverUnixSocket(entry.local_server, clsid, options.activation_timeout, out);
  if (hr != CO_E_SERVER_EXEC_FAILURE || entry.local_server_command.empty()) return hr;
  base::UniqueFd alive = StartLocalServer(entry.local_server_command);
  if (!alive.Valid()) return CO_E_SERVER_EXEC_FAILURE;
  // Until the server's socket answers, the start times out, or the started
  // program has ended; after its end one last try, in case another copy of
  // the server (started meanwhile by another client) listens on the socket.
  const auto deadline = std::chrono::steady_clock::now() + options.local_server_start_timeout;
  for (;;) {
    const bool ended = LocalServerEnded(alive, std::chrono::milliseconds(50));
    hr = vostel::remote::ActivateOverUnixSocket(entry.local_server, clsid, options.activation_timeout, out);
    if (hr != CO_E_SERVER_EXEC_FAILURE || ended || std::chrono::steady_clock::now() >= deadline) return hr;
  }
}

// In-process and local server creation on this machine, in that order.
HRESULT CreateOnThisMachine(REFCLSID clsid, DWORD context, const ActivationOptions& options, IUnknown** out) {
  ClassRegistration entry;
  HRESULT hr = LookupClass(clsid, &entry, options.registry_file);
  if (FAILED(hr)) return hr;
  if ((context & CLSCTX_INPROC_SERVER) && !entry.inproc_server.empty()) return CreateInproc(entry, clsid, out);
  if ((context & CLSCTX_LOCAL_SERVER) && !entry.local_server.empty())
    return CreateLocalServer(entry, clsid, options, out);
  return REGDB_E_CLASSNOTREG;
}

// "host", "host:port", "\\host"; false when no host remains or the name has
// characters no host name or address has.
bool ParseMachineName(std::string name, uint16_t default_port, std::string* host, uint16_t* port) {
  while (!name.empty() && name.front() == '\\') name.erase(0, 1);
  *port = default_port;
  size_t colon = name.find(':');
  if (colon != std::string::npos && name.find(':', colon + 1) == std::string::npos) {
    std::string digits = name.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    unsigned long value = std::stoul(digits);
    if (value == 0 || value > 65535) return false;
    *port = static_cast<uint16_t>(value);
    name.erase(colon);
  }
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '.' && c != '-' && c != '_' && c != ':') return false;
  *host = name;
  return true;
}

// Remote creation is set up when the options name a certificate, a key and
// a CA that all exist.
bool RemoteSetUp(const ActivationOptions& options) {
  for (const std::string* file : {&options.certificate, &options.key, &options.ca}) {
    struct stat st;
    if (file->empty() || ::stat(file->c_str(), &st) != 0) return false;
  }
  return true;
}

HRESULT CreateOnRemoteMachine(const std::string& machine, REFCLSID clsid, const ActivationOptions& options,
                              IUnknown** out) {
  if (!RemoteSetUp(options)) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
  vostel::remote::TlsTarget target;
  if (!ParseMachineName(machine, options.remote_port, &target.host, &target.port)) return CO_E_BAD_SERVER_NAME;
  target.server_name = options.server_name;
  target.files = {options.certificate, options.key, options.ca};
  return vostel::remote::ActivateOverTls(target, clsid, options.activation_timeout, out);
}

}  // namespace

HRESULT SetActivationOptions(ActivationOptions options) {
  if (!this_apartment) return CO_E_NOTINITIALIZED;
  this_apartment->options = std::move(options);
  return S_OK;
}

ActivationOptions GetActivationOptions() { return this_apartment ? this_apartment->options : ActivationOptions(); }

bool RemoteActivationAvailable() { return this_apartment && RemoteSetUp(this_apartment->options); }

std::string LocalComputerName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}


}  // namespace com

using namespace com;

extern "C" {

HRESULT WINAPI CoInitializeEx(LPVOID, DWORD dwCoInit) {
  DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
  if (this_apartment) {
    if (this_apartment->model != model) return RPC_E_CHANGED_MODE;
    ++this_apartment->initialised;
    return S_FALSE;
  }
  this_apartment = std::make_unique<Apartment>();
  this_apartment->model = model;
  this_apartment->initialised = 1;
  return S_OK;
}

HRESULT WINAPI CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void WINAPI CoUninitialize() {
  if (!this_apartment) return;
  if (--this_apartment->initialised == 0) this_apartment.reset();
}

HRESULT WINAPI CoCreateInstanceEx(REFCLSID rclsid, IUnknown* punkOuter, DWORD dwClsCtx, COSERVERINFO* pServerInfo,
                                  DWORD dwCount, MULTI_QI* pResults) {
  if (dwCount == 0 || !pResults) return E_INVALIDARG;
  for (DWORD i = 0; i < dwCount; ++i) {
    if (!pResults[i].pIID) return E_INVALIDARG;
    pResults[i].pItf = nullptr;
    pResults[i].hr = E_NOINTERFACE;
  }
  if (!this_apartment) return CO_E_NOTINITIALIZED;
  if (punkOuter) return CLASS_E_NOAGGREGATION;
  const ActivationOptions& options = this_apartment->options;

  std::string machine;
  if (pServerInfo && pServerInfo->pwszName) machine = Utf16ToUtf8(pServerInfo->pwszName);
  const DWORD here = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;
  ComPtr<IUnknown> object;
  HRESULT hr = REGDB_E_CLASSNOTREG;
  if ((dwClsCtx & here) && NamesThisComputer(machine)) hr = CreateOnThisMachine(rclsid, dwClsCtx, options, object.Put());
  if (hr == REGDB_E_CLASSNOTREG && (dwClsCtx & CLSCTX_REMOTE_SERVER) && !machine.empty())
    hr = CreateOnRemoteMachine(machine, rclsid, options, object.Put());
  if (FAILED(hr)) return hr;
  if (!object) return E_UNEXPECTED;

  DWORD found = 0;
  for (DWORD i = 0; i < dwCount; ++i) {
    pResults[i].hr = object->QueryInterface(*pResults[i].pIID, reinterpret_cast<void**>(&pResults[i].pItf));
    if (SUCCEEDED(pResults[i].hr))
      ++found;
    else
      pResults[i].pItf = nullptr;
  }
  if (found == dwCount) return S_OK;
  return found ? CO_S_NOTALLINTERFACES : E_NOINTERFACE;
}

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  MULTI_QI result{&riid, nullptr, S_OK};
  HRESULT hr = CoCreateInstanceEx(rclsid, pUnkOuter, dwClsContext & ~CLSCTX_REMOTE_SERVER, nullptr, 1, &result);
  if (FAILED(hr)) return hr;
  *ppv = result.pItf;
  return S_OK;
}

HRESULT WINAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (pvReserved) return E_INVALIDARG;
  if (!this_apartment) return CO_E_NOTINITIALIZED;
  if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  ClassRegistration entry;
  HRESULT hr = LookupClass(rclsid, &entry, this_apartment->options.registry_file);
  if (FAILED(hr)) return hr;
  if (entry.inproc_server.empty()) return REGDB_E_CLASSNOTREG;
  LPFNGETCLASSOBJECT get = nullptr;
  hr = Libraries().GetClassObjectFunction(entry.inproc_server, &get);
  if (FAILED(hr)) return hr;
  return get(rclsid, riid, ppv);
}

void WINAPI CoFreeUnusedLibraries() { Libraries().FreeUnused(); }

}  // extern "C"
