#include "remote/marshal.h"

#include <capnp/any.h>
#include <kj/vector.h>

#include <bit>
#include <cstring>
#include <limits>

namespace vostel::remote {
namespace {

static_assert(std::endian::native == std::endian::little,
              "scalars travel as their in-memory bytes, which the wire defines as little-endian");

// Types carried as raw bytes: scalars in Variant.bits, array elements in Array.raw.
struct FixedType {
  VARTYPE vt;
  unsigned size;
};
constexpr FixedType kFixedTypes[] = {
    {VT_I1, 1},   {VT_UI1, 1},  {VT_I2, 2},  {VT_UI2, 2},  {VT_I4, 4},   {VT_UI4, 4},
    {VT_INT, 4},  {VT_UINT, 4}, {VT_I8, 8},  {VT_UI8, 8},  {VT_R4, 4},   {VT_R8, 8},
    {VT_CY, 8},   {VT_DATE, 8}, {VT_BOOL, 2}, {VT_ERROR, 4}, {VT_DECIMAL, 16},
};

// Size of a fixed type, 0 for any other.  VT_DECIMAL is fixed in arrays only;
// as a scalar it fills the whole VARIANT and travels in Variant.bytes.
unsigned FixedSize(VARTYPE vt) {
  for (const FixedType& t : kFixedTypes)
    if (t.vt == vt) return t.size;
  return 0;
}

constexpr size_t kDecimalValueOffset = 2;  // DECIMAL's wReserved overlays the VARIANT's vt
constexpr size_t kDecimalValueBytes = sizeof(DECIMAL) - kDecimalValueOffset;

uint64_t Words(uint64_t bytes) { return (bytes + 7) / 8; }

// The strings of an array travel as their byte lengths (one UInt32 each,
// kNullString for a null BSTR) and their code units one after the other in
// blobs of at most kMaxBlobBytes; an element never straddles two blobs.
constexpr uint32_t kNullString = 0xFFFFFFFFu;
// Cap'n Proto's largest blob, which is also its longest list.
constexpr uint64_t kMaxBlobBytes = kMaxArrayElements;

// Wire words of the string blocks for `count` strings of `text` bytes in
// all: the lengths, and at most 2 * text / kMaxBlobBytes + 1 blobs (two
// neighbouring blobs together hold more than kMaxBlobBytes), each with its
// pointer and padding.
uint64_t StringBlocksWords(uint64_t count, uint64_t text) {
  uint64_t blobs = 2 * text / kMaxBlobBytes + 1;
  return 2 + Words(4 * count) + Words(text) + 2 * blobs;
}

// Wire words of one Variant struct and of one Array struct, pointers included.
constexpr uint64_t kVariantWords = 4;
constexpr uint64_t kArrayWords = 8;

// What the values of one message may make this side allocate, counted as
// they are read, so that a peer's message costs at most kMaxMessageBytes
// however its elements are packed (a null string or an empty struct on the
// wire still becomes an element in memory).
class ReadBudget {
 public:
  // Takes `bytes` from what is left; false when they do not fit.
  bool Take(uint64_t bytes) {
    if (bytes > left_) return false;
    left_ -= bytes;
    return true;
  }

 private:
  uint64_t left_ = kMaxMessageBytes;
};

// Bytes that one allocation costs beyond its payload (the heap's own
// bookkeeping, a BSTR's length and terminator), for ReadBudget.
constexpr uint64_t kAllocationOverhead = 32;

// Holds a SAFEARRAY's data accessed for the life of the guard.
class DataAccess {
 public:
  explicit DataAccess(SAFEARRAY* psa) : psa_(psa) {
    locked_ = SUCCEEDED(SafeArrayAccessData(psa_, &data_));
    if (!locked_) data_ = nullptr;
  }
  ~DataAccess() {
    if (locked_) SafeArrayUnaccessData(psa_);
  }
  DataAccess(const DataAccess&) = delete;
  DataAccess& operator=(const DataAccess&) = delete;
  void* data() const { return data_; }

 private:
  SAFEARRAY* psa_;
  void* data_ = nullptr;
  bool locked_ = false;
};

// Bounds of dimension `d` (1-based) of an array: the descriptor lists the last dimension first.
const SAFEARRAYBOUND& Bound(const SAFEARRAY* psa, unsigned d) { return psa->rgsabound[psa->cDims - d]; }

// Elements of an array, or UINT64_MAX when they overflow.
uint64_t ElementCount(const SAFEARRAY* psa) {
  uint64_t count = 1;
  for (unsigned d = 1; d <= psa->cDims; ++d) {
    count *= Bound(psa, d).cElements;
    if (count > kMaxArrayElements) return std::numeric_limits<uint64_t>::max();
  }
  return count;
}

uint64_t EncodedSizeAt(const VARIANT& v, int depth);

uint64_t ArraySize(VARTYPE et, SAFEARRAY* psa, int depth) {
  constexpr uint64_t kNo = std::numeric_limits<uint64_t>::max();
  if (!psa) return 0;
  if (psa->cDims < 1 || psa->cDims > kMaxArrayDims || depth >= kMaxArrayNesting) return kNo;
  uint64_t count = ElementCount(psa);
  if (count == kNo) return kNo;
  uint64_t words = kArrayWords + 1 + psa->cDims;
  if (unsigned size = FixedSize(et)) return count * size > kMaxBlobBytes ? kNo : 8 * (words + Words(count * size));
  DataAccess access(psa);
  if (count && !access.data()) return kNo;
  if (et == VT_BSTR) {
    const BSTR* items = static_cast<const BSTR*>(access.data());
    uint64_t text = 0;
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t length = SysStringByteLen(items[i]);
      if (length > kMaxBlobBytes) return kNo;
      text += length;
    }
    return 8 * (words + StringBlocksWords(count, text));
  }
  if (et == VT_VARIANT) {
    const VARIANT* items = static_cast<const VARIANT*>(access.data());
    uint64_t bytes = 8 * (words + 1);
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t item = EncodedSizeAt(items[i], depth + 1);
      if (item == kNo) return kNo;
      bytes += item;
    }
    return bytes;
  }
  return kNo;
}

uint64_t EncodedSizeAt(const VARIANT& v, int depth) {
  constexpr uint64_t kNo = std::numeric_limits<uint64_t>::max();
  if (v.vt & VT_BYREF) {
    com::Variant value;
    if (FAILED(VariantCopyInd(value.Out(), &v)) || (value.vt() & VT_BYREF)) return kNo;
    return EncodedSizeAt(value.Get(), depth);
  }
  uint64_t own = 8 * kVariantWords;
  if (v.vt & VT_ARRAY) {
    uint64_t array = ArraySize(static_cast<VARTYPE>(v.vt & ~VT_ARRAY), v.parray, depth);
    return array == kNo ? kNo : own + array;
  }
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return own;
    case VT_BSTR:
      return SysStringByteLen(v.bstrVal) > kMaxBlobBytes ? kNo : own + 8 * Words(SysStringByteLen(v.bstrVal));
    case VT_DECIMAL:
      return own + 16;
    default:
      return FixedSize(v.vt) ? own : kNo;
  }
}

HRESULT WriteAt(const VARIANT& v, wire::Variant::Builder out, int depth);

// Writes `count` strings as their lengths and blobs: one pass for the
// lengths and the blob sizes, one that copies each string's code units
// straight into its place in the message.
HRESULT WriteStrings(const BSTR* items, uint64_t count, wire::Array::Builder out) {
  auto lengths = out.initStringLengths(static_cast<unsigned>(count));
  kj::Vector<uint64_t> blobs;
  uint64_t filling = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (!items[i]) {
      lengths.set(static_cast<unsigned>(i), kNullString);
      continue;
    }
    uint64_t length = SysStringByteLen(items[i]);
    if (length > kMaxBlobBytes) return E_INVALIDARG;
    lengths.set(static_cast<unsigned>(i), static_cast<uint32_t>(length));
    if (filling + length > kMaxBlobBytes) {
      blobs.add(filling);
      filling = 0;
    }
    filling += length;
  }
  if (filling) blobs.add(filling);
  if (blobs.empty()) return S_OK;
  auto list = out.initStringBytes(static_cast<unsigned>(blobs.size()));
  unsigned blob = 0;
  kj::byte* at = list.init(0, static_cast<unsigned>(blobs[0])).begin();
  kj::byte* end = at + blobs[0];
  for (uint64_t i = 0; i < count; ++i) {
    size_t length = items[i] ? SysStringByteLen(items[i]) : 0;
    if (!length) continue;
    if (at == end) {
      ++blob;
      at = list.init(blob, static_cast<unsigned>(blobs[blob])).begin();
      end = at + blobs[blob];
    }
    std::memcpy(at, items[i], length);
    at += length;
  }
  return S_OK;
}

HRESULT WriteArray(VARTYPE et, SAFEARRAY* psa, wire::Array::Builder out, int depth) {
  if (psa->cDims < 1 || psa->cDims > kMaxArrayDims || depth >= kMaxArrayNesting) return E_INVALIDARG;
  uint64_t count = ElementCount(psa);
  if (count > kMaxArrayElements) return E_INVALIDARG;
  out.setElementType(et);
  auto bounds = out.initBounds(psa->cDims);
  for (unsigned d = 1; d <= psa->cDims; ++d) {
    bounds[d - 1].setLower(Bound(psa, d).lLbound);
    bounds[d - 1].setCount(Bound(psa, d).cElements);
  }
  unsigned size = FixedSize(et);
  if (!size && et != VT_BSTR && et != VT_VARIANT) return DISP_E_BADVARTYPE;
  DataAccess access(psa);
  if (count && !access.data()) return E_UNEXPECTED;
  if (size) {
    if (psa->cbElements != size) return DISP_E_BADVARTYPE;
    if (count * size > kMaxBlobBytes) return E_INVALIDARG;
    out.setRaw(kj::arrayPtr(static_cast<const kj::byte*>(access.data()), count * size));
  } else if (et == VT_BSTR) {
    HRESULT hr = WriteStrings(static_cast<const BSTR*>(access.data()), count, out);
    if (FAILED(hr)) return hr;
  } else {
    const VARIANT* items = static_cast<const VARIANT*>(access.data());
    auto variants = out.initVariants(static_cast<unsigned>(count));
    for (uint64_t i = 0; i < count; ++i) {
      HRESULT hr = WriteAt(items[i], variants[static_cast<unsigned>(i)], depth + 1);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

HRESULT WriteAt(const VARIANT& v, wire::Variant::Builder out, int depth) {
  if (v.vt & VT_BYREF) {
    com::Variant value;
    if (FAILED(VariantCopyInd(value.Out(), &v)) || (value.vt() & VT_BYREF)) return DISP_E_BADVARTYPE;
    return WriteAt(value.Get(), out, depth);
  }
  out.setVt(v.vt);
  if (v.vt & VT_ARRAY) {
    if (v.vt & ~(VT_ARRAY | VT_TYPEMASK)) return DISP_E_BADVARTYPE;
    if (!v.parray) return S_OK;  // an array variant without an array stays so
    return WriteArray(static_cast<VARTYPE>(v.vt & VT_TYPEMASK), v.parray, out.initArray(), depth);
  }
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return S_OK;
    case VT_BSTR:
      if (SysStringByteLen(v.bstrVal) > kMaxBlobBytes) return E_INVALIDARG;
      if (v.bstrVal) out.setBytes(BstrBytes(v.bstrVal));
      return S_OK;
    case VT_DECIMAL:
      out.setBytes(kj::arrayPtr(reinterpret_cast<const kj::byte*>(&v) + kDecimalValueOffset, kDecimalValueBytes));
      return S_OK;
    default:
      break;
  }
  unsigned size = FixedSize(v.vt);
  if (!size) return DISP_E_BADVARTYPE;
  uint64_t bits = 0;
  std::memcpy(&bits, &v.llVal, size);
  out.setBits(bits);
  return S_OK;
}

// Checks that only the payload field `expected` of a Variant is present.
bool OnlyPayload(wire::Variant::Reader in, bool bits, bool bytes, bool array) {
  return (bits || in.getBits() == 0) && (bytes || !in.hasBytes()) && (array || !in.hasArray());
}

HRESULT ReadAt(wire::Variant::Reader in, VARIANT* out, int depth, ReadBudget& budget);

// Whether the elements of a list of variants take bytes on the wire: a list
// of empty structs claims any length for nothing, so it is malformed.
bool ElementsCarryBytes(capnp::List<wire::Variant>::Reader list) {
  if (list.size() == 0) return true;
  capnp::AnyStruct::Reader first = capnp::AnyList::Reader(list).as<capnp::List<capnp::AnyStruct>>()[0];
  return first.getDataSection().size() != 0 || first.getPointerSection().size() != 0;
}

// Reads strings from their lengths and blobs into `items` (as many as there
// are lengths, all null on entry): each element's bytes must lie whole in
// the blob being used up, and the blobs must be used up exactly, none empty.
// On failure the strings read so far stay in `items` for the caller to free.
HRESULT ReadStrings(capnp::List<uint32_t>::Reader lengths, capnp::List<capnp::Data>::Reader blobs, BSTR* items,
                    ReadBudget& budget) {
  unsigned blob = 0;
  capnp::Data::Reader bytes;  // the blob being used up; empty before the first
  size_t at = 0;
  for (unsigned i = 0; i < lengths.size(); ++i) {
    uint32_t length = lengths[i];
    if (length == kNullString) continue;
    if (length && at == bytes.size()) {
      if (blob == blobs.size()) return kBadStubData;  // past the last blob
      bytes = blobs[blob++];
      at = 0;
      if (bytes.size() == 0) return kBadStubData;
    }
    if (length > bytes.size() - at) return kBadStubData;  // past the end of its blob
    if (!budget.Take(uint64_t{length} + kAllocationOverhead)) return kBadStubData;
    items[i] = SysAllocStringByteLen(reinterpret_cast<const char*>(bytes.begin() + at), length);
    if (!items[i]) return E_OUTOFMEMORY;
    at += length;
  }
  // Nothing may be left over: neither bytes of the last blob nor whole blobs.
  if (at != bytes.size() || blob != blobs.size()) return kBadStubData;
  return S_OK;
}

HRESULT ReadArray(VARTYPE et, wire::Array::Reader in, VARIANT* out, int depth, ReadBudget& budget) {
  if (depth >= kMaxArrayNesting || in.getElementType() != et) return kBadStubData;
  auto bounds = in.getBounds();
  if (bounds.size() < 1 || bounds.size() > kMaxArrayDims) return kBadStubData;
  SAFEARRAYBOUND sab[kMaxArrayDims];
  uint64_t count = 1;
  for (unsigned d = 0; d < bounds.size(); ++d) {
    sab[d].lLbound = bounds[d].getLower();
    sab[d].cElements = bounds[d].getCount();
    // The highest index must be a LONG too.
    if (sab[d].cElements && int64_t{sab[d].lLbound} + sab[d].cElements - 1 > std::numeric_limits<LONG>::max())
      return kBadStubData;
    count *= sab[d].cElements;
    if (count > kMaxArrayElements) return kBadStubData;
  }
  unsigned size = FixedSize(et);
  bool raw = size != 0, strings = et == VT_BSTR, variants = et == VT_VARIANT;
  if (!raw && !strings && !variants) return kBadStubData;
  bool blocks = in.hasStringLengths() || in.hasStringBytes();
  if (in.hasRaw() != (raw && count) || (in.hasStrings() && !strings) || (blocks && !strings) ||
      (in.hasStrings() && blocks) || (in.hasVariants() && !variants))
    return kBadStubData;
  // Each list is fetched once: every fetch counts against the traversal limit.
  capnp::Data::Reader raw_bytes;
  capnp::List<capnp::Data>::Reader string_list;
  capnp::List<uint32_t>::Reader string_lengths;
  capnp::List<capnp::Data>::Reader string_blobs;
  capnp::List<wire::Variant>::Reader variant_list;
  if (raw && count) raw_bytes = in.getRaw();
  if (strings && !blocks) string_list = in.getStrings();
  if (blocks) {
    string_lengths = in.getStringLengths();
    string_blobs = in.getStringBytes();
  }
  if (variants) variant_list = in.getVariants();
  if (raw && raw_bytes.size() != count * size) return kBadStubData;
  if (strings && (blocks ? string_lengths.size() : string_list.size()) != count) return kBadStubData;
  if (blocks && !count && string_blobs.size()) return kBadStubData;  // bytes of no element
  if (variants && (variant_list.size() != count || !ElementsCarryBytes(variant_list))) return kBadStubData;
  // The descriptor and the elements, before anything is allocated.
  uint64_t element_bytes = raw ? size : strings ? sizeof(BSTR) : sizeof(VARIANT);
  if (!budget.Take(sizeof(SAFEARRAY) + bounds.size() * sizeof(SAFEARRAYBOUND) + count * element_bytes +
                   2 * kAllocationOverhead))
    return kBadStubData;

  com::SafeArray array = com::SafeArray::Adopt(SafeArrayCreate(et, bounds.size(), sab));
  if (!array) return E_OUTOFMEMORY;
  if (count) {
    DataAccess access(array.Get());
    if (!access.data()) return E_UNEXPECTED;
    if (raw) {
      if (et == VT_DECIMAL) {
        // Each element must be a valid DECIMAL: scale 0..28, sign 0 or DECIMAL_NEG.
        for (uint64_t i = 0; i < count; ++i) {
          DECIMAL d;
          std::memcpy(&d, raw_bytes.begin() + i * size, size);
          if (d.scale > 28 || (d.sign != 0 && d.sign != DECIMAL_NEG)) return kBadStubData;
        }
      }
      std::memcpy(access.data(), raw_bytes.begin(), raw_bytes.size());
    } else if (blocks) {
      HRESULT hr = ReadStrings(string_lengths, string_blobs, static_cast<BSTR*>(access.data()), budget);
      if (FAILED(hr)) return hr;
    } else if (strings) {
      // Null elements are null pointers in the list; empty strings are empty blobs.
      auto pointers = capnp::AnyList::Reader(string_list).as<capnp::List<capnp::AnyPointer>>();
      BSTR* items = static_cast<BSTR*>(access.data());
      for (unsigned i = 0; i < count; ++i) {
        if (pointers[i].isNull()) continue;
        capnp::Data::Reader bytes = string_list[i];
        if (!budget.Take(bytes.size() + kAllocationOverhead)) return kBadStubData;
        bool ok;
        items[i] = BstrFromBytes(bytes, &ok);
        if (!ok) return E_OUTOFMEMORY;
      }
    } else {
      VARIANT* items = static_cast<VARIANT*>(access.data());
      for (unsigned i = 0; i < count; ++i) {
        HRESULT hr = ReadAt(variant_list[i], &items[i], depth + 1, budget);
        if (FAILED(hr)) return hr;
      }
    }
  }
  out->vt = static_cast<VARTYPE>(VT_ARRAY | et);
  out->parray = array.Detach();
  return S_OK;
}

HRESULT ReadAt(wire::Variant::Reader in, VARIANT* out, int depth, ReadBudget& budget) {
  VARTYPE vt = in.getVt();
  if (vt & VT_ARRAY) {
    VARTYPE et = static_cast<VARTYPE>(vt & ~VT_ARRAY);
    if (!OnlyPayload(in, false, false, true)) return kBadStubData;
    if (!in.hasArray()) {
      // An array variant without an array; only for element types that exist.
      if (!FixedSize(et) && et != VT_BSTR && et != VT_VARIANT) return kBadStubData;
      out->vt = vt;
      out->parray = nullptr;
      return S_OK;
    }
    return ReadArray(et, in.getArray(), out, depth, budget);
  }
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
      if (!OnlyPayload(in, false, false, false)) return kBadStubData;
      out->vt = vt;
      return S_OK;
    case VT_BSTR: {
      if (!OnlyPayload(in, false, true, false)) return kBadStubData;
      BSTR s = nullptr;
      if (in.hasBytes()) {
        capnp::Data::Reader bytes = in.getBytes();
        if (!budget.Take(bytes.size() + kAllocationOverhead)) return kBadStubData;
        bool ok;
        s = BstrFromBytes(bytes, &ok);
        if (!ok) return E_OUTOFMEMORY;
      }
      out->vt = VT_BSTR;
      out->bstrVal = s;
      return S_OK;
    }
    case VT_DECIMAL: {
      if (!OnlyPayload(in, false, true, false)) return kBadStubData;
      capnp::Data::Reader bytes = in.getBytes();
      if (bytes.size() != kDecimalValueBytes) return kBadStubData;
      DECIMAL d{};
      std::memcpy(reinterpret_cast<kj::byte*>(&d) + kDecimalValueOffset, bytes.begin(), kDecimalValueBytes);
      if (d.scale > 28 || (d.sign != 0 && d.sign != DECIMAL_NEG)) return kBadStubData;
      out->decVal = d;
      out->vt = VT_DECIMAL;
      return S_OK;
    }
    default:
      break;
  }
  unsigned size = FixedSize(vt);
  if (!size || !OnlyPayload(in, true, false, false)) return kBadStubData;
  uint64_t bits = in.getBits();
  if (size < 8 && (bits >> (8 * size)) != 0) return kBadStubData;
  out->llVal = 0;
  std::memcpy(&out->llVal, &bits, size);
  out->vt = vt;
  return S_OK;
}

bool TypeFits(ParamKind kind, VARTYPE vt) {
  switch (kind) {
    case ParamKind::InBstr:
    case ParamKind::OutBstr:
      return vt == VT_BSTR;
    case ParamKind::InLong:
    case ParamKind::OutLong:
      return vt == VT_I4;
    case ParamKind::OutDouble:
      return vt == VT_R8;
    case ParamKind::InVariant:
    case ParamKind::OutVariant:
      return true;
  }
  return false;
}

bool InDirection(ParamKind kind, Direction direction) { return IsOut(kind) == (direction == Direction::Out); }

}  // namespace

capnp::ReaderOptions WireReaderOptions() {
  capnp::ReaderOptions options;
  options.traversalLimitInWords = kMaxMessageBytes / 8;
  options.nestingLimit = 64;
  return options;
}

kj::ArrayPtr<const kj::byte> BstrBytes(BSTR s) {
  return kj::arrayPtr(reinterpret_cast<const kj::byte*>(s), SysStringByteLen(s));
}

BSTR BstrFromBytes(capnp::Data::Reader bytes, bool* ok) {
  static const char kNothing = 0;
  const char* from = bytes.size() ? reinterpret_cast<const char*>(bytes.begin()) : &kNothing;
  BSTR s = SysAllocStringByteLen(from, static_cast<UINT>(bytes.size()));
  *ok = s != nullptr;
  return s;
}

uint64_t EncodedSize(const VARIANT& v) { return EncodedSizeAt(v, 0); }

HRESULT WriteVariant(const VARIANT& v, wire::Variant::Builder out) { return WriteAt(v, out, 0); }

namespace {

HRESULT ReadVariantWithin(wire::Variant::Reader in, VARIANT* out, ReadBudget& budget) {
  HRESULT hr = ReadAt(in, out, 0, budget);
  if (FAILED(hr)) VariantInit(out);
  return hr;
}

}  // namespace

HRESULT ReadVariant(wire::Variant::Reader in, VARIANT* out) {
  ReadBudget budget;
  HRESULT hr = ReadAt(in, out, 0, budget);
  if (FAILED(hr)) VariantInit(out);
  return hr;
}

unsigned ParamCount(const OperationInfo& op, Direction direction) {
  unsigned n = 0;
  for (const ParamInfo& p : op.params)
    if (InDirection(p.kind, direction)) ++n;
  return n;
}

uint64_t EncodedSize(const CallFrame& frame, Direction direction) {
  uint64_t total = 0;
  for (size_t i = 0; i < frame.size(); ++i) {
    if (!InDirection(frame.kind(i), direction)) continue;
    uint64_t size = EncodedSize(frame[i]);
    if (size == std::numeric_limits<uint64_t>::max()) return size;
    total += size;
  }
  return total;
}

HRESULT WriteParams(const CallFrame& frame, Direction direction, capnp::List<wire::Variant>::Builder list) {
  unsigned n = 0;
  for (size_t i = 0; i < frame.size(); ++i) {
    if (!InDirection(frame.kind(i), direction)) continue;
    HRESULT hr = WriteVariant(frame[i], list[n++]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT WhyCannotTravel(const CallFrame& frame, Direction direction) {
  capnp::MallocMessageBuilder scratch;
  auto list = scratch.initRoot<wire::Object::CallResults>().initOuts(ParamCount(frame.op(), direction));
  HRESULT hr = WriteParams(frame, direction, list);
  return FAILED(hr) ? hr : kMessageTooLarge;
}

HRESULT ReadParams(capnp::List<wire::Variant>::Reader list, Direction direction, CallFrame* frame) {
  if (list.size() != ParamCount(frame->op(), direction) || !ElementsCarryBytes(list)) return kBadStubData;
  ReadBudget budget;  // shared by the message's values
  unsigned n = 0;
  HRESULT hr = S_OK;
  for (size_t i = 0; i < frame->size() && SUCCEEDED(hr); ++i) {
    ParamKind kind = frame->kind(i);
    if (!InDirection(kind, direction)) continue;
    wire::Variant::Reader in = list[n++];
    if (!TypeFits(kind, in.getVt())) {
      hr = kBadStubData;
      break;
    }
    VARIANT value;
    VariantInit(&value);
    hr = ReadVariantWithin(in, &value, budget);
    if (SUCCEEDED(hr)) frame->SetVariant(i, &value);
  }
  if (FAILED(hr)) {
    // Put this direction's values back to where a fresh frame has them.
    CallFrame fresh(frame->op());
    for (size_t i = 0; i < frame->size(); ++i) {
      if (!InDirection(frame->kind(i), direction)) continue;
      VARIANT blank;
      VariantInit(&blank);
      VariantCopy(&blank, &fresh[i]);
      frame->SetVariant(i, &blank);
    }
  }
  return hr;
}

}  // namespace vostel::remote
