/*
 * Implements CallFrame, which keeps one VARIANT per parameter of an operation and a flag per slot
 * saying whether the frame owns that value, and the two adapters built on it. FrameObject supplies
 * IUnknown reference counting and an IDispatch that offers no names or type information. Its
 * generated methods hand each call to HandleCall as a frame. CallThrough goes the other way: it
 * resets a frame's outs, points the real method's parameters at the frame's slots and, on failure,
 * resets the outs again so the caller gets no partial answer. Every write to a slot clears that
 * slot first.
 */
#include "vostel/call_frame.h"

#include <cstring>
#include <utility>

namespace vostel {

// Each slot is VariantInit'ed before Reset because Reset begins with Clear, and Clear must see a
// valid VARIANT to free or forget.
CallFrame::CallFrame(const OperationInfo& op)
    : op_(&op), args_(op.params.size()), borrowed_(op.params.size(), false) {
  for (size_t i = 0; i < args_.size(); ++i) {
    VariantInit(&args_[i]);
    Reset(i);
  }
}

CallFrame::~CallFrame() {
  for (size_t i = 0; i < args_.size(); ++i) Clear(i);
}

// The source's vectors are emptied explicitly so that its destructor finds no slots to clear that
// now belong to the new frame.
CallFrame::CallFrame(CallFrame&& other) noexcept
    : op_(other.op_), args_(std::move(other.args_)), borrowed_(std::move(other.borrowed_)) {
  other.args_.clear();
  other.borrowed_.clear();
}

// A borrowed slot is only forgotten, because its value belongs to the caller. An owned slot goes
// through VariantClear, which frees a BSTR, array or interface held there and leaves the slot
// VT_EMPTY.
void CallFrame::Clear(size_t i) {
  if (borrowed_[i]) {
    VariantInit(&args_[i]);
    borrowed_[i] = false;
  } else {
    VariantClear(&args_[i]);
  }
}

// Gives slot i the starting value its ParamKind calls for, for example OutDouble becomes VT_R8
// 0.0. Variant kinds keep the VT_EMPTY that Clear left.
void CallFrame::Reset(size_t i) {
  Clear(i);
  VARIANT& v = args_[i];
  switch (kind(i)) {
    case ParamKind::InLong:
    case ParamKind::OutLong:
      v.vt = VT_I4;
      v.lVal = 0;
      break;
    case ParamKind::OutDouble:
      v.vt = VT_R8;
      v.dblVal = 0;
      break;
    case ParamKind::InBstr:
    case ParamKind::OutBstr:
      v.vt = VT_BSTR;
      v.bstrVal = nullptr;
      break;
    case ParamKind::InVariant:
    case ParamKind::OutVariant:
      break;
  }
}

void CallFrame::ResetOuts() {
  for (size_t i = 0; i < args_.size(); ++i)
    if (IsOut(kind(i))) Reset(i);
}

// Counts down n on out slots only. For parameters (InLong, OutLong, InBstr, OutBstr), OutIndex(1)
// returns 3, and OutIndex(2) runs off the end and returns -1.
int CallFrame::OutIndex(int n) const {
  for (size_t i = 0; i < args_.size(); ++i)
    if (IsOut(kind(i)) && n-- == 0) return static_cast<int>(i);
  return -1;
}

std::string CallFrame::Text(size_t i) const {
  const VARIANT& v = args_[i];
  // A slot that is not a BSTR also reads as an empty string.
  if (v.vt != VT_BSTR) return {};
  return com::BstrToUtf8(v.bstrVal);
}

LONG CallFrame::Long(size_t i) const { return args_[i].vt == VT_I4 ? args_[i].lVal : 0; }

void CallFrame::SetLong(size_t i, LONG value) {
  Clear(i);
  args_[i].vt = VT_I4;
  args_[i].lVal = value;
}

void CallFrame::SetDouble(size_t i, double value) {
  Clear(i);
  args_[i].vt = VT_R8;
  args_[i].dblVal = value;
}

void CallFrame::SetText(size_t i, std::string_view utf8) {
  // The new string is built before the slot is cleared; Detach then hands its ownership to the
  // slot.
  com::Bstr text(utf8);
  Clear(i);
  args_[i].vt = VT_BSTR;
  args_[i].bstrVal = text.Detach();
}

// The VARIANT struct is copied bit for bit, which moves ownership into the slot; re-initialising
// *value stops its owner from freeing what the slot now holds.
void CallFrame::SetVariant(size_t i, VARIANT* value) {
  Clear(i);
  args_[i] = *value;  // the frame takes over what *value held
  VariantInit(value);
}

void CallFrame::Load(size_t i, BSTR v) {
  Clear(i);
  args_[i].vt = VT_BSTR;
  // The copy takes the BSTR's stored length, so embedded NUL characters survive; a null BSTR stays
  // null.
  args_[i].bstrVal = v ? SysAllocStringLen(v, SysStringLen(v)) : nullptr;
}

void CallFrame::Load(size_t i, LONG v) { SetLong(i, v); }

void CallFrame::Load(size_t i, const VARIANT& v) {
  Clear(i);
  // A copy that fails (an unsupported type) leaves the slot empty; the
  // handler then sees what it can read, never a half-copied value.
  if (FAILED(VariantCopy(&args_[i], const_cast<VARIANT*>(&v)))) VariantInit(&args_[i]);
}

// Marking the slot borrowed makes Clear and the destructor forget the value instead of freeing the
// caller's data.
void CallFrame::Borrow(size_t i, const VARIANT& v) {
  Clear(i);
  args_[i] = v;  // the caller keeps ownership; handlers only read in values
  borrowed_[i] = true;
}

void CallFrame::Store(size_t i, BSTR* out) {
  VARIANT& v = args_[i];
  *out = v.vt == VT_BSTR ? std::exchange(v.bstrVal, nullptr) : nullptr;
}

void CallFrame::Store(size_t i, LONG* out) { *out = args_[i].vt == VT_I4 ? args_[i].lVal : 0; }

void CallFrame::Store(size_t i, double* out) { *out = args_[i].vt == VT_R8 ? args_[i].dblVal : 0; }

void CallFrame::Store(size_t i, VARIANT* out) {
  *out = args_[i];  // [out]: whatever *out held is the caller's to have released
  VariantInit(&args_[i]);
}

// --- FrameObject -------------------------------------------------------------

HRESULT FrameObject::QueryInterface(REFIID riid, void** object) {
  // All three interface IDs return the same pointer, since IVostelObject derives from IDispatch
  // and IUnknown.
  if (!object) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDispatch) ||
      IsEqualGUID(riid, IID_IVostelObject)) {
    *object = static_cast<IVostelObject*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG FrameObject::AddRef() { return ++references_; }

ULONG FrameObject::Release() {
  // The count is kept in a local because this object may already be deleted when it is returned.
  ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT FrameObject::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT FrameObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT FrameObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return DISP_E_UNKNOWNNAME;
}

HRESULT FrameObject::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return DISP_E_MEMBERNOTFOUND;
}

// --- CallThrough -------------------------------------------------------------

namespace {

// The value a real call receives for a parameter of type T from frame slot i.
template <class T> struct Arg;
template <> struct Arg<BSTR> {
  // Each Arg specialisation turns slot i into the parameter type of the real method. In values are
  // read out, and out parameters point into the slot, whose type ResetOuts has already set.
  static BSTR Get(CallFrame& f, size_t i) { return f[i].vt == VT_BSTR ? f[i].bstrVal : nullptr; }
};
template <> struct Arg<LONG> {
  static LONG Get(CallFrame& f, size_t i) { return f.Long(i); }
};
template <> struct Arg<VARIANT> {
  // Returned by value as a shallow copy: the callee sees the frame's contents but owns none of
  // them.
  static VARIANT Get(CallFrame& f, size_t i) { return f[i]; }  // borrowed: the frame keeps ownership
};
template <> struct Arg<LONG*> {
  static LONG* Get(CallFrame& f, size_t i) { return &f[i].lVal; }
};
template <> struct Arg<double*> {
  static double* Get(CallFrame& f, size_t i) { return &f[i].dblVal; }
};
template <> struct Arg<BSTR*> {
  static BSTR* Get(CallFrame& f, size_t i) { return &f[i].bstrVal; }
};
template <> struct Arg<VARIANT*> {
  static VARIANT* Get(CallFrame& f, size_t i) { return &f[i]; }
};

// The index sequence pairs each parameter type A with its position I, so parameter k is read from
// slot k.
template <class... A, size_t... I>
HRESULT ApplyImpl(IVostelObject* target, HRESULT (STDMETHODCALLTYPE IVostelObject::*method)(A...),
                  CallFrame& frame, std::index_sequence<I...>) {
  return (target->*method)(Arg<A>::Get(frame, I)...);
}

template <class... A>
HRESULT Apply(IVostelObject* target, HRESULT (STDMETHODCALLTYPE IVostelObject::*method)(A...),
              CallFrame& frame) {
  // Outs start at their empty values, as a callee expects of [out] slots.
  frame.ResetOuts();
  HRESULT hr = ApplyImpl(target, method, frame, std::index_sequence_for<A...>{});
  // A failing callee may have written some outs already; resetting frees them and puts back the
  // starting values.
  if (FAILED(hr)) frame.ResetOuts();
  return hr;
}

}  // namespace

HRESULT CallThrough(IVostelObject* target, CallFrame& frame) {
  if (!target) return E_POINTER;
  // The operation's position picks the method. Reserved positions take no arguments, and a
  // position not listed gives E_INVALIDARG.
  switch (frame.op().position) {
#define VOSTEL_CALL_OPERATION(position, name, ...) \
  case position: return Apply(target, &IVostelObject::name, frame);
#define VOSTEL_CALL_RESERVED(position) \
  case position: return target->Reserved##position();
    VOSTEL_OPERATIONS(VOSTEL_CALL_OPERATION, VOSTEL_CALL_RESERVED)
#undef VOSTEL_CALL_OPERATION
#undef VOSTEL_CALL_RESERVED
  }
  return E_INVALIDARG;
}

}  // namespace vostel
