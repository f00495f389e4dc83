#include "server/windows/type_info_automation.h"

#include <vector>

#include "com/errorinfo.h"
#include "com/utf.h"
#include "vostel/VostelServer_TLB.h"

namespace server {

namespace {

using com::Narrow;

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

// The out parameters of an operation that scripting languages cannot fill
// directly: they pass every variable as a reference to a VARIANT, while the
// operation writes a LONG, a double or a BSTR. Such an argument gets a value
// of the parameter's own type for the call, which goes back into the
// caller's variant afterwards (as the platform's own dispatch does for
// VARIANT parameters).
class TypedOuts {
 public:
  // Rewrites `params` in place; Restore must follow the call.
  TypedOuts(ITypeInfo* info, DISPID id, DISPPARAMS* params) : params_(params) {
    if (!params || params->cArgs == 0 || params->cNamedArgs != 0) return;
    FUNCDESC* function = Find(info, id);
    if (!function) return;
    if (function->cParams == static_cast<SHORT>(params->cArgs)) {
      original_.assign(params->rgvarg, params->rgvarg + params->cArgs);
      values_.resize(params->cArgs);
      for (UINT i = 0; i < params->cArgs; ++i) {
        // Arguments come last parameter first.
        const TYPEDESC& type = function->lprgelemdescParam[params->cArgs - 1 - i].tdesc;
        VARIANT& arg = params->rgvarg[i];
        if (V_VT(&arg) != (VT_VARIANT | VT_BYREF) || !V_VARIANTREF(&arg) || type.vt != VT_PTR) continue;
        VARTYPE pointee = type.lptdesc->vt;
        if (pointee != VT_I4 && pointee != VT_INT && pointee != VT_R8 && pointee != VT_BSTR) continue;
        if (pointee == VT_INT) pointee = VT_I4;
        VariantInit(&values_[i]);
        V_VT(&values_[i]) = pointee;
        V_VT(&arg) = pointee | VT_BYREF;
        V_BYREF(&arg) = &values_[i].lVal;  // the union's start, whichever member
        if (pointee == VT_R8) V_BYREF(&arg) = &V_R8(&values_[i]);
        if (pointee == VT_BSTR) V_BYREF(&arg) = &V_BSTR(&values_[i]);
        rewritten_ = true;
      }
    }
    info->ReleaseFuncDesc(function);
  }

  // The description of the method `id`, or null. Found by looking at each
  // (the index the platform reports for an identifier does not always count
  // the inherited methods that the descriptions include).
  static FUNCDESC* Find(ITypeInfo* info, DISPID id) {
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes))) return nullptr;
    const WORD count = attributes->cFuncs;
    info->ReleaseTypeAttr(attributes);
    for (UINT i = 0; i < count; ++i) {
      FUNCDESC* function = nullptr;
      if (FAILED(info->GetFuncDesc(i, &function))) continue;
      if (function->memid == id && function->invkind == INVOKE_FUNC) return function;
      info->ReleaseFuncDesc(function);
    }
    return nullptr;
  }

  // Puts the caller's arguments back; after a successful call the values go
  // into the caller's variants.
  void Restore(bool succeeded) {
    if (!rewritten_) return;
    for (UINT i = 0; i < params_->cArgs; ++i) {
      params_->rgvarg[i] = original_[i];
      if (V_VT(&values_[i]) == VT_EMPTY) continue;
      if (succeeded) {
        VARIANT* target = V_VARIANTREF(&original_[i]);
        VariantClear(target);
        *target = values_[i];  // moves the BSTR
      } else {
        VariantClear(&values_[i]);
      }
    }
  }

 private:
  DISPPARAMS* params_;
  std::vector<VARIANT> original_;
  std::vector<VARIANT> values_;
  bool rewritten_ = false;
};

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
  TypedOuts outs(info_.Get(), id, params);
  HRESULT hr = DispInvoke(self, info_.Get(), id, flags, params, result, exception, argError);
  outs.Restore(SUCCEEDED(hr));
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
