// The platform's SAFEARRAY functions, for Linux.
#include "com/safearray.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "com/bstr.h"
#include "com/guid.h"
#include "com/hresult.h"
#include "com/unknown.h"
#include "com/variant.h"

// Each descriptor is preceded by 16 hidden bytes, as on the platform: the
// interface identifier of an interface array (FADF_HAVEIID) or, in the last
// 4 bytes, the element type (FADF_HAVEVARTYPE).
namespace {

// Size of the prefix in front of each descriptor. A GUID fills it exactly, while the element type
// uses only its last 4 bytes.
constexpr size_t kHidden = 16;
// Arrays with any of these flags use descriptor or data memory not obtained here. Destroy and
// redim never free or reallocate that memory, but they still clear its cells.
constexpr USHORT kOwnedElsewhere = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;
// Flags dropped by SafeArrayCopy, so the copy always owns and frees its own descriptor and data.
constexpr USHORT kNotCopied = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;
// Data blocks are limited to 2 GB, which no automation array reaches.
constexpr uint64_t kMaxDataBytes = 0x7FFFFFFF;
// Upper limit on the lock count; SafeArrayLock fails rather than go past it.
constexpr ULONG kMaxLocks = 0xFFFF;


// Feature flags for a new array of type vt. Types whose cells own a resource get the flag that
// ClearCells and CopyCell dispatch on. Interface types record an IID, and every other type records
// its VARTYPE in the hidden bytes.
USHORT TypeFeatures(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR:
      return FADF_BSTR | FADF_HAVEVARTYPE;
    case VT_UNKNOWN:
      return FADF_UNKNOWN | FADF_HAVEIID;
    case VT_DISPATCH:
      return FADF_DISPATCH | FADF_HAVEIID;
    case VT_VARIANT:
      return FADF_VARIANT | FADF_HAVEVARTYPE;
    default:
      return FADF_HAVEVARTYPE;
  }
}

// Start of the hidden prefix, which is also the pointer calloc returned in
// SafeArrayAllocDescriptor.
char* HiddenBytes(SAFEARRAY* psa) { return reinterpret_cast<char*>(psa) - kHidden; }

// Stored as a DWORD in hidden bytes 12 to 15, the same slot HiddenVartype reads.
void SetHiddenVartype(SAFEARRAY* psa, VARTYPE vt) {
  const DWORD value = vt;
  std::memcpy(HiddenBytes(psa) + kHidden - sizeof(DWORD), &value, sizeof value);
}

DWORD HiddenVartype(SAFEARRAY* psa) {
  DWORD value;
  std::memcpy(&value, HiddenBytes(psa) + kHidden - sizeof(DWORD), sizeof value);
  return value;
}

// SAFEARRAY already contains one bound, so only cDims - 1 further bounds are added; cDims must be
// at least 1.
size_t DescriptorBytes(UINT cDims) { return sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND); }

// Number of cells, or false when the data would be too large.
bool CellCount(const SAFEARRAY* psa, uint64_t* cells) {
  // Checking after each multiplication keeps n below 2^31 before the next factor, so the product
  // never overflows 64 bits. With no dimensions the count is 1.
  uint64_t n = 1;
  for (USHORT d = 0; d < psa->cDims; ++d) {
    n *= psa->rgsabound[d].cElements;
    if (n > kMaxDataBytes) return false;
  }
  *cells = n;
  // A count that fits can still fail here: 0x40000000 cells of 4 bytes come to 0x100000000 bytes,
  // which is over the limit.
  return n * psa->cbElements <= kMaxDataBytes;
}

// Returns 0 when the cell count itself overflows. When only the byte size is too large, the count
// is still returned.
uint64_t Cells(const SAFEARRAY* psa) {
  uint64_t n = 0;
  CellCount(psa, &n);
  return n;
}

// Byte offset of the cell at rgIndices (dimension 1 first, varying
// fastest); false when an index is out of bounds.
bool CellOffset(const SAFEARRAY* psa, const LONG* rgIndices, size_t* offset) {
  // rgIndices[d] belongs to dimension d + 1, whose bound sits at rgsabound[cDims - 1 - d]. For
  // bounds 1..2 and -1..1, the indices {2, 0} give positions 1 and 1. That is cell 1 + 1 * 2 = 3,
  // at byte offset 12 for 4-byte cells.
  uint64_t cell = 0;
  uint64_t stride = 1;
  for (USHORT d = 0; d < psa->cDims; ++d) {
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - 1 - d];
    // Computed in 64 bits, so a LONG index minus a negative lower bound cannot overflow.
    const int64_t pos = int64_t{rgIndices[d]} - b.lLbound;
    if (pos < 0 || pos >= int64_t{b.cElements}) return false;
    cell += static_cast<uint64_t>(pos) * stride;
    stride *= b.cElements;
  }
  *offset = static_cast<size_t>(cell * psa->cbElements);
  return true;
}

// Releases what `count` cells starting at `data` own, and zeroes them.
void ClearCells(USHORT features, ULONG cbElements, void* data, uint64_t count) {
  // A null data block, as left by SafeArrayDestroyData, has nothing to release.
  if (!data) return;
  char* p = static_cast<char*>(data);
  for (uint64_t i = 0; i < count; ++i, p += cbElements) {
    if (features & FADF_BSTR) {
      BSTR s;
      std::memcpy(&s, p, sizeof s);
      SysFreeString(s);
    } else if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
      IUnknown* u;
      std::memcpy(&u, p, sizeof u);
      if (u) u->Release();
    } else if (features & FADF_VARIANT) {
      VariantClear(reinterpret_cast<VARIANT*>(p));
    }
  }
  // Zeroing leaves each cell a null string, a null interface or an empty variant, so a later clear
  // finds nothing left to release.
  std::memset(data, 0, static_cast<size_t>(count * cbElements));
}

// Stores a copy of the element `src` (in the array's own cell format) into
// the empty cell `dst`.
HRESULT CopyCell(USHORT features, ULONG cbElements, const void* src, void* dst) {
  // dst is overwritten without any release, so it must not hold an element.
  if (features & FADF_BSTR) {
    BSTR s;
    std::memcpy(&s, src, sizeof s);
    BSTR copy = nullptr;
    if (s) {
      // Copies by byte length, so embedded nulls and odd byte counts survive. A null string stays
      // null rather than becoming an empty one.
      copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s));
      if (!copy) return E_OUTOFMEMORY;
    }
    std::memcpy(dst, &copy, sizeof copy);
  } else if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
    IUnknown* u;
    std::memcpy(&u, src, sizeof u);
    if (u) u->AddRef();
    std::memcpy(dst, &u, sizeof u);
  } else if (features & FADF_VARIANT) {
    VARIANT* d = static_cast<VARIANT*>(dst);
    VariantInit(d);
    // VariantInit first, so that VariantCopy finds an empty destination to clear.
    return VariantCopy(d, static_cast<const VARIANT*>(src));
  } else {
    std::memcpy(dst, src, cbElements);
  }
  return S_OK;
}

// Runs `body` with the array locked, so that it cannot be destroyed meanwhile.
template <class Body>
HRESULT WithLock(SAFEARRAY* psa, Body body) {
  // If locking fails, body never runs. The unlock result is ignored and the body's result is
  // returned.
  HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  hr = body();
  SafeArrayUnlock(psa);
  return hr;
}

// dimOneFirst lists dimension 1 first and is reversed into rgsabound, which holds the last
// dimension first: {{2, 1}, {3, -1}} gives rgsabound[0] = {3, -1}. Null bounds, zero dimensions or
// a type with no element size give null.
SAFEARRAY* CreateArray(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* dimOneFirst) {
  if (!dimOneFirst || !cDims || !com::ElementSizeOf(vt)) return nullptr;
  SAFEARRAY* psa = nullptr;
  if (FAILED(SafeArrayAllocDescriptorEx(vt, cDims, &psa))) return nullptr;
  for (UINT d = 0; d < cDims; ++d) psa->rgsabound[d] = dimOneFirst[cDims - 1 - d];
  // At this point only the descriptor exists, so destroying the descriptor frees everything.
  if (FAILED(SafeArrayAllocData(psa))) {
    SafeArrayDestroyDescriptor(psa);
    return nullptr;
  }
  return psa;
}

}  // namespace

extern "C" {

HRESULT WINAPI SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_POINTER;
  *ppsaOut = nullptr;
  // cDims is stored in a USHORT, so a larger count would be truncated.
  if (!cDims || cDims > 0xFFFF) return E_INVALIDARG;
  // calloc zeroes the hidden bytes and every field, so fFeatures, cLocks and pvData start at zero;
  // the caller sets cbElements.
  char* block = static_cast<char*>(std::calloc(1, kHidden + DescriptorBytes(cDims)));
  if (!block) return E_OUTOFMEMORY;
  SAFEARRAY* psa = reinterpret_cast<SAFEARRAY*>(block + kHidden);
  psa->cDims = static_cast<USHORT>(cDims);
  *ppsaOut = psa;
  return S_OK;
}

HRESULT WINAPI SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut) {
  const ULONG size = com::ElementSizeOf(vt);
  if (!size) return E_INVALIDARG;
  HRESULT hr = SafeArrayAllocDescriptor(cDims, ppsaOut);
  if (FAILED(hr)) return hr;
  SAFEARRAY* psa = *ppsaOut;
  psa->cbElements = size;
  psa->fFeatures = TypeFeatures(vt);
  // fFeatures must already be set, because SafeArraySetIID refuses arrays without FADF_HAVEIID.
  if (vt == VT_UNKNOWN) SafeArraySetIID(psa, IID_IUnknown);
  if (vt == VT_DISPATCH) SafeArraySetIID(psa, IID_IDispatch);
  if (psa->fFeatures & FADF_HAVEVARTYPE) SetHiddenVartype(psa, vt);
  return S_OK;
}

HRESULT WINAPI SafeArrayAllocData(SAFEARRAY* psa) {
  if (!psa || !psa->cbElements) return E_INVALIDARG;
  uint64_t cells;
  // A shape over the size limit is reported as out of memory.
  if (!CellCount(psa, &cells)) return E_OUTOFMEMORY;
  const size_t bytes = static_cast<size_t>(cells * psa->cbElements);
  // A zero-cell array still gets one byte, so pvData is non-null and SafeArrayCopy copies its data
  // as well. The zeroed cells are empty elements of every supported type.
  void* data = std::calloc(bytes ? bytes : 1, 1);
  if (!data) return E_OUTOFMEMORY;
  psa->pvData = data;
  return S_OK;
}

SAFEARRAY* WINAPI SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  return CreateArray(vt, cDims, rgsabound);
}

SAFEARRAY* WINAPI SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  const SAFEARRAYBOUND bound = {cElements, lLbound};
  return CreateArray(vt, 1, &bound);
}

HRESULT WINAPI SafeArrayDestroyData(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  // A locked array keeps its data; it must first be unlocked with SafeArrayUnlock or
  // SafeArrayUnaccessData.
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  // Elements are released even when the data block itself is not freed here.
  ClearCells(psa->fFeatures, psa->cbElements, psa->pvData, Cells(psa));
  if (!(psa->fFeatures & kOwnedElsewhere)) {
    std::free(psa->pvData);
    psa->pvData = nullptr;
  }
  return S_OK;
}

HRESULT WINAPI SafeArrayDestroyDescriptor(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  // Freeing starts at the hidden prefix, which is the pointer calloc returned.
  if (!(psa->fFeatures & kOwnedElsewhere)) std::free(HiddenBytes(psa));
  return S_OK;
}

HRESULT WINAPI SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  // Checked here too, so a locked array loses neither its data nor its descriptor.
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  HRESULT hr = SafeArrayDestroyData(psa);
  if (FAILED(hr)) return hr;
  return SafeArrayDestroyDescriptor(psa);
}

UINT WINAPI SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT WINAPI SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT WINAPI SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
  return S_OK;
}

HRESULT WINAPI SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
  *plUbound = static_cast<LONG>(int64_t{b.lLbound} + int64_t{b.cElements} - 1);
  return S_OK;
}

HRESULT WINAPI SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  // The order of tests matters: dispatch arrays carry FADF_HAVEIID too, so the dispatch test comes
  // before the plain interface test.
  if (psa->fFeatures & FADF_RECORD)
    *pvt = VT_RECORD;
  else if ((psa->fFeatures & (FADF_HAVEIID | FADF_DISPATCH)) == (FADF_HAVEIID | FADF_DISPATCH))
    *pvt = VT_DISPATCH;
  else if (psa->fFeatures & FADF_HAVEIID)
    *pvt = VT_UNKNOWN;
  else if (psa->fFeatures & FADF_HAVEVARTYPE)
    *pvt = static_cast<VARTYPE>(HiddenVartype(psa));
  else
    return E_INVALIDARG;
  return S_OK;
}

HRESULT WINAPI SafeArrayGetIID(SAFEARRAY* psa, GUID* pguid) {
  if (!psa || !pguid || !(psa->fFeatures & FADF_HAVEIID)) return E_INVALIDARG;
  // The IID fills all 16 hidden bytes.
  std::memcpy(pguid, HiddenBytes(psa), sizeof(GUID));
  return S_OK;
}

HRESULT WINAPI SafeArraySetIID(SAFEARRAY* psa, REFGUID guid) {
  if (!psa || !(psa->fFeatures & FADF_HAVEIID)) return E_INVALIDARG;
  std::memcpy(HiddenBytes(psa), &guid, sizeof(GUID));
  return S_OK;
}

HRESULT WINAPI SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  // Interlocked, as on the platform: arrays may be locked from several threads.
  if (__atomic_add_fetch(&psa->cLocks, 1, __ATOMIC_ACQ_REL) > kMaxLocks) {
    // Undoes this thread's increment, so other threads never see the count stay above kMaxLocks.
    __atomic_sub_fetch(&psa->cLocks, 1, __ATOMIC_ACQ_REL);
    return E_UNEXPECTED;
  }
  return S_OK;
}

HRESULT WINAPI SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  // A compare-and-swap loop rather than a plain decrement, so concurrent unlocks can never take
  // the count below zero. On a failed exchange, locks is reloaded and checked again.
  ULONG locks = __atomic_load_n(&psa->cLocks, __ATOMIC_ACQUIRE);
  do {
    if (!locks) return E_UNEXPECTED;
  } while (!__atomic_compare_exchange_n(&psa->cLocks, &locks, locks - 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
  return S_OK;
}

HRESULT WINAPI SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  // Every successful call must be paired with SafeArrayUnaccessData, which drops the same lock.
  HRESULT hr = SafeArrayLock(psa);
  *ppvData = SUCCEEDED(hr) ? psa->pvData : nullptr;
  return hr;
}

HRESULT WINAPI SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

// Takes no lock and makes no copy. The pointer leads straight into the cell and is good only as
// long as the data block.
HRESULT WINAPI SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) {
  if (!psa || !rgIndices || !ppvData) return E_INVALIDARG;
  size_t offset;
  if (!CellOffset(psa, rgIndices, &offset)) return DISP_E_BADINDEX;
  *ppvData = static_cast<char*>(psa->pvData) + offset;
  return S_OK;
}

HRESULT WINAPI SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!psa || !rgIndices || !pv) return E_INVALIDARG;
  // The lock keeps the array from being destroyed while the element is read.
  return WithLock(psa, [&]() -> HRESULT {
    size_t offset;
    if (!CellOffset(psa, rgIndices, &offset)) return DISP_E_BADINDEX;
    if (!psa->pvData) return E_UNEXPECTED;
    // pv receives a copy that the caller owns: a new string, an extra interface reference or a
    // copied variant.
    return CopyCell(psa->fFeatures, psa->cbElements, static_cast<char*>(psa->pvData) + offset, pv);
  });
}

HRESULT WINAPI SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!psa || !rgIndices) return E_INVALIDARG;
  // Only strings and interfaces are passed by value, and those may be null.
  if (!pv && !(psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH))) return E_INVALIDARG;
  return WithLock(psa, [&]() -> HRESULT {
    size_t offset;
    if (!CellOffset(psa, rgIndices, &offset)) return DISP_E_BADINDEX;
    if (!psa->pvData) return E_UNEXPECTED;
    char* cell = static_cast<char*>(psa->pvData) + offset;
    // Here pv is a VARIANT pointer, and VariantCopy clears the old cell before copying into it.
    if (psa->fFeatures & FADF_VARIANT) return VariantCopy(reinterpret_cast<VARIANT*>(cell), static_cast<VARIANT*>(pv));
    // Copy first, then release the old element: `pv` may be that element.
    char fresh[sizeof(DECIMAL)];
    if (psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH)) {
      // &pv is passed because, for these types, the array's cell format is the pointer itself: pv
      // is the element, not its address.
      HRESULT hr = CopyCell(psa->fFeatures, psa->cbElements, &pv, fresh);
      if (FAILED(hr)) return hr;
      ClearCells(psa->fFeatures, psa->cbElements, cell, 1);
      std::memcpy(cell, fresh, psa->cbElements);
    } else {
      // memmove, because pv may point into this same cell.
      std::memmove(cell, pv, psa->cbElements);
    }
    return S_OK;
  });
}

// Only the element count of each dimension must match; lower bounds may differ.
HRESULT WINAPI SafeArrayCopyData(SAFEARRAY* psaSource, SAFEARRAY* psaTarget) {
  if (!psaSource || !psaTarget || psaSource->cDims != psaTarget->cDims ||
      psaSource->cbElements != psaTarget->cbElements)
    return E_INVALIDARG;
  for (USHORT d = 0; d < psaSource->cDims; ++d)
    if (psaSource->rgsabound[d].cElements != psaTarget->rgsabound[d].cElements) return E_INVALIDARG;
  const uint64_t cells = Cells(psaSource);
  if (cells && (!psaSource->pvData || !psaTarget->pvData)) return E_INVALIDARG;
  // Copying an array onto itself would first free the very elements it is about to copy.
  if (psaSource == psaTarget) return S_OK;
  const USHORT features = psaSource->fFeatures;
  const ULONG size = psaSource->cbElements;
  // Target elements are released using the target's flags, then refilled using the source's flags.
  ClearCells(psaTarget->fFeatures, size, psaTarget->pvData, cells);
  const char* src = static_cast<const char*>(psaSource->pvData);
  char* dst = static_cast<char*>(psaTarget->pvData);
  for (uint64_t i = 0; i < cells; ++i) {
    HRESULT hr = CopyCell(features, size, src + i * size, dst + i * size);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT WINAPI SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  // A null source gives a null copy and success.
  if (!psa) return S_OK;
  if (!psa->cbElements) return E_INVALIDARG;
  SAFEARRAY* copy = nullptr;
  HRESULT hr = SafeArrayAllocDescriptor(psa->cDims, &copy);
  if (FAILED(hr)) return hr;
  // Carries over the IID or VARTYPE kept in the hidden prefix.
  std::memcpy(HiddenBytes(copy), HiddenBytes(psa), kHidden);
  copy->fFeatures = psa->fFeatures & ~kNotCopied;
  copy->cbElements = psa->cbElements;
  std::memcpy(copy->rgsabound, psa->rgsabound, psa->cDims * sizeof(SAFEARRAYBOUND));
  // An array without data gets a copy without data.
  if (psa->pvData) {
    hr = SafeArrayAllocData(copy);
    if (SUCCEEDED(hr)) hr = SafeArrayCopyData(psa, copy);
    if (FAILED(hr)) {
      // SafeArrayDestroy also releases whatever cells SafeArrayCopyData filled before it failed.
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *ppsaOut = copy;
  return S_OK;
}

HRESULT WINAPI SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) {
  // Only the last dimension changes. It is rgsabound[0] and the outermost in memory, so existing
  // cells keep their offsets and only the tail is added or removed.
  if (!psa || !psaboundNew || (psa->fFeatures & FADF_FIXEDSIZE)) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  SAFEARRAYBOUND& last = psa->rgsabound[0];
  const ULONG oldCount = last.cElements;
  const ULONG newCount = psaboundNew->cElements;
  if (newCount != oldCount) {
    // slice is the number of cells in one step of the last dimension. For a 2 by 2 grid growing to
    // 3 rows, slice is 2, oldCells 4 and newCells 6.
    uint64_t slice = 1;
    for (USHORT d = 1; d < psa->cDims; ++d) {
      slice *= psa->rgsabound[d].cElements;
      if (slice > kMaxDataBytes) return E_OUTOFMEMORY;
    }
    const uint64_t oldCells = slice * oldCount;
    const uint64_t newCells = slice * newCount;
    if (newCells > kMaxDataBytes || newCells * psa->cbElements > kMaxDataBytes) return E_OUTOFMEMORY;
    char* data = static_cast<char*>(psa->pvData);
    // Dropped cells are released before the block shrinks, while they can still be reached.
    if (newCells < oldCells && data)
      ClearCells(psa->fFeatures, psa->cbElements, data + newCells * psa->cbElements, oldCells - newCells);
    if (!(psa->fFeatures & kOwnedElsewhere)) {
      const size_t bytes = static_cast<size_t>(newCells * psa->cbElements);
      // When realloc fails, the old block stays in place and pvData is unchanged.
      char* grown = static_cast<char*>(std::realloc(data, bytes ? bytes : 1));
      if (!grown) return E_OUTOFMEMORY;
      if (newCells > oldCells)
        std::memset(grown + oldCells * psa->cbElements, 0, static_cast<size_t>((newCells - oldCells) * psa->cbElements));
      psa->pvData = grown;
    } else if (newCells > oldCells) {
      // Memory owned elsewhere cannot grow; shrinking it only releases the dropped cells.
      return E_INVALIDARG;
    }
    last.cElements = newCount;
  }
  // The new lower bound is applied even when the count is unchanged.
  last.lLbound = psaboundNew->lLbound;
  return S_OK;
}

}  // extern "C"
