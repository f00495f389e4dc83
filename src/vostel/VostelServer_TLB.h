// The document server's interface as the console sees it: IVostelObject with
// all 171 operations in binary order, its identifiers, and the creator class.
#pragma once

#include <string_view>

#include "com/com.h"
#include "vostel/operation_table.h"

// {5A107267-CB15-40BD-B967-7E6C714B96BA}
inline constexpr IID IID_IVostelObject = {
    0x5A107267, 0xCB15, 0x40BD, {0xB9, 0x67, 0x7E, 0x6C, 0x71, 0x4B, 0x96, 0xBA}};
// {9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}
inline constexpr CLSID CLSID_VostelObject = {
    0x9FCBA6AD, 0xF7A3, 0x440D, {0xBD, 0xD1, 0xE7, 0xCC, 0x6C, 0x42, 0x72, 0x82}};

// A dual interface: after IUnknown's three and IDispatch's four methods come
// the server's own, position 1 at vtable slot 7. Positions the console never
// calls are declared as ReservedN so that every later slot stays in place.
struct IVostelObject : public IDispatch {
#define VOSTEL_DECLARE_OPERATION(position, name, ...) \
  virtual HRESULT STDMETHODCALLTYPE name(VOSTEL_FOR_EACH(VOSTEL_PARAM_DECL, __VA_ARGS__)) = 0;
#define VOSTEL_DECLARE_RESERVED(position) virtual HRESULT STDMETHODCALLTYPE Reserved##position() = 0;
  VOSTEL_OPERATIONS(VOSTEL_DECLARE_OPERATION, VOSTEL_DECLARE_RESERVED)
#undef VOSTEL_DECLARE_OPERATION
#undef VOSTEL_DECLARE_RESERVED
};

// Creates the server object and queries it for IVostelObject. Both throw
// com::Error on failure and return a held reference on success.
class CoVostelObject {
 public:
  // In-process or local server on this machine. On failure the message is
  // the system's text for the failure + ", ClassID: " + the class identifier
  // in braces, or "Interface not supported" for an object without IVostelObject.
  static com::ComPtr<IVostelObject> Create();
  // On the machine MachineName; in-process and local are also allowed when the
  // name is empty or names this computer. Without remote support the message is
  // "DCOM not installed".
  static com::ComPtr<IVostelObject> CreateRemote(std::string_view MachineName);
};
