// CoVostelObject: creating the document server through activation, with the
// messages the console shows when that fails.
#include <string>

#include "activation/activation.h"
#include "com/olecheck.h"
#include "com/utf.h"
#include "vostel/VostelServer_TLB.h"
#include "activation/server_creation.h"

namespace {


// The extra null check also covers a query that reports success but yields nothing. In both cases
// the caller gets a com::Error with fixed text instead of an HRESULT.
com::ComPtr<IVostelObject> AsVostelObject(const com::ComPtr<IUnknown>& object) {
  com::ComPtr<IVostelObject> server;
  if (FAILED(object.As(&server, IID_IVostelObject)) || !server) throw com::Error("Interface not supported");
  return server;
}

}  // namespace

// Error information is cleared so that OleErrorMessage cannot describe an earlier failure.
// IUnknown is asked for first, so a class without IVostelObject ends in "Interface not supported"
// rather than in an E_NOINTERFACE message with the ClassID.
com::ComPtr<IVostelObject> CoVostelObject::Create() {
  SetErrorInfo(0, nullptr);
  com::ComPtr<IUnknown> object;
  HRESULT hr = CoCreateInstance(CLSID_VostelObject, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                IID_IUnknown, object.PutVoid());
  if (FAILED(hr)) {
    throw com::OleError(hr, com::OleErrorMessage(hr) + ", ClassID: " + com::GuidToString(CLSID_VostelObject));
  }
  return AsVostelObject(object);
}

// The availability check comes first, so even this computer's name gives "DCOM not installed"
// without certificates. result.pItf is adopted before hr is checked, so its reference is released
// on every path. A call that succeeds with a failed result.hr still counts as a failure.
com::ComPtr<IVostelObject> CoVostelObject::CreateRemote(std::string_view MachineName) {
  if (!com::RemoteActivationAvailable()) throw com::Error("DCOM not installed");
  DWORD context = CLSCTX_REMOTE_SERVER;
  if (com::NamesThisComputer(MachineName)) context |= CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;
  std::u16string name = com::Utf8ToUtf16(MachineName);
  COSERVERINFO server_info{};
  server_info.pwszName = com::AsOle(name.data());
  MULTI_QI result{&IID_IUnknown, nullptr, S_OK};
  SetErrorInfo(0, nullptr);
  HRESULT hr = CoCreateInstanceEx(CLSID_VostelObject, nullptr, context, &server_info, 1, &result);
  com::ComPtr<IUnknown> object = com::ComPtr<IUnknown>::Adopt(result.pItf);
  if (SUCCEEDED(hr)) hr = result.hr;
  if (FAILED(hr)) {
    throw com::OleError(hr, com::OleErrorMessage(hr));
  }
  return AsVostelObject(object);
}

namespace vostel {

// Unlike CreateRemote, a Remote place uses only the remote context, even when the name is this
// computer's. The other two places each use exactly one context, with no fallback between them.
com::ComPtr<IVostelObject> CreateVostelObjectIn(ServerPlace place, std::string_view machine) {
  SetErrorInfo(0, nullptr);
  com::ComPtr<IUnknown> object;
  HRESULT hr = S_OK;
  if (place == ServerPlace::Remote) {
    if (!com::RemoteActivationAvailable()) throw com::Error("DCOM not installed");
    std::u16string name = com::Utf8ToUtf16(machine);
    COSERVERINFO server_info{};
    server_info.pwszName = com::AsOle(name.data());
    MULTI_QI result{&IID_IUnknown, nullptr, S_OK};
    hr = CoCreateInstanceEx(CLSID_VostelObject, nullptr, CLSCTX_REMOTE_SERVER, &server_info, 1, &result);
    object = com::ComPtr<IUnknown>::Adopt(result.pItf);
    if (SUCCEEDED(hr)) hr = result.hr;
  } else {
    DWORD context = place == ServerPlace::InProcess ? CLSCTX_INPROC_SERVER : CLSCTX_LOCAL_SERVER;
    hr = CoCreateInstance(CLSID_VostelObject, nullptr, context, IID_IUnknown, object.PutVoid());
  }
  if (FAILED(hr)) {
    throw com::OleError(hr, com::OleErrorMessage(hr) + ", ClassID: " + com::GuidToString(CLSID_VostelObject));
  }
  return AsVostelObject(object);
}

}  // namespace vostel
