// The platform's per-thread error information (SetErrorInfo, GetErrorInfo,
// CreateErrorInfo), for Linux.
#include "com/errorinfo.h"

#include <atomic>
#include <mutex>
#include <new>
#include <string>

#include "com/bstr.h"
#include "com/utf.h"

namespace {

// The error information object behind CreateErrorInfo: written through
// ICreateErrorInfo by the object that fails, read through IErrorInfo by its
// caller.
class ErrorInfo final : public IErrorInfo, public ICreateErrorInfo {
 public:
  // IUnknown and IErrorInfo both give the IErrorInfo base, so an IUnknown query always returns the
  // same pointer; any other IID leaves *ppvObject null.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IErrorInfo) {
      *ppvObject = static_cast<IErrorInfo*>(this);
    } else if (riid == IID_ICreateErrorInfo) {
      *ppvObject = static_cast<ICreateErrorInfo*>(this);
    } else {
      *ppvObject = nullptr;
      return E_NOINTERFACE;
    }
    // Each successful query hands the caller a reference of its own to release.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // refs_ is atomic, so counts from different threads are not lost; the object deletes itself
    // when the last reference goes.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) override {
    if (!pGUID) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    *pGUID = guid_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSource(BSTR* out) override { return Read(source_, out); }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR* out) override { return Read(description_, out); }
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* out) override { return Read(helpFile_, out); }
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) override {
    if (!pdwHelpContext) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    *pdwHelpContext = helpContext_;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) override {
    std::lock_guard lock(mutex_);
    guid_ = rguid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR text) override { return Write(source_, text); }
  HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR text) override { return Write(description_, text); }
  HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR text) override { return Write(helpFile_, text); }
  HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) override {
    std::lock_guard lock(mutex_);
    helpContext_ = dwHelpContext;
    return S_OK;
  }

 private:
  // Private, so the object ends only through Release.
  ~ErrorInfo() = default;

  // Gives the caller a new BSTR of its own to free; an empty field, as after a null Set, still
  // reads back as an empty string.
  HRESULT Read(const std::u16string& field, BSTR* out) {
    if (!out) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    *out = SysAllocStringLen(field.data(), static_cast<UINT>(field.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  // Copying the text may throw std::bad_alloc, which becomes E_OUTOFMEMORY so that no exception
  // crosses the interface. A null text stores the empty string.
  HRESULT Write(std::u16string& field, LPOLESTR text) {
    try {
      std::lock_guard lock(mutex_);
      field = text ? std::u16string(text) : std::u16string();
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

  // Starts at 1 for the reference CreateErrorInfo hands to its caller.
  std::atomic<ULONG> refs_{1};
  // Every field is read and written under this lock.
  std::mutex mutex_;
  GUID guid_ = GUID_NULL;
  std::u16string source_;
  std::u16string description_;
  std::u16string helpFile_;
  DWORD helpContext_ = 0;
};

// The calling thread's error information.
thread_local com::ComPtr<IErrorInfo> t_errorInfo;

}  // namespace

extern "C" {

HRESULT WINAPI SetErrorInfo(ULONG, IErrorInfo* perrinfo) {
  // Taking the old value out empties the slot before the new one goes in.
  com::ComPtr<IErrorInfo> old = std::move(t_errorInfo);
  t_errorInfo = com::ComPtr<IErrorInfo>(perrinfo);
  return S_OK;  // `old` is released last, after the slot is consistent
}

HRESULT WINAPI GetErrorInfo(ULONG, IErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = t_errorInfo.Detach();
  return *pperrinfo ? S_OK : S_FALSE;
}

HRESULT WINAPI CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  // nothrow new turns an allocation failure into E_OUTOFMEMORY with *pperrinfo null rather than an
  // exception.
  ErrorInfo* info = new (std::nothrow) ErrorInfo();
  *pperrinfo = info;
  return info ? S_OK : E_OUTOFMEMORY;
}

}  // extern "C"
