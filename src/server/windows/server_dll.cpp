// The entry points of VostelServer.dll, the reference server as an
// in-process server of the platform: its class object, its unloading, and
// its registration (regsvr32).
#include <windows.h>
#include <objbase.h>

#include <memory>
#include <mutex>

#include "server/object/class_factory.h"
#include "server/windows/module_path.h"
#include "server/windows/registration.h"
#include "server/windows/type_info_automation.h"
#include "com/olecheck.h"
#include "server/windows/user_message.h"
#include "vostel/VostelServer_TLB.h"

namespace {

// What keeps the library loaded; lives as long as the library.
server::ModuleUsage& Usage() {
  static server::ModuleUsage usage;
  return usage;
}

// IVostelObject's type information from this library's own type library,
// read at the first creation and kept while the library is loaded.
HRESULT LoadAutomation(std::shared_ptr<server::Automation>* out) {
  static std::mutex mutex;
  static std::shared_ptr<server::Automation> loaded;
  std::lock_guard lock(mutex);
  if (!loaded) {
    HRESULT hr = server::TypeInfoAutomation::Load(server::ModulePath(server::ThisModule()), &loaded);
    if (FAILED(hr)) return hr;
  }
  *out = loaded;
  return S_OK;
}

server::Registration ThisLibrary() {
  const std::wstring path = server::ModulePath(server::ThisModule());
  return {server::ServerKind::InProcess, path, path, server::ForceFromEnvironment()};
}

// regsvr32 shows only the code: the text goes to the console it runs in.
HRESULT Reported(HRESULT hr) {
  if (FAILED(hr)) server::WriteToStandardError("VostelServer.dll: " + com::OleErrorMessage(hr));
  return hr;
}

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualCLSID(clsid, CLSID_VostelObject)) return CLASS_E_CLASSNOTAVAILABLE;
  try {
    std::shared_ptr<server::Automation> automation;
    if (HRESULT hr = LoadAutomation(&automation); FAILED(hr)) return hr;
    auto factory = com::ComPtr<IClassFactory>::Adopt(
        new server::ClassFactory(&Usage(), [] { return server::LoadSettings(); }, std::move(automation)));
    return factory->QueryInterface(riid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return Usage().InUse() ? S_FALSE : S_OK; }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  try {
    return Reported(server::RegisterServer(ThisLibrary()));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  try {
    return Reported(server::UnregisterServer(ThisLibrary()));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
