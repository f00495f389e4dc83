// One call of an IVostelObject operation as data, and the two adapters
// between calls and frames that everything generic is built on:
//  - FrameObject: an IVostelObject whose every method packs its arguments
//    into a CallFrame and hands it to HandleCall (servers, fakes, proxies).
//  - CallThrough: unpacks a frame into a real call on any IVostelObject
//    (stubs, tracing decorators).
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "vostel/VostelServer_TLB.h"
#include "vostel/operations.h"

namespace vostel {

// The arguments of one call: one VARIANT per parameter, in declaration order.
// In parameters hold the caller's values (copied, except an in VARIANT that
// a forwarded call borrows: a document of a hundred megabytes is not copied on
// its way to the handler); out parameters start as VT_I4 0
// (out LONG), VT_R8 0 (out double), VT_BSTR null (out BSTR) or VT_EMPTY (out
// VARIANT) and receive the answer. The frame owns every value it did not
// borrow.
class CallFrame {
 public:
  explicit CallFrame(const OperationInfo& op);
  ~CallFrame();
  CallFrame(CallFrame&&) noexcept;
  CallFrame& operator=(CallFrame&&) = delete;
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

  const OperationInfo& op() const { return *op_; }
  size_t size() const { return args_.size(); }
  ParamKind kind(size_t i) const { return op_->params[i].kind; }
  VARIANT& operator[](size_t i) { return args_[i]; }
  const VARIANT& operator[](size_t i) const { return args_[i]; }

  // Typed reads of in parameters. Text is UTF-8; a null BSTR reads as "".
  std::string Text(size_t i) const;
  LONG Long(size_t i) const;

  // Typed writes of out parameters; each replaces the value held.
  void SetLong(size_t i, LONG value);
  void SetDouble(size_t i, double value);
  void SetText(size_t i, std::string_view utf8);
  // Takes ownership of *value's contents and leaves *value VT_EMPTY.
  void SetVariant(size_t i, VARIANT* value);

  // Puts every out parameter back to its starting value (a failed call answers no outs).
  void ResetOuts();

  // The index of the n-th out parameter (0-based), for handlers that fill the
  // outs in order; -1 when there is none.
  int OutIndex(int n) const;

  // Conversions between a frame slot and the argument of a real call, used
  // by FrameObject and CallThrough. Load copies an in value into slot i (out
  // pointers load nothing); Borrow does the same but leaves an in VARIANT
  // where it is, so the caller's value must outlive the frame (FrameObject
  // borrows for the call it forwards); Store moves an out value from slot i to where the
  // caller's pointer points (in values store nothing).
  void Load(size_t i, BSTR v);
  void Load(size_t i, LONG v);
  void Load(size_t i, const VARIANT& v);
  void Load(size_t, BSTR*) {}
  void Load(size_t, LONG*) {}
  void Load(size_t, double*) {}
  void Load(size_t, VARIANT*) {}
  template <class T>
  void Borrow(size_t i, T v) { Load(i, v); }
  void Borrow(size_t i, const VARIANT& v);
  void Store(size_t, BSTR) {}
  void Store(size_t, LONG) {}
  void Store(size_t, const VARIANT&) {}
  void Store(size_t i, BSTR* out);
  void Store(size_t i, LONG* out);
  void Store(size_t i, double* out);
  void Store(size_t i, VARIANT* out);

 private:
  void Reset(size_t i);
  // Empties slot i: frees what the frame owns there, forgets a borrowed value.
  void Clear(size_t i);
  const OperationInfo* op_;
  std::vector<VARIANT> args_;
  std::vector<bool> borrowed_;  // per slot: the value is the caller's
};

// Reference counting and IDispatch shared by every frame-based implementation.
// Objects start with one reference, which their creator adopts.
class FrameObject : public IVostelObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // The interface is called through its vtable; no type information is offered.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override;

#define VOSTEL_FRAME_OPERATION(position, name, ...)                                   \
  HRESULT STDMETHODCALLTYPE name(VOSTEL_FOR_EACH(VOSTEL_PARAM_DECL, __VA_ARGS__)) override { \
    return Forward(position, VOSTEL_FOR_EACH(VOSTEL_PARAM_NAME, __VA_ARGS__));          \
  }
#define VOSTEL_FRAME_RESERVED(position) \
  HRESULT STDMETHODCALLTYPE Reserved##position() override { return Forward(position); }
  VOSTEL_OPERATIONS(VOSTEL_FRAME_OPERATION, VOSTEL_FRAME_RESERVED)
#undef VOSTEL_FRAME_OPERATION
#undef VOSTEL_FRAME_RESERVED

 protected:
  FrameObject() = default;
  virtual ~FrameObject() = default;

  // Handles one call. On success the frame's outs go back to the caller; on
  // failure the caller gets the failure code and empty outs. Must not throw.
  virtual HRESULT HandleCall(CallFrame& frame) = 0;

 private:
  template <class... A>
  HRESULT Forward(int position, A... args);

  std::atomic<ULONG> references_{1};
};

// Calls the operation of `frame` on `target` with the frame's in values and
// stores the answers in the frame's outs. Returns the call's HRESULT.
HRESULT CallThrough(IVostelObject* target, CallFrame& frame);

// --- implementation of the forwarding template -----------------------------

namespace detail {
template <class T> bool IsNullOut(T) { return false; }
template <class T> bool IsNullOut(T* p) { return p == nullptr; }
inline bool IsNullOut(BSTR) { return false; }
}  // namespace detail

template <class... A>
HRESULT FrameObject::Forward(int position, A... args) {
  if ((detail::IsNullOut(args) || ...)) return E_POINTER;
  CallFrame frame(*FindOperation(position));
  size_t i = 0;
  (frame.Borrow(i++, args), ...);
  HRESULT hr;
  try {
    hr = HandleCall(frame);
  } catch (...) {
    hr = E_UNEXPECTED;  // exceptions never cross an interface call
  }
  if (FAILED(hr)) frame.ResetOuts();
  i = 0;
  (frame.Store(i++, args), ...);
  (void)i;
  return hr;
}

}  // namespace vostel
