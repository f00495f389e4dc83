// VostelServer.exe, the reference server as a local server of the platform.
//
//   VostelServer.exe                     serve (COM starts it so, with -Embedding)
//   VostelServer.exe /RegServer [/Force] register as the class's local server
//   VostelServer.exe /UnregServer        remove that registration
//
// Serving: the class object is registered with COM for many clients
// (REGCLS_MULTIPLEUSE, suspended until all is ready); each object and lock
// keeps the process; when the last of them goes, COM stops handing out the
// class, and the program revokes it and exits. A program started with no
// client that never gets an object exits after kIdleStart.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "server/object/class_factory.h"
#include "server/windows/module_path.h"
#include "server/windows/registration.h"
#include "server/windows/type_info_automation.h"
#include "com/olecheck.h"
#include "server/windows/user_message.h"
#include "vostel/VostelServer_TLB.h"

namespace {

constexpr DWORD kIdleStart = 60 * 1000;

// Counts the objects and locks through the platform's server-process count,
// which suspends the class objects at zero so that no new client slips in
// while the program is stopping.
class ServerProcessUsage final : public server::ModuleUsage {
 public:
  ServerProcessUsage() : stopped_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~ServerProcessUsage() override { CloseHandle(stopped_); }
  void Add() override {
    ModuleUsage::Add();
    CoAddRefServerProcess();
    everUsed_ = true;
  }
  void Remove() override {
    ModuleUsage::Remove();
    if (CoReleaseServerProcess() == 0) SetEvent(stopped_);
  }
  HANDLE stopped() const { return stopped_; }
  bool everUsed() const { return everUsed_; }

 private:
  HANDLE stopped_;
  std::atomic<bool> everUsed_{false};
};

void Tell(const std::string& text, bool failure) {
  if (server::WriteToStandardError(text)) return;
  std::u16string wide = com::Utf8ToUtf16(text);
  MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(wide.c_str()), L"VostelServer",
              MB_OK | (failure ? MB_ICONERROR : MB_ICONINFORMATION));
}

int Serve(const std::wstring& exe) {
  std::shared_ptr<server::Automation> automation;
  HRESULT hr = server::TypeInfoAutomation::Load(exe, &automation);
  if (FAILED(hr)) {
    Tell("VostelServer.exe: " + com::OleErrorMessage(hr), true);
    return 1;
  }
  ServerProcessUsage usage;
  auto factory = com::ComPtr<IClassFactory>::Adopt(new server::ClassFactory(
      &usage, [] { return server::LoadSettings(); }, std::move(automation),
      server::ClassFactory::Counting::ObjectsAndLocks));
  DWORD cookie = 0;
  hr = CoRegisterClassObject(CLSID_VostelObject, factory.Get(), CLSCTX_LOCAL_SERVER,
                             REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookie);
  if (SUCCEEDED(hr)) hr = CoResumeClassObjects();
  if (FAILED(hr)) {
    Tell("VostelServer.exe: " + com::OleErrorMessage(hr), true);
    if (cookie) CoRevokeClassObject(cookie);
    return 1;
  }
  while (WaitForSingleObject(usage.stopped(), kIdleStart) == WAIT_TIMEOUT) {
    if (!usage.everUsed()) break;
  }
  CoRevokeClassObject(cookie);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::wstring> args(argv ? argv + 1 : nullptr, argv ? argv + argc : nullptr);
  LocalFree(argv);

  bool registerIt = false, unregisterIt = false, force = false;
  for (const std::wstring& arg : args) {
    std::wstring name = arg.size() > 1 && (arg[0] == L'/' || arg[0] == L'-') ? arg.substr(1) : L"";
    auto is = [&](const wchar_t* s) { return CompareStringOrdinal(name.c_str(), -1, s, -1, TRUE) == CSTR_EQUAL; };
    if (is(L"RegServer")) registerIt = true;
    else if (is(L"UnregServer")) unregisterIt = true;
    else if (is(L"Force")) force = true;
    else if (is(L"Embedding") || is(L"Automation")) continue;
    else {
      Tell("VostelServer.exe: optiune necunoscuta: " + com::Utf16ToUtf8(com::Utf16View(arg.c_str(), arg.size())) +
               "\r\nFolosire: VostelServer.exe [/RegServer [/Force] | /UnregServer]",
           true);
      return 2;
    }
  }

  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  const std::wstring exe = server::ModulePath(nullptr);
  int code = 0;
  if (registerIt || unregisterIt) {
    server::Registration r{server::ServerKind::LocalServer, exe, exe, force || server::ForceFromEnvironment()};
    HRESULT hr = registerIt ? server::RegisterServer(r) : server::UnregisterServer(r);
    if (FAILED(hr)) {
      Tell("VostelServer.exe: " + com::OleErrorMessage(hr), true);
      code = 1;
    }
  } else {
    code = Serve(exe);
  }
  CoUninitialize();
  return code;
}
