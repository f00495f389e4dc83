// Calls on the server object by name (IDispatch), for clients that have no
// declaration of the interface: scripting languages and late-bound callers.
// Where the platform offers type information, the server's program gives its
// objects an Automation that answers from the type library; an object
// without one answers no names.
#pragma once

#include "com/unknown.h"
#include "vostel/VostelServer_TLB.h"

namespace server {

class Automation {
 public:
  virtual ~Automation() = default;
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
  virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
  // Runs the operation `id` on `self` with the caller's arguments. A failure
  // of the operation comes back as DISP_E_EXCEPTION with its description in
  // *exception, as scripting clients expect.
  virtual HRESULT Invoke(IVostelObject* self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception, UINT* argError) = 0;
};

}  // namespace server
