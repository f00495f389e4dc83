#include "server/windows/type_info_automation.h"

#include "com/errorinfo.h"
#include "com/utf.h"
#include "vostel/VostelServer_TLB.h"

namespace server {

namespace {

std::string Narrow(const std::wstring& text) { return com::Utf16ToUtf8(com::Utf16View(text.c_str(), text.size())); }

// Moves the calling thread's error information into `exception`.
void FillException(HRESULT hr, EXCEPINFO* exception) {
  SysFreeString(exception->bstrSource);
  SysFreeString(exception->bstrDescription);
  SysFreeString(exception->bstrHelpFile);
  *exception = EXCEPINFO{};
  exception->scode = hr;
  com::ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) == S_OK && info) {
    info->GetDescription(&exception->bstrDescription);
    info->GetSource(&exception->bstrSource);
  }
  if (!exception->bstrDescription) {
    std::u16string text = com::Utf8ToUtf16(com::SystemErrorText(hr));
    if (!text.empty()) exception->bstrDescription = SysAllocStringLen(com::AsOle(text.data()), static_cast<UINT>(text.size()));
  }
}

}  // namespace

HRESULT TypeInfoAutomation::Load(const std::wstring& file, std::shared_ptr<Automation>* out) {
  if (!out) return E_POINTER;
  out->reset();
  com::ComPtr<ITypeLib> library;
  HRESULT hr = LoadTypeLibEx(file.c_str(), REGKIND_NONE, library.Put());
  com::ComPtr<ITypeInfo> info;
  if (SUCCEEDED(hr)) hr = library->GetTypeInfoOfGuid(IID_IVostelObject, info.Put());
  if (FAILED(hr)) {
    std::string why = com::SystemErrorText(hr);
    return com::ReportError(hr, "Biblioteca de tipuri din " + Narrow(file) + " nu poate fi citita" +
                                    (why.empty() ? std::string() : ": " + why),
                            "VostelServer");
  }
  out->reset(new TypeInfoAutomation(std::move(info)));
  return S_OK;
}

HRESULT TypeInfoAutomation::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT TypeInfoAutomation::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return info_.CopyTo(info);
}

HRESULT TypeInfoAutomation::GetIDsOfNames(LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  return DispGetIDsOfNames(info_.Get(), names, count, ids);
}

HRESULT TypeInfoAutomation::Invoke(IVostelObject* self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) {
  SetErrorInfo(0, nullptr);
  HRESULT hr = DispInvoke(self, info_.Get(), id, flags, params, result, exception, argError);
  if (!exception) return hr;
  if (hr == DISP_E_EXCEPTION && !exception->bstrDescription && !exception->pfnDeferredFillIn) {
    FillException(exception->scode ? exception->scode : E_FAIL, exception);
    return hr;
  }
  // The operation's own failure (not one of the dispatch layer's codes about
  // names and arguments): scripting clients read its text from *exception.
  if (FAILED(hr) && HRESULT_FACILITY(hr) != FACILITY_DISPATCH) {
    FillException(hr, exception);
    return DISP_E_EXCEPTION;
  }
  return hr;
}

}  // namespace server
