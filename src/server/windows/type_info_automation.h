// Calls by name on the server object from the platform's type information:
// the names, dispatch identifiers and parameter types come from
// IVostelObject's entry in the server's type library, and the platform's
// DispInvoke turns a call by name into the vtable call.
#pragma once

#include <memory>
#include <string>

#include "com/unknown.h"
#include "server/object/automation.h"

namespace server {

class TypeInfoAutomation final : public Automation {
 public:
  // Reads IVostelObject's type information from the type library in `file`
  // (a .tlb, or a module holding one as resource TYPELIB 1). On failure
  // returns the HRESULT with error information naming the file.
  static HRESULT Load(const std::wstring& file, std::shared_ptr<Automation>* out);

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  // A failure of the operation itself comes back as DISP_E_EXCEPTION with
  // the operation's code and its error information in *exception.
  HRESULT Invoke(IVostelObject* self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError) override;

 private:
  explicit TypeInfoAutomation(com::ComPtr<ITypeInfo> info) : info_(std::move(info)) {}
  com::ComPtr<ITypeInfo> info_;
};

}  // namespace server
