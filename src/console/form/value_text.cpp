/*
 * Turns the elements of a one-dimensional SAFEARRAY held in a VARIANT into UTF-8 text, handed one
 * by one to a callback. ForEachText reads each element by index through ReadElement and converts
 * it with VariantToText. ForEachTextView, for BSTR or VARIANT arrays, locks the data once and
 * converts string elements straight from memory into one reused buffer. It falls back to the
 * per-element path for other elements or array shapes. Conversion failures throw com::Error with
 * messages that name the variant type as TypeName spells it.
 */
#include "console/form/value_text.h"

#include <cstdio>
#include <cstring>

#include "com/bstr.h"
#include "com/hresult.h"
#include "com/olecheck.h"
#include "com/safearray.h"

namespace console {
namespace {

// Type names as the console's error messages spell them.
std::string TypeName(VARTYPE vt) {
  // Indexed by VARTYPE value, from VT_EMPTY at 0 to VT_UI8 at 21. Value 15 has no type and shows
  // in the same hex form as unknown values.
  static constexpr const char* kNames[] = {
      "Empty",   "Null",    "Smallint", "Integer", "Single",   "Double", "Currency", "Date",
      "OleStr",  "Dispatch", "Error",   "Boolean", "Variant",  "Unknown", "Decimal", "$000F",
      "ShortInt", "Byte",   "Word",     "LongWord", "Int64",   "UInt64",
  };
  // Flags are stripped before the lookup and then named as prefixes. For example,
  // VT_BYREF|VT_ARRAY|VT_I4 gives "ByRef Array Integer", and a base of 36 gives "$0024".
  const VARTYPE base = vt & VT_TYPEMASK;
  std::string name;
  if (base < std::size(kNames)) {
    name = kNames[base];
  } else {
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%04X", static_cast<unsigned>(base));
    name = buf;
  }
  if (vt & VT_ARRAY) name = "Array " + name;
  if (vt & VT_BYREF) name = "ByRef " + name;
  return name;
}

[[noreturn]] void ThrowCannotConvert(VARTYPE vt) {
  throw com::Error("Could not convert variant of type (" + TypeName(vt) + ") into type (OleStr)");
}

// The array a variant holds, directly or through a reference; null if none.
SAFEARRAY* ArrayOf(const VARIANT& v) {
  const VARIANT* p = &v;
  // Only one level of VT_BYREF|VT_VARIANT indirection is followed.
  if (p->vt == (VT_BYREF | VT_VARIANT)) {
    if (!p->pvarVal) return nullptr;
    p = p->pvarVal;
  }
  if (!(p->vt & VT_ARRAY)) return nullptr;
  if (p->vt & VT_BYREF) return p->pparray ? *p->pparray : nullptr;
  return p->parray;
}

// Reads element `index` of a one-dimensional array as a variant.
com::Variant ReadElement(SAFEARRAY* psa, LONG index) {
  if (SafeArrayGetDim(psa) != 1) throw com::Error("Variant or safe array index out of bounds");
  VARTYPE vt = VT_EMPTY;
  HRESULT hr = SafeArrayGetVartype(psa, &vt);
  // The size check keeps a raw element copy from writing more than the type's own size. If
  // SafeArrayGetVartype fails, vt is still VT_EMPTY and the message reads "Array Empty".
  if (FAILED(hr) || com::ElementSizeOf(vt) != SafeArrayGetElemsize(psa)) ThrowCannotConvert(VT_ARRAY | vt);
  com::Variant element;
  if (vt == VT_VARIANT) {
    hr = SafeArrayGetElement(psa, &index, element.Out());
  } else {
    VARIANT raw;
    std::memset(&raw, 0, sizeof raw);
    // A DECIMAL fills the whole VARIANT, including its vt field, so it is written at decVal and vt
    // is set only afterwards. Every other type is written at the union. The memset leaves any
    // unwritten bytes zero.
    hr = SafeArrayGetElement(psa, &index, vt == VT_DECIMAL ? static_cast<void*>(&raw.decVal) : &raw.llVal);
    if (SUCCEEDED(hr)) {
      raw.vt = vt;
      element.Attach(raw);
    }
  }
  // A bad index gets the console's own message; any other failure goes through OleCheck.
  if (hr == DISP_E_BADINDEX) throw com::Error("Variant or safe array index out of bounds");
  com::OleCheck(hr);
  return element;
}

// UTF-16 to UTF-8 into `out` (replacing what it held), unpaired surrogates
// as U+FFFD, as BstrToUtf8 converts.
void Utf16Into(std::string& out, const char16_t* s, std::size_t n) {
  // Clearing instead of reallocating lets a reused buffer keep its capacity across elements.
  out.clear();
  for (std::size_t i = 0; i < n; ++i) {
    char32_t c = s[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // A high surrogate followed by a low one combines into one code point. For example, 0xD83D
    // 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as the bytes F0 9F 98 80.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    // The encoded length depends on the range: below 0x800 takes two bytes, below 0x10000 three,
    // otherwise four. The final continuation byte is shared by all three.
    if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    } else {
      if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      }
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Keeps an array's data locked (and its address fixed) while it is read.
class AccessedData {
 public:
  explicit AccessedData(SAFEARRAY* psa) : psa_(psa) {
    // If access fails, data_ stays null, so the destructor makes no unmatched unaccess and the
    // caller falls back.
    if (psa_ && FAILED(SafeArrayAccessData(psa_, &data_))) data_ = nullptr;
  }
  ~AccessedData() {
    if (data_) SafeArrayUnaccessData(psa_);
  }
  AccessedData(const AccessedData&) = delete;
  AccessedData& operator=(const AccessedData&) = delete;
  void* Get() const { return data_; }

 private:
  SAFEARRAY* psa_;
  void* data_ = nullptr;
};

}  // namespace

void ForEachTextView(const VARIANT& v, const std::function<void(std::string_view)>& visit) {
  SAFEARRAY* psa = ArrayOf(v);
  if (!psa) return;
  LONG low = 0, high = -1;
  // The starting values make high below low, and a failed bound query returns before they matter.
  if (FAILED(SafeArrayGetLBound(psa, 1, &low)) || FAILED(SafeArrayGetUBound(psa, 1, &high))) return;
  if (high < low) return;
  VARTYPE vt = VT_EMPTY;
  // The direct read is used only for a one-dimensional BSTR or VARIANT array whose element size
  // matches its type.
  const bool strings = SafeArrayGetDim(psa) == 1 && SUCCEEDED(SafeArrayGetVartype(psa, &vt)) &&
                       (vt == VT_BSTR || vt == VT_VARIANT) && com::ElementSizeOf(vt) == SafeArrayGetElemsize(psa);
  AccessedData data(strings ? psa : nullptr);
  if (!strings || !data.Get()) {
    ForEachText(v, [&visit](std::string text) { visit(text); });
    return;
  }
  std::string text;
  // The counter is int64_t so that a high bound of 2147483647 ends the loop instead of
  // overflowing.
  for (int64_t i = low; i <= high; ++i) {
    const auto offset = static_cast<std::size_t>(i - low);
    BSTR s = nullptr;
    if (vt == VT_BSTR) {
      s = static_cast<BSTR*>(data.Get())[offset];
    } else if (const VARIANT& element = static_cast<VARIANT*>(data.Get())[offset]; element.vt == VT_BSTR) {
      s = element.bstrVal;
    } else {
      // Any other element goes the way ForEachText reads it.
      visit(VariantToText(ReadElement(psa, static_cast<LONG>(i)).Get()));
      continue;
    }
    // A null BSTR has length 0 and shows as an empty line.
    Utf16Into(text, com::AsUtf16(s), s ? SysStringLen(s) : 0);
    visit(text);
  }
}

void ForEachText(const VARIANT& v, const std::function<void(std::string)>& visit) {
  SAFEARRAY* psa = ArrayOf(v);
  if (!psa) return;
  LONG low = 0, high = -1;
  // Only dimension 1's bounds are taken. Unlike ForEachTextView there is no high < low check,
  // because the loop simply does not run. A multi-dimensional array throws in ReadElement at the
  // first index.
  if (FAILED(SafeArrayGetLBound(psa, 1, &low)) || FAILED(SafeArrayGetUBound(psa, 1, &high))) return;
  for (int64_t i = low; i <= high; ++i) visit(VariantToText(ReadElement(psa, static_cast<LONG>(i)).Get()));
}

std::string VariantToText(const VARIANT& v) {
  com::Variant value;
  // VariantCopyInd dereferences a by-reference value, so the switch sees the value's own type. A
  // failure reports the original vt.
  if (FAILED(VariantCopyInd(value.Out(), const_cast<VARIANT*>(&v)))) ThrowCannotConvert(v.vt);
  switch (value.vt()) {
    case VT_EMPTY: return std::string();
    case VT_BSTR: return com::BstrToUtf8(value.Get().bstrVal);
    case VT_NULL: ThrowCannotConvert(VT_NULL);
    // The automation library converts an error code to nothing: it shows as its number.
    case VT_ERROR: return std::to_string(value.Get().scode);
    default: break;
  }
  com::Variant text;
  // VARIANT_ALPHABOOL makes booleans come out as words rather than numbers.
  if (FAILED(VariantChangeType(text.Out(), &value.Get(), VARIANT_ALPHABOOL, VT_BSTR))) ThrowCannotConvert(value.vt());
  return com::BstrToUtf8(text.Get().bstrVal);
}

}  // namespace console
