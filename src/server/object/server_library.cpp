// The entry points of the in-process server library libVostelServer.so,
// through which activation creates the reference server's class object and
// registration writes its entry in the class registry.
#include <dlfcn.h>

#include "com/errorinfo.h"
#include "registry/registry.h"
#include "server/object/class_factory.h"
#include "vostel/VostelServer_TLB.h"

#define VOSTEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// What keeps the library loaded; lives as long as the library.
server::ModuleUsage& Usage() {
  static server::ModuleUsage usage;
  return usage;
}

std::string ThisLibraryPath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ThisLibraryPath), &info) || !info.dli_fname) return {};
  return info.dli_fname;
}

}  // namespace

VOSTEL_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualCLSID(clsid, CLSID_VostelObject)) return CLASS_E_CLASSNOTAVAILABLE;
  try {
    auto factory = com::ComPtr<IClassFactory>::Adopt(
        new server::ClassFactory(&Usage(), [] { return server::LoadSettings(); }));
    return factory->QueryInterface(riid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

VOSTEL_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() { return Usage().InUse() ? S_FALSE : S_OK; }

VOSTEL_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer() {
  std::string path = ThisLibraryPath();
  if (path.empty()) return com::ReportError(E_FAIL, "Calea bibliotecii VostelServer nu poate fi aflata", "VostelServer");
  return com::RegisterClassInprocServer(CLSID_VostelObject, path, "VostelServer");
}

VOSTEL_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return com::UnregisterClassInprocServer(CLSID_VostelObject);
}
