// Error information: the description, source and help reference that an
// object leaves for its caller beside a failure HRESULT, kept per thread.
#pragma once

#include <string>
#include <string_view>

#include "com/unknown.h"

#ifndef _WIN32  // the platform's own headers declare these

inline constexpr IID IID_IErrorInfo = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ICreateErrorInfo = {0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ISupportErrorInfo = {0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

struct IErrorInfo : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) = 0;
};

struct ICreateErrorInfo : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR szSource) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR szDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR szHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) = 0;
};

// Implemented by objects that set error information, to tell callers for
// which of their interfaces it is meaningful.
struct ISupportErrorInfo : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

extern "C" {

// Replaces the calling thread's error information (null clears it); the
// slot holds its own reference.  Always S_OK.
HRESULT WINAPI SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// Hands the calling thread's error information to the caller (who releases
// it) and clears the slot.  S_OK, or S_FALSE with *pperrinfo null when there
// is none; E_INVALIDARG for a null output.
HRESULT WINAPI GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
// A new, empty error information object (E_OUTOFMEMORY, E_INVALIDARG).
HRESULT WINAPI CreateErrorInfo(ICreateErrorInfo** pperrinfo);

}  // extern "C"

#endif  // _WIN32

namespace com {

// For implementations of interface methods: sets the thread's error
// information to `description` and `source` and returns `hr`, so that
//   return com::ReportError(E_INVALIDARG, "No company selected");
// gives the caller both the code and the text.
HRESULT ReportError(HRESULT hr, std::string_view description, std::string_view source = "") noexcept;

// Takes the calling thread's error information and returns its description
// ("" when there is none), leaving the slot empty.
std::string TakeErrorDescription();

}  // namespace com
