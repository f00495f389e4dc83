/*
 * Converts between lists of UTF-8 lines and one-dimensional string arrays held in variants.
 * MakeStringArray builds a zero-based BSTR vector and moves each converted line straight into its
 * cell. ReadTexts goes the other way and accepts an array of strings or of variants holding
 * strings, passed directly or by reference. It reports the first problem as a fault with the
 * offending type, dimension count or index, instead of throwing. ReadTextList is the throwing
 * form, for callers that need only the texts.
 */
#include "com/textlist.h"

#include <new>
#include <type_traits>

#include "com/bstr.h"
#include "com/hresult.h"
#include "com/olecheck.h"
#include "com/safearray.h"

namespace com {

namespace {

// Fills a new string array from `utf8`; with `consume`, frees each line once
// its element holds the text.
template <class Lines>
Variant StringArrayOf(Lines& utf8, bool consume) {
  // Zero-based, with one cell per line.
  SafeArray array = SafeArray::CreateVector(VT_BSTR, 0, static_cast<ULONG>(utf8.size()));
  for (size_t i = 0; i < utf8.size(); ++i) {
    Bstr text(utf8[i]);
    if constexpr (!std::is_const_v<Lines>) {
      // Swapping with an empty string frees each line as soon as it is converted, so peak memory
      // stays near one copy of the text. The const overload never reaches this branch.
      if (consume) std::string().swap(utf8[i]);
    }
    // The cell takes over the string; no other reference to the array exists.
    BSTR* cell = nullptr;
    LONG index = static_cast<LONG>(i);
    // Writing the pointer into the cell moves the string in, without the copy that
    // SafeArrayPutElement would make.
    if (FAILED(SafeArrayPtrOfIndex(array.Get(), &index, reinterpret_cast<void**>(&cell)))) throw std::bad_alloc();
    *cell = text.Detach();
  }
  return Variant(std::move(array));
}

}  // namespace

Variant MakeStringArray(const std::vector<std::string>& utf8) { return StringArrayOf(utf8, false); }

Variant MakeStringArray(std::vector<std::string>&& utf8) {
  Variant array = StringArrayOf(utf8, true);
  // The lines are already empty; this also releases the vector's own storage.
  std::vector<std::string>().swap(utf8);
  return array;
}

namespace {

TextListRead Fault(TextListFault fault, VARTYPE vt = VT_EMPTY) {
  TextListRead r;
  r.fault = fault;
  r.vt = vt;
  return r;
}

TextListRead ElementFault(TextListFault fault, int64_t index, VARTYPE vt = VT_EMPTY) {
  TextListRead r = Fault(fault, vt);
  r.index = index;
  return r;
}

}  // namespace

TextListRead ReadTexts(const VARIANT& arg) {
  const VARIANT* v = &arg;
  // Only one level of variant reference is followed.
  if (v->vt == (VT_BYREF | VT_VARIANT)) {
    if (!v->pvarVal) return Fault(TextListFault::kNullReference);
    v = v->pvarVal;
  }
  if (!(v->vt & VT_ARRAY)) return Fault(TextListFault::kNotAnArray, v->vt);
  // A by-reference array whose pointer is null counts as a null array.
  SAFEARRAY* array = (v->vt & VT_BYREF) ? (v->pparray ? *v->pparray : nullptr) : v->parray;
  if (!array) return Fault(TextListFault::kNullArray);
  const VARTYPE element = v->vt & VT_TYPEMASK;
  if (element != VT_BSTR && element != VT_VARIANT) return Fault(TextListFault::kElementType, element);
  const UINT dims = SafeArrayGetDim(array);
  if (dims != 1) {
    TextListRead r = Fault(TextListFault::kDimensions);
    r.dims = dims;
    return r;
  }
  LONG low = 0, high = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &low)) || FAILED(SafeArrayGetUBound(array, 1, &high)))
    return Fault(TextListFault::kBounds);
  TextListRead r;
  // An empty array is a success with no items.
  if (high < low) return r;
  // The count is computed in 64 bits, so bounds spanning the whole LONG range do not overflow.
  r.items.reserve(static_cast<size_t>(static_cast<int64_t>(high) - low + 1));
  // i is 64-bit, so the loop still ends when high is the largest LONG.
  for (int64_t i = low; i <= high; ++i) {
    LONG index = static_cast<LONG>(i);
    if (element == VT_BSTR) {
      BSTR text = nullptr;
      if (FAILED(SafeArrayGetElement(array, &index, &text))) return ElementFault(TextListFault::kUnreadableElement, i);
      // GetElement returns a string the caller owns, which Bstr::Adopt takes over before
      // conversion.
      r.items.push_back(Bstr::Adopt(text).ToUtf8());
      continue;
    }
    Variant item;
    if (FAILED(SafeArrayGetElement(array, &index, item.Out())))
      return ElementFault(TextListFault::kUnreadableElement, i);
    const VARIANT& value = item.Get();
    // Variant elements may hold a string or a reference to one; a null reference is read as a null
    // string.
    if (value.vt == (VT_BYREF | VT_BSTR))
      r.items.push_back(BstrToUtf8(value.pbstrVal ? *value.pbstrVal : nullptr));
    else if (value.vt == VT_BSTR)
      r.items.push_back(BstrToUtf8(value.bstrVal));
    else
      return ElementFault(TextListFault::kElementNotText, i, value.vt);
  }
  return r;
}

std::vector<std::string> ReadTextList(const VARIANT& v) {
  TextListRead read = ReadTexts(v);
  // Any fault, along with its index or type, is reduced to this one message.
  if (!read.ok()) throw Error("Variant is not a list of texts");
  return std::move(read.items);
}

}  // namespace com
