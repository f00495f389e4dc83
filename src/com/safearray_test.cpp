/*
 * Tests the SAFEARRAY functions, both directly and through the com::SafeArray holder. A
 * parameterized suite runs each element type through vectors, empty vectors and two-dimensional
 * arrays. It converts sample values to and from variants, so one set of checks covers every type.
 * Fake objects count their references, so TearDown can catch interface elements that are leaked or
 * released too often. The plain tests pin down bound order and memory layout, string and interface
 * ownership, argument checks, locking, redimensioning and holder moves.
 */
#include "com/safearray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "com/fake_object_test.h"
#include "com/variant.h"

namespace {

using com::testing::FakeObject;

// The argument SafeArrayPutElement takes for a value held in `v`: strings
// and interfaces by value, everything else by address.
void* PutArgument(VARTYPE arrayVt, VARIANT& v) {
  // Scalar members of the VARIANT union share llVal's address, so &v.llVal serves any type of 8
  // bytes or fewer. DECIMAL needs decVal because it starts at the beginning of the VARIANT.
  switch (arrayVt) {
    case VT_BSTR: return v.bstrVal;
    case VT_UNKNOWN:
    case VT_DISPATCH: return v.punkVal;
    case VT_VARIANT: return &v;
    case VT_DECIMAL: return &v.decVal;
    default: return &v.llVal;
  }
}

// Reads element `index` into a variant of the array's element type.
HRESULT GetAsVariant(SAFEARRAY* psa, VARTYPE vt, LONG* index, com::Variant* out) {
  // Variant arrays return a whole VARIANT, written straight into out.
  if (vt == VT_VARIANT) return SafeArrayGetElement(psa, index, out->Out());
  VARIANT raw;
  // Zeroed, so the bytes beyond the element's size are defined.
  std::memset(&raw, 0, sizeof raw);
  // A DECIMAL overlays the whole VARIANT, including its tag, so vt is set only after the read.
  HRESULT hr = SafeArrayGetElement(psa, index, vt == VT_DECIMAL ? static_cast<void*>(&raw.decVal) : &raw.llVal);
  if (SUCCEEDED(hr)) {
    raw.vt = vt;
    out->Attach(raw);
  }
  return hr;
}

// Strings are compared by content, because the array hands out fresh copies. Interfaces are
// compared by pointer, and other types by their first size bytes.
void ExpectSameValue(const VARIANT& expected, const VARIANT& got, size_t size) {
  ASSERT_EQ(got.vt, expected.vt);
  switch (expected.vt) {
    case VT_BSTR:
      ASSERT_EQ(SysStringByteLen(got.bstrVal), SysStringByteLen(expected.bstrVal));
      EXPECT_EQ(std::memcmp(got.bstrVal, expected.bstrVal, SysStringByteLen(got.bstrVal)), 0);
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH: EXPECT_EQ(got.punkVal, expected.punkVal); break;
    case VT_DECIMAL:
      EXPECT_EQ(got.decVal.Lo64, expected.decVal.Lo64);
      EXPECT_EQ(got.decVal.Hi32, expected.decVal.Hi32);
      EXPECT_EQ(got.decVal.signscale, expected.decVal.signscale);
      break;
    default: EXPECT_EQ(std::memcmp(&got.llVal, &expected.llVal, size), 0); break;
  }
}

struct ElementType {
  VARTYPE vt;
  ULONG size;
  const char* name;
};

void PrintTo(const ElementType& t, std::ostream* os) { *os << t.name; }

class SafeArrayElementTest : public ::testing::TestWithParam<ElementType> {
 protected:
  void TearDown() override {
    // Every reference taken by Sample or by array cells must have been given back by the end of
    // each test.
    for (const FakeObject& o : objects_) EXPECT_EQ(o.refs, 1u) << "reference leaked or over-released";
  }

  // A distinct sample value of the element type for each index.
  com::Variant Sample(int i) {
    // The same i always yields an equal value, which the read-back checks rely on.
    const VARTYPE vt = GetParam().vt;
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
      VARIANT v;
      v.vt = vt;
      // Interfaces are told apart by which of the eight fake objects they point to, so i must stay
      // below 8.
      v.punkVal = &objects_[static_cast<size_t>(i)];
      objects_[static_cast<size_t>(i)].AddRef();
      return com::Variant::Adopt(v);
    }
    if (vt == VT_ERROR) {
      VARIANT v;
      v.vt = VT_ERROR;
      // Built directly rather than by conversion; consecutive values of i give consecutive codes.
      v.scode = static_cast<SCODE>(0x80020004u) + i;
      return com::Variant::Adopt(v);
    }
    if (vt == VT_BSTR || vt == VT_VARIANT)
      return com::Variant(com::Bstr(std::u16string(u"s\0", 2) + char16_t(u'0' + i)));
    // Other types are converted from a LONG: i * 7 + 3 gives 10, 17 and 24 for i = 1..3. Booleans
    // only alternate between two values, from i % 2.
    com::Variant number(static_cast<LONG>(vt == VT_BOOL ? i % 2 : i * 7 + 3));
    com::Variant converted;
    EXPECT_EQ(VariantChangeType(converted.Out(), &number.Get(), 0, vt), S_OK);
    return converted;
  }

  std::vector<FakeObject> objects_ = std::vector<FakeObject>(8);
};

TEST_P(SafeArrayElementTest, VectorFromOneToThreeStoresCopiesOfEachElement) {
  const ElementType t = GetParam();
  // Lower bound 1 and three cells, so the valid indices are 1 to 3.
  SAFEARRAY* psa = SafeArrayCreateVector(t.vt, 1, 3);
  ASSERT_NE(psa, nullptr);
  EXPECT_EQ(SafeArrayGetDim(psa), 1u);
  EXPECT_EQ(SafeArrayGetElemsize(psa), t.size);
  VARTYPE vt = VT_EMPTY;
  EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
  EXPECT_EQ(vt, t.vt);
  LONG lo = 0, hi = 0;
  EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 3);

  for (LONG i = 1; i <= 3; ++i) {
    com::Variant value = Sample(i);
    // The array stores its own copy, so value can be destroyed at the end of each iteration.
    EXPECT_EQ(SafeArrayPutElement(psa, &i, PutArgument(t.vt, value.Get())), S_OK);
  }
  for (LONG i = 1; i <= 3; ++i) {
    com::Variant got;
    ASSERT_EQ(GetAsVariant(psa, t.vt, &i, &got), S_OK);
    ExpectSameValue(Sample(i).Get(), got.Get(), t.size);
  }
  // An index one below, one above and a negative index all fail, for both reading and writing.
  for (LONG bad : {0, 4, -1}) {
    com::Variant got;
    EXPECT_EQ(GetAsVariant(psa, t.vt, &bad, &got), DISP_E_BADINDEX) << bad;
    com::Variant value = Sample(0);
    EXPECT_EQ(SafeArrayPutElement(psa, &bad, PutArgument(t.vt, value.Get())), DISP_E_BADINDEX) << bad;
  }

  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  ASSERT_EQ(SafeArrayDestroy(psa), S_OK);  // the copy owns its own elements
  for (LONG i = 1; i <= 3; ++i) {
    com::Variant got;
    ASSERT_EQ(GetAsVariant(copy, t.vt, &i, &got), S_OK);
    ExpectSameValue(Sample(i).Get(), got.Get(), t.size);
  }
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

TEST_P(SafeArrayElementTest, EmptyVectorHasBoundsZeroToMinusOne) {
  const ElementType t = GetParam();
  // Zero elements from lower bound 0, so the upper bound is 0 + 0 - 1 = -1.
  com::SafeArray a = com::SafeArray::CreateVector(t.vt, 0, 0);
  EXPECT_EQ(a.LBound(), 0);
  EXPECT_EQ(a.UBound(), -1);
  EXPECT_EQ(a.vt(), t.vt);
  LONG index = 0;
  com::Variant got;
  // Even index 0 lies outside an empty vector.
  EXPECT_EQ(GetAsVariant(a.Get(), t.vt, &index, &got), DISP_E_BADINDEX);
  // Copying an empty array still gives an empty array with the same bounds.
  com::SafeArray copy = a.Copy();
  EXPECT_EQ(copy.UBound(), -1);
}

TEST_P(SafeArrayElementTest, TwoDimensionalArrayCopiesAndDestroysEveryCell) {
  const ElementType t = GetParam();
  // Dimension 1 has 2 cells from 0, and dimension 2 has 3 cells from 5.
  com::SafeArray a = com::SafeArray::Create(t.vt, {{2, 0}, {3, 5}});
  for (LONG i = 0; i < 2; ++i)
    for (LONG j = 5; j < 8; ++j) {
      LONG idx[2] = {i, j};
      // i + 2 * (j - 5) numbers the six cells 0 to 5 in memory order; for example i = 1, j = 7
      // gives 5. Each cell thus gets its own sample, within the eight fake objects.
      com::Variant value = Sample(static_cast<int>(i + 2 * (j - 5)));
      ASSERT_EQ(SafeArrayPutElement(a.Get(), idx, PutArgument(t.vt, value.Get())), S_OK);
    }
  com::SafeArray copy = a.Copy();
  // Releasing the original shows that the copy holds its own elements.
  a.Reset();
  for (LONG i = 0; i < 2; ++i)
    for (LONG j = 5; j < 8; ++j) {
      LONG idx[2] = {i, j};
      com::Variant got;
      ASSERT_EQ(GetAsVariant(copy.Get(), t.vt, idx, &got), S_OK);
      ExpectSameValue(Sample(static_cast<int>(i + 2 * (j - 5))).Get(), got.Get(), t.size);
    }
}

// Each size is what SafeArrayGetElemsize must report: BSTR and interface cells hold a pointer,
// variant cells a whole VARIANT.
INSTANTIATE_TEST_SUITE_P(
    AllElementTypes, SafeArrayElementTest,
    ::testing::Values(ElementType{VT_I1, 1, "I1"}, ElementType{VT_UI1, 1, "UI1"}, ElementType{VT_I2, 2, "I2"},
                      ElementType{VT_UI2, 2, "UI2"}, ElementType{VT_I4, 4, "I4"}, ElementType{VT_UI4, 4, "UI4"},
                      ElementType{VT_INT, 4, "INT"}, ElementType{VT_UINT, 4, "UINT"}, ElementType{VT_I8, 8, "I8"},
                      ElementType{VT_UI8, 8, "UI8"}, ElementType{VT_R4, 4, "R4"}, ElementType{VT_R8, 8, "R8"},
                      ElementType{VT_CY, 8, "CY"}, ElementType{VT_DATE, 8, "DATE"}, ElementType{VT_BOOL, 2, "BOOL"},
                      ElementType{VT_ERROR, 4, "ERROR"}, ElementType{VT_DECIMAL, 16, "DECIMAL"},
                      ElementType{VT_BSTR, sizeof(void*), "BSTR"}, ElementType{VT_UNKNOWN, sizeof(void*), "UNKNOWN"},
                      ElementType{VT_DISPATCH, sizeof(void*), "DISPATCH"},
                      ElementType{VT_VARIANT, sizeof(VARIANT), "VARIANT"}),
    [](const ::testing::TestParamInfo<ElementType>& info) { return std::string(info.param.name); });

TEST(SafeArrayTest, BoundsAreStoredLastDimensionFirstAndDimensionOneVariesFastest) {
  SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, -1}};  // dimension 1: 1..2, dimension 2: -1..1
  SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, bounds);
  ASSERT_NE(psa, nullptr);
  EXPECT_EQ(psa->cDims, 2);
  // Stored in reverse: rgsabound[0] is dimension 2.
  EXPECT_EQ(psa->rgsabound[0].cElements, 3u);
  EXPECT_EQ(psa->rgsabound[0].lLbound, -1);
  EXPECT_EQ(psa->rgsabound[1].cElements, 2u);
  LONG b;
  EXPECT_EQ(SafeArrayGetLBound(psa, 1, &b), S_OK);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(SafeArrayGetUBound(psa, 2, &b), S_OK);
  EXPECT_EQ(b, 1);
  // Dimensions count from 1 to cDims, so 0 and 3 are out of range.
  EXPECT_EQ(SafeArrayGetLBound(psa, 3, &b), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetLBound(psa, 0, &b), DISP_E_BADINDEX);

  for (LONG i = 1; i <= 2; ++i)
    for (LONG j = -1; j <= 1; ++j) {
      LONG idx[2] = {i, j};
      // A distinct value per cell, so the layout check below can tell the cells apart.
      LONG value = 10 * i + j;
      ASSERT_EQ(SafeArrayPutElement(psa, idx, &value), S_OK);
    }
  LONG* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
  // Dimension 1 varies fastest, so the cells run (1,-1), (2,-1), (1,0), (2,0), (1,1), (2,1),
  // giving 9, 19, 10, 20, 11, 21.
  const LONG expected[6] = {9, 19, 10, 20, 11, 21};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(data[k], expected[k]) << k;
  EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);

  LONG idx[2] = {2, 0};
  void* cell = nullptr;
  // Indices {2, 0} are positions 1 and 1, so this is cell 1 + 1 * 2 = 3, which holds 20.
  ASSERT_EQ(SafeArrayPtrOfIndex(psa, idx, &cell), S_OK);
  EXPECT_EQ(*static_cast<LONG*>(cell), 20);
  LONG outside[2] = {3, 0};
  EXPECT_EQ(SafeArrayPtrOfIndex(psa, outside, &cell), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArrayTest, StringElementsAreCopiedInAndOutAndMayBeNull) {
  com::SafeArray a = com::SafeArray::CreateVector(VT_BSTR, 0, 2);
  com::Bstr text(std::u16string_view(u"a\0b", 3));
  ASSERT_EQ(a.Put(0, text.Get()), S_OK);
  BSTR* cells = static_cast<BSTR*>(a.Get()->pvData);
  // The cell holds its own copy, not the caller's string.
  EXPECT_NE(cells[0], text.Get());
  // Cells never written are null strings.
  EXPECT_EQ(cells[1], nullptr);

  com::Bstr got;
  ASSERT_EQ(a.GetElement(0, got.Out()), S_OK);
  EXPECT_NE(got.Get(), cells[0]);  // a fresh copy each time
  EXPECT_EQ(got.View(), std::u16string_view(u"a\0b", 3));
  ASSERT_EQ(a.GetElement(1, got.Out()), S_OK);
  EXPECT_EQ(got.Get(), nullptr);

  // Storing an element onto itself, and storing null, release nothing twice.
  ASSERT_EQ(a.Put(0, cells[0]), S_OK);
  ASSERT_EQ(a.GetElement(0, got.Out()), S_OK);
  EXPECT_EQ(got.View(), std::u16string_view(u"a\0b", 3));
  // A null string is stored as null, and the previous element is freed.
  ASSERT_EQ(a.Put(0, nullptr), S_OK);
  EXPECT_EQ(cells[0], nullptr);
}

TEST(SafeArrayTest, InterfaceElementsHoldTheirOwnReference) {
  FakeObject object;
  {
    com::SafeArray a = com::SafeArray::CreateVector(VT_UNKNOWN, 0, 2);
    ASSERT_EQ(a.Put(0, static_cast<IUnknown*>(&object)), S_OK);
    ASSERT_EQ(a.Put(1, static_cast<IUnknown*>(&object)), S_OK);
    // One reference held by the test plus one for each cell gives 3.
    EXPECT_EQ(object.refs, 3u);
    IUnknown* got = nullptr;
    ASSERT_EQ(a.GetElement(0, &got), S_OK);
    EXPECT_EQ(got, &object);
    // GetElement hands back an extra reference, which the caller must release.
    EXPECT_EQ(object.refs, 4u);
    got->Release();
    ASSERT_EQ(a.Put(1, nullptr), S_OK);
    // Storing null releases the reference that cell 1 held.
    EXPECT_EQ(object.refs, 2u);
    GUID iid;
    EXPECT_EQ(SafeArrayGetIID(a.Get(), &iid), S_OK);
    EXPECT_EQ(iid, IID_IUnknown);
  }
  // Destroying the array released the reference that cell 0 still held.
  EXPECT_EQ(object.refs, 1u);
}

TEST(SafeArrayTest, NullArgumentsAreRejected) {
  LONG index = 0, value = 0;
  void* data = nullptr;
  EXPECT_EQ(SafeArrayGetElement(nullptr, &index, &value), E_INVALIDARG);
  EXPECT_EQ(SafeArrayPutElement(nullptr, &index, &value), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &value), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetUBound(nullptr, 1, &value), E_INVALIDARG);
  EXPECT_EQ(SafeArrayLock(nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayUnlock(nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayAccessData(nullptr, &data), E_INVALIDARG);
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
  EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
  EXPECT_EQ(SafeArrayGetElemsize(nullptr), 0u);
  // Set to a non-null value, to show that SafeArrayCopy clears it.
  SAFEARRAY* copy = reinterpret_cast<SAFEARRAY*>(&value);
  EXPECT_EQ(SafeArrayCopy(nullptr, &copy), S_OK);
  EXPECT_EQ(copy, nullptr);

  com::SafeArray a = com::SafeArray::CreateVector(VT_I4, 0, 1);
  EXPECT_EQ(SafeArrayGetElement(a.Get(), nullptr, &value), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetElement(a.Get(), &index, nullptr), E_INVALIDARG);
  // A null value is rejected for an integer array; only string and interface elements may be null.
  EXPECT_EQ(SafeArrayPutElement(a.Get(), &index, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetLBound(a.Get(), 1, nullptr), E_INVALIDARG);
}

TEST(SafeArrayTest, UnsupportedShapesAndTypesCreateNothing) {
  SAFEARRAYBOUND bound = {1, 0};
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
  for (VARTYPE vt : std::initializer_list<VARTYPE>{VT_EMPTY, VT_NULL, VT_VOID, VT_RECORD, VT_ARRAY | VT_I4})
    EXPECT_EQ(SafeArrayCreateVector(vt, 0, 1), nullptr) << vt;
  // 0x7FFFFFFF cells of sizeof(VARIANT) bytes exceed the data size limit.
  EXPECT_EQ(SafeArrayCreateVector(VT_VARIANT, 0, 0x7FFFFFFF), nullptr);  // too large
}

TEST(SafeArrayTest, LockedArrayIsNotDestroyed) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 1);
  LONG index = 0;
  com::Bstr text("kept");
  ASSERT_EQ(SafeArrayPutElement(psa, &index, text.Get()), S_OK);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
  // SafeArrayAccessData holds a lock, so neither destroy call frees anything.
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayDestroyData(psa), DISP_E_ARRAYISLOCKED);
  // A null bound is rejected before the lock is even checked.
  EXPECT_EQ(SafeArrayRedim(psa, nullptr), E_INVALIDARG);

  VARIANT v;
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = psa;
  // Clearing a variant that holds a locked array fails and leaves the variant as it was.
  EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(v.vt, VT_ARRAY | VT_BSTR);
  EXPECT_EQ(com::BstrToUtf8(static_cast<BSTR*>(data)[0]), "kept");

  EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
  // The lock count is already back at zero.
  EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
  EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(SafeArrayTest, RedimChangesTheLastDimension) {
  com::SafeArray a = com::SafeArray::CreateVector(VT_BSTR, 0, 3);
  for (LONG i = 0; i < 3; ++i) ASSERT_EQ(a.Put(i, com::Bstr(std::to_string(i)).Get()), S_OK);

  SAFEARRAYBOUND shorter = {1, 5};
  ASSERT_EQ(SafeArrayRedim(a.Get(), &shorter), S_OK);  // frees the strings dropped
  EXPECT_EQ(a.LBound(), 5);
  EXPECT_EQ(a.UBound(), 5);
  com::Bstr got;
  // The element kept is the first one, now at the new lower bound 5.
  ASSERT_EQ(a.GetElement(5, got.Out()), S_OK);
  EXPECT_EQ(got.ToUtf8(), "0");

  SAFEARRAYBOUND longer = {4, 0};
  ASSERT_EQ(SafeArrayRedim(a.Get(), &longer), S_OK);
  EXPECT_EQ(a.UBound(), 3);
  ASSERT_EQ(a.GetElement(3, got.Out()), S_OK);
  // Added cells start out as null strings.
  EXPECT_EQ(got.Get(), nullptr);

  com::SafeArray grid = com::SafeArray::Create(VT_I4, {{2, 0}, {2, 0}});
  LONG idx[2] = {1, 1}, value = 11;
  ASSERT_EQ(SafeArrayPutElement(grid.Get(), idx, &value), S_OK);
  SAFEARRAYBOUND rows = {3, 0};
  // Only dimension 2 grows. Cell (1, 1) is cell 3 both before and after, so its value survives.
  ASSERT_EQ(SafeArrayRedim(grid.Get(), &rows), S_OK);
  EXPECT_EQ(grid.UBound(2), 2);
  EXPECT_EQ(grid.UBound(1), 1);
  value = 0;
  ASSERT_EQ(SafeArrayGetElement(grid.Get(), idx, &value), S_OK);
  EXPECT_EQ(value, 11);
}

TEST(SafeArrayTest, HolderMovesAndReleases) {
  com::SafeArray a = com::SafeArray::CreateVector(VT_BSTR, 0, 1);
  ASSERT_EQ(a.Put(0, com::Bstr("x").Get()), S_OK);
  com::SafeArray b = std::move(a);
  EXPECT_FALSE(a);
  EXPECT_TRUE(b);
  EXPECT_EQ(b.Dims(), 1u);
  // Detach hands ownership to raw; Attach takes it back, so b frees the array at the end.
  SAFEARRAY* raw = b.Detach();
  EXPECT_FALSE(b);
  b.Attach(raw);
  EXPECT_EQ(b.Get(), raw);
  com::SafeArray none;
  // An empty holder reports no type and the empty bounds 0 to -1.
  EXPECT_EQ(none.vt(), VT_EMPTY);
  EXPECT_EQ(none.LBound(), 0);
  EXPECT_EQ(none.UBound(), -1);
}

}  // namespace
