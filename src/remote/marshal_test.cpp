/*
 * Tests the value layer by writing values into a Cap'n Proto message, serialising it to flat bytes
 * and reading it back with WireReaderOptions, as a peer would. Every variant form from the shared
 * case list travels in both string-array layouts: the two blocks WriteVariant produces, and one
 * blob per element, which ToOneBlobEach makes by rewriting the built message before it is
 * serialised. Tables of hand-built malformed values pair a name with a builder function.
 * ExpectRefused reads each one and requires kBadStubData with the output left VT_EMPTY. The frame
 * tests check that parameter counts, writes and typed reads follow the operation table, and that a
 * failed read leaves the frame at its starting values.
 */
#include "remote/marshal.h"

#include <capnp/any.h>
#include <capnp/message.h>
#include <capnp/serialize.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "remote/testing/variant_cases.h"

namespace vostel::remote {
namespace {

using testing::AllVariantForms;
using testing::SameVariant;
using testing::VariantCase;

// How the strings of an array travel: as the two blocks this side writes
// (lengths and blobs), or as one blob per element, the form earlier
// versions write and this side still reads.
enum class StringForm { Blocks, OneBlobEach };

// Gives each parameterised test a name suffix made only of letters, as gtest test names require.
std::string FormName(StringForm form) { return form == StringForm::Blocks ? "Blocks" : "OneBlobEach"; }

// The length entry that marks a null BSTR, as opposed to a length of 0, which is a present but
// empty string.
constexpr uint32_t kNullLength = 0xFFFFFFFFu;

// Rewrites every string array in `v` (at any depth) from blocks to one blob
// per element, as an earlier writer would have sent it.
void ToOneBlobEach(wire::Variant::Builder v) {
  // Only array variants carry string blocks; scalars and arrays with no payload are left
  // unchanged.
  if (!(v.getVt() & VT_ARRAY) || !v.hasArray()) return;
  wire::Array::Builder a = v.getArray();
  // Nested variant arrays are rewritten through recursion, so string arrays at any depth change
  // form.
  if (a.hasVariants())
    for (wire::Variant::Builder item : a.getVariants()) ToOneBlobEach(item);
  // Arrays without a lengths block, such as numbers, variants or arrays already in the per-element
  // form, have nothing of their own to rewrite.
  if (!a.hasStringLengths()) return;
  std::vector<std::optional<std::string>> texts;
  {
    // These readers live only in this block, so they are gone before the lists they point into are
    // disowned below.
    auto lengths = a.getStringLengths().asReader();
    auto blobs = a.getStringBytes().asReader();
    std::string all;
    // Joining every blob and then cutting by the lengths gives the same elements wherever the blob
    // boundaries fall: lengths {2, 0, null, 3} over blobs "ab" and "cde" give "ab", "", absent,
    // "cde".
    for (capnp::Data::Reader blob : blobs) all.append(reinterpret_cast<const char*>(blob.begin()), blob.size());
    size_t at = 0;
    for (uint32_t length : lengths) {
      // A null element becomes an empty optional, so no blob is set for it below, while an empty
      // string still gets a blob of zero length.
      if (length == kNullLength) {
        texts.emplace_back();
        continue;
      }
      texts.emplace_back(all.substr(at, length));
      at += length;
    }
  }
  // Both blocks are dropped so the message carries only the per-element form; a message holding
  // both forms is refused (see BothStringForms).
  a.disownStringLengths();
  a.disownStringBytes();
  auto list = a.initStrings(static_cast<unsigned>(texts.size()));
  for (unsigned i = 0; i < texts.size(); ++i)
    if (texts[i]) list.set(i, kj::arrayPtr(reinterpret_cast<const kj::byte*>(texts[i]->data()), texts[i]->size()));
}

// Writes `value`, serialises the message to bytes and reads it back as a peer would.
HRESULT RoundTrip(const VARIANT& value, com::Variant* back, StringForm form = StringForm::Blocks) {
  capnp::MallocMessageBuilder builder;
  HRESULT hr = WriteVariant(value, builder.initRoot<wire::Variant>());
  if (FAILED(hr)) return hr;
  // The rewrite works on the message WriteVariant already built, so one writer serves both forms.
  if (form == StringForm::OneBlobEach) ToOneBlobEach(builder.getRoot<wire::Variant>());
  // Reading from flat bytes with WireReaderOptions applies the same limits a connection applies.
  kj::Array<capnp::word> bytes = capnp::messageToFlatArray(builder);
  capnp::FlatArrayMessageReader reader(bytes, WireReaderOptions());
  return ReadVariant(reader.getRoot<wire::Variant>(), back->Out());
}

// Each case is paired with each string form; cases without string arrays come out the same in both
// forms, because ToOneBlobEach leaves them alone.
class EveryForm : public ::testing::TestWithParam<std::tuple<VariantCase, StringForm>> {};

TEST_P(EveryForm, TravelsUnchanged) {
  com::Variant value = std::get<0>(GetParam()).make();
  com::Variant back;
  ASSERT_EQ(RoundTrip(value.Get(), &back, std::get<1>(GetParam())), S_OK);
  EXPECT_TRUE(SameVariant(value.Get(), back.Get()));
  // Every form, VT_EMPTY included, is estimated at one word (8 bytes) or more.
  EXPECT_GE(EncodedSize(value.Get()), 8u);
}

INSTANTIATE_TEST_SUITE_P(Marshal, EveryForm,
                         ::testing::Combine(::testing::ValuesIn(AllVariantForms()),
                                            ::testing::Values(StringForm::Blocks, StringForm::OneBlobEach)),
                         [](const auto& info) {
                           return std::get<0>(info.param).name + "_" + FormName(std::get<1>(info.param));
                         });

TEST(Marshal, StringsOfAnArrayTravelAsTwoBlocksNotOnePointerEach) {
  com::Variant list = testing::StringArray({{1000, 0}});
  capnp::MallocMessageBuilder builder;
  ASSERT_EQ(WriteVariant(list.Get(), builder.initRoot<wire::Variant>()), S_OK);
  auto array = builder.getRoot<wire::Variant>().asReader().getArray();
  // Strings do not travel as a list of per-element pointers; they travel as one lengths entry per
  // element plus the blobs.
  EXPECT_FALSE(array.hasStrings());
  EXPECT_EQ(array.getStringLengths().size(), 1000u);
  ASSERT_EQ(array.getStringBytes().size(), 1u);
  // "item 0" ... "item 999" as UTF-16: 6 to 8 characters each.
  EXPECT_EQ(array.getStringBytes()[0].size(), 2u * (10 * 6 + 90 * 7 + 900 * 8));
  // The estimate is an upper bound, so it must cover the words the builder actually used, at 8
  // bytes per word.
  EXPECT_LE(builder.sizeInWords() * 8, EncodedSize(list.Get()));
}

TEST(Marshal, StringsSpreadOverSeveralBlobsAreReadInOrder) {
  // Lengths in bytes: "ab", empty, null, "cde" (an odd length), "fg"; the
  // blobs break between whole elements.
  capnp::MallocMessageBuilder builder;
  wire::Variant::Builder v = builder.initRoot<wire::Variant>();
  v.setVt(VT_ARRAY | VT_BSTR);
  auto a = v.initArray();
  a.setElementType(VT_BSTR);
  auto bound = a.initBounds(1);
  // The lower bound of 1 only shifts SafeArray indices; the element data read back below is still
  // indexed from 0.
  bound[0].setLower(1);
  bound[0].setCount(5);
  auto lengths = a.initStringLengths(5);
  // "cde" and "fg" both come from the second blob: 3 + 2 = 5 bytes uses all of it, and the null
  // entry takes no bytes.
  const uint32_t sizes[] = {2, 0, kNullLength, 3, 2};
  for (unsigned i = 0; i < 5; ++i) lengths.set(i, sizes[i]);
  auto blobs = a.initStringBytes(2);
  blobs.set(0, kj::arrayPtr(reinterpret_cast<const kj::byte*>("ab"), 2));
  blobs.set(1, kj::arrayPtr(reinterpret_cast<const kj::byte*>("cdefg"), 5));
  kj::Array<capnp::word> bytes = capnp::messageToFlatArray(builder);
  capnp::FlatArrayMessageReader reader(bytes, WireReaderOptions());
  com::Variant back;
  ASSERT_EQ(ReadVariant(reader.getRoot<wire::Variant>(), back.Out()), S_OK);
  BSTR* items = static_cast<BSTR*>(back.Get().parray->pvData);
  // Strings are compared as raw bytes through SysStringByteLen, so an odd byte length such as 3 is
  // checked exactly.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(items[0]), SysStringByteLen(items[0])), "ab");
  ASSERT_NE(items[1], nullptr);
  EXPECT_EQ(SysStringByteLen(items[1]), 0u);
  EXPECT_EQ(items[2], nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(items[3]), SysStringByteLen(items[3])), "cde");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(items[4]), SysStringByteLen(items[4])), "fg");
}

TEST(Marshal, ByReferenceValueTravelsAsTheValueItRefersTo) {
  LONG target = 77;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_I4;
  // The reference points at a local; the variant does not own it, and only the value 77 reaches
  // the peer.
  ref.plVal = &target;
  com::Variant back;
  ASSERT_EQ(RoundTrip(ref, &back), S_OK);
  // The by-reference flag does not travel, so the value comes back as a plain VT_I4.
  EXPECT_EQ(back.vt(), VT_I4);
  EXPECT_EQ(back.Get().lVal, 77);
}

TEST(Marshal, ValuesThatCannotTravelAreRefusedBeforeSending) {
  capnp::MallocMessageBuilder builder;
  VARIANT unknown;
  VariantInit(&unknown);
  unknown.vt = VT_UNKNOWN;
  // Even with a null pointer the type alone is refused, so no interface value can be sent.
  unknown.punkVal = nullptr;
  EXPECT_EQ(WriteVariant(unknown, builder.initRoot<wire::Variant>()), DISP_E_BADVARTYPE);
  // EncodedSize agrees with WriteVariant, so a sender can refuse the value before building any
  // message.
  EXPECT_EQ(EncodedSize(unknown), UINT64_MAX);

  // SAFEARRAYBOUND is {element count, lower bound}: three dimensions of one element each, more
  // than kMaxArrayDims allows.
  SAFEARRAYBOUND three[3] = {{1, 0}, {1, 0}, {1, 0}};
  com::Variant cube = com::Variant::Adopt([&] {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_I4;
    v.parray = SafeArrayCreate(VT_I4, 3, three);
    return v;
  }());
  // The same builder is reused; initRoot replaces the root the first case wrote.
  EXPECT_EQ(WriteVariant(cube.Get(), builder.initRoot<wire::Variant>()), E_INVALIDARG);
}

// --- values a peer may send -------------------------------------------------

struct Malformed {
  const char* name;
  // Takes the string form so that cases with strings build them in either layout; cases that
  // ignore it build the same message twice.
  void (*build)(wire::Variant::Builder, StringForm);
};

// `count` null strings in `form`, for arrays whose strings are not the fault.
void NullStrings(wire::Array::Builder a, StringForm form, unsigned count) {
  if (form == StringForm::OneBlobEach) {
    // In the per-element form no blob is set, so every element reads as null.
    a.initStrings(count);
    return;
  }
  auto lengths = a.initStringLengths(count);
  for (unsigned i = 0; i < count; ++i) lengths.set(i, kNullLength);
}

// Each pair is (lower bound, element count), set in dimension order.
void Bounds(wire::Array::Builder a, std::initializer_list<std::pair<int32_t, uint32_t>> bounds) {
  auto list = a.initBounds(static_cast<unsigned>(bounds.size()));
  unsigned i = 0;
  for (auto [lower, count] : bounds) {
    list[i].setLower(lower);
    list[i++].setCount(count);
  }
}

// An array variant of `element`s with `bounds`, to be filled by the case.
wire::Array::Builder ArrayOf(wire::Variant::Builder v, VARTYPE element,
                             std::initializer_list<std::pair<int32_t, uint32_t>> bounds) {
  // The vt and the element type are set to agree here, so each case changes only the part under
  // test.
  v.setVt(VT_ARRAY | element);
  auto a = v.initArray();
  a.setElementType(element);
  Bounds(a, bounds);
  return a;
}

const Malformed kMalformed[] = {
    {"UnknownType", [](wire::Variant::Builder v, StringForm) { v.setVt(99); }},
    {"InterfaceReference", [](wire::Variant::Builder v, StringForm) { v.setVt(VT_DISPATCH); }},
    {"ByReference", [](wire::Variant::Builder v, StringForm) { v.setVt(VT_BYREF | VT_I4); }},
    {"ScalarWithStringPayload",
     [](wire::Variant::Builder v, StringForm) {
       v.setVt(VT_I4);
       v.setBytes(kj::arrayPtr(reinterpret_cast<const kj::byte*>("ab"), 2));
     }},
    {"ScalarBitsBeyondItsSize",
     [](wire::Variant::Builder v, StringForm) {
       v.setVt(VT_I2);
       // 0x10000 needs 17 bits, more than VT_I2's 16.
       v.setBits(0x10000);
     }},
    {"EmptyWithPayload",
     [](wire::Variant::Builder v, StringForm) {
       v.setVt(VT_EMPTY);
       v.setBits(1);
     }},
    {"DecimalOfWrongSize",
     [](wire::Variant::Builder v, StringForm) {
       v.setVt(VT_DECIMAL);
       v.setBytes(kj::arrayPtr(reinterpret_cast<const kj::byte*>("abc"), 3));
     }},
    {"DecimalWithScaleTooLarge",
     [](wire::Variant::Builder v, StringForm) {
       // Fourteen zero bytes apart from the scale in the first byte; 29 lies outside DECIMAL's
       // scale range of 0 to 28.
       kj::byte bytes[14] = {};
       bytes[0] = 29;  // scale
       v.setVt(VT_DECIMAL);
       v.setBytes(kj::arrayPtr(bytes, 14));
     }},
    {"ArrayOfUnknownElements", [](wire::Variant::Builder v, StringForm) { ArrayOf(v, 99, {{0, 1}}); }},
    {"ArrayElementTypeDisagrees",
     [](wire::Variant::Builder v, StringForm) {
       v.setVt(VT_ARRAY | VT_BSTR);
       auto a = v.initArray();
       a.setElementType(VT_I4);
       Bounds(a, {{0, 1}});
       // The four raw bytes would fit the I4 element type; the refusal comes from the vt naming
       // BSTR instead.
       a.setRaw(kj::arrayPtr(reinterpret_cast<const kj::byte*>("abcd"), 4));
     }},
    {"ArrayWithoutBounds",
     [](wire::Variant::Builder v, StringForm) {
       v.setVt(VT_ARRAY | VT_BSTR);
       v.initArray().setElementType(VT_BSTR);
     }},
    {"ArrayOfThreeDimensions",
     [](wire::Variant::Builder v, StringForm form) {
       auto a = ArrayOf(v, VT_BSTR, {{0, 1}, {0, 1}, {0, 1}});
       NullStrings(a, form, 1);
     }},
    {"FewerStringsThanBounds",
     [](wire::Variant::Builder v, StringForm form) {
       auto a = ArrayOf(v, VT_BSTR, {{0, 3}});
       NullStrings(a, form, 2);
     }},
    {"HugeCountWithFewElements",
     [](wire::Variant::Builder v, StringForm form) {
       // The two counts claim nearly 2^64 elements, while only one string is sent.
       auto a = ArrayOf(v, VT_BSTR, {{0, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu}});
       NullStrings(a, form, 1);
     }},
    {"UpperBoundOverflowsLong",
     [](wire::Variant::Builder v, StringForm form) {
       // Upper bound 0x7FFFFFFF + 2 - 1 = 0x80000000, one past the largest LONG.
       auto a = ArrayOf(v, VT_BSTR, {{0x7FFFFFFF, 2}});
       NullStrings(a, form, 2);
     }},
    {"RawSizeDisagrees",
     [](wire::Variant::Builder v, StringForm) {
       auto a = ArrayOf(v, VT_I4, {{0, 2}});
       // Two I4 elements need 8 bytes; 6 are sent.
       a.setRaw(kj::arrayPtr(reinterpret_cast<const kj::byte*>("abcdef"), 6));
     }},
    {"StringsInAVariantArray",
     [](wire::Variant::Builder v, StringForm form) {
       auto a = ArrayOf(v, VT_VARIANT, {{0, 1}});
       a.initVariants(1)[0].setVt(VT_I4);
       // The single variant element is valid; only the string payload beside it is out of place.
       NullStrings(a, form, 1);
     }},
    {"StringsInANumberArray",
     [](wire::Variant::Builder v, StringForm form) {
       auto a = ArrayOf(v, VT_I4, {{0, 0}});
       // A number array of zero elements that carries a string list with no entries.
       NullStrings(a, form, 0);
     }},
    {"BadElementInsideVariantArray",
     [](wire::Variant::Builder v, StringForm) {
       auto a = ArrayOf(v, VT_VARIANT, {{0, 2}});
       auto items = a.initVariants(2);
       items[0].setVt(VT_I4);
       // The first element is valid and the second has an unknown type, so the read must fail and
       // leave nothing built.
       items[1].setVt(0x7777);
     }},
    {"VariantsThatTakeNoBytes",
     // A hundred million elements claimed by a list of empty structs: a few
     // bytes on the wire that would be gigabytes in memory.
     [](wire::Variant::Builder v, StringForm) {
       auto a = ArrayOf(v, VT_VARIANT, {{0, 100'000'000}});
       // Goes below the typed builder to put, in the struct's fourth pointer slot, a list of
       // 100,000,000 structs with no data and no pointers, matching the count in the bounds.
       capnp::toAny(a).getPointerSection()[3].initAsListOfAnyStruct(0, 0, 100'000'000);
     }},
    {"ArraysNestedTooDeep",
     [](wire::Variant::Builder v, StringForm) {
       // kMaxArrayNesting + 1 levels of one-element variant arrays, one level past the limit; the
       // innermost I4 is valid, so depth is the only thing wrong.
       for (int depth = 0; depth < kMaxArrayNesting + 1; ++depth) {
         v = ArrayOf(v, VT_VARIANT, {{0, 1}}).initVariants(1)[0];
       }
       v.setVt(VT_I4);
     }},
};

// A string array of `bounds` whose strings are `lengths` and `blobs`.
void StringBlocks(wire::Variant::Builder v, std::initializer_list<std::pair<int32_t, uint32_t>> bounds,
                  std::initializer_list<uint32_t> lengths, std::initializer_list<std::string_view> blobs) {
  auto a = ArrayOf(v, VT_BSTR, bounds);
  auto length_list = a.initStringLengths(static_cast<unsigned>(lengths.size()));
  unsigned i = 0;
  for (uint32_t length : lengths) length_list.set(i++, length);
  // With no blobs given, no bytes list is created at all, which LengthsWithoutBlobs relies on.
  if (blobs.size() == 0) return;
  auto blob_list = a.initStringBytes(static_cast<unsigned>(blobs.size()));
  i = 0;
  for (std::string_view blob : blobs)
    blob_list.set(i++, kj::arrayPtr(reinterpret_cast<const kj::byte*>(blob.data()), blob.size()));
}

// Faults of the string blocks themselves.
const Malformed kMalformedBlocks[] = {
    {"FewerLengthsThanElements", [](wire::Variant::Builder v, StringForm) { StringBlocks(v, {{0, 3}}, {1, 1}, {"ab"}); }},
    {"MoreLengthsThanElements",
     [](wire::Variant::Builder v, StringForm) { StringBlocks(v, {{0, 1}}, {1, 1}, {"ab"}); }},
    {"LengthPastItsBlob", [](wire::Variant::Builder v, StringForm) { StringBlocks(v, {{0, 1}}, {4}, {"ab"}); }},
    {"LengthsPastTheLastBlob",
     [](wire::Variant::Builder v, StringForm) { StringBlocks(v, {{0, 2}}, {2, 2}, {"ab"}); }},
    {"LengthsWithoutBlobs", [](wire::Variant::Builder v, StringForm) { StringBlocks(v, {{0, 2}}, {0, 1}, {}); }},
    // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits: the size of the blob.
    {"LengthsWhoseSumOverflows",
     [](wire::Variant::Builder v, StringForm) {
       StringBlocks(v, {{0, 2}}, {0xFFFFFFF0u, 0x20}, {"0123456789abcdef"});
     }},
    {"OddLengthLeavesAByteOver", [](wire::Variant::Builder v, StringForm) { StringBlocks(v, {{0, 1}}, {3}, {"abcd"}); }},
    {"OddLengthsOneBytePastTheBlob",
     [](wire::Variant::Builder v, StringForm) { StringBlocks(v, {{0, 2}}, {1, 3}, {"abc"}); }},
    {"ElementAcrossTwoBlobs", [](wire::Variant::Builder v, StringForm) { StringBlocks(v, {{0, 1}}, {4}, {"ab", "cd"}); }},
    {"EmptyBlob", [](wire::Variant::Builder v, StringForm) { StringBlocks(v, {{0, 1}}, {2}, {"", "ab"}); }},
    {"BlobLeftOver", [](wire::Variant::Builder v, StringForm) { StringBlocks(v, {{0, 1}}, {2}, {"ab", "cd"}); }},
    {"BytesForNullElements",
     [](wire::Variant::Builder v, StringForm) { StringBlocks(v, {{0, 2}}, {kNullLength, kNullLength}, {"ab"}); }},
    {"BytesForNoElements", [](wire::Variant::Builder v, StringForm) { StringBlocks(v, {{0, 0}}, {}, {"ab"}); }},
    {"BothStringForms",
     [](wire::Variant::Builder v, StringForm) {
       StringBlocks(v, {{0, 1}}, {2}, {"ab"});
       // Adds the per-element list beside valid blocks; the blocks alone would read, since 2 bytes
       // make one UTF-16 character.
       v.getArray().initStrings(1);
     }},
};

// Reads the value `build` makes as a peer's: it must be refused with nothing left behind.
void ExpectRefused(const Malformed& value, StringForm form) {
  capnp::MallocMessageBuilder builder;
  value.build(builder.initRoot<wire::Variant>(), form);
  kj::Array<capnp::word> bytes = capnp::messageToFlatArray(builder);
  capnp::FlatArrayMessageReader reader(bytes, WireReaderOptions());
  VARIANT out;
  // ReadVariant needs an empty variant on entry; checking vt afterwards confirms a refusal leaves
  // it VT_EMPTY.
  VariantInit(&out);
  EXPECT_EQ(ReadVariant(reader.getRoot<wire::Variant>(), &out), kBadStubData);
  EXPECT_EQ(out.vt, VT_EMPTY);
}

class MalformedValue : public ::testing::TestWithParam<std::tuple<Malformed, StringForm>> {};

TEST_P(MalformedValue, IsRefusedAndLeavesNothingBehind) {
  ExpectRefused(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Marshal, MalformedValue,
                         ::testing::Combine(::testing::ValuesIn(kMalformed),
                                            ::testing::Values(StringForm::Blocks, StringForm::OneBlobEach)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  FormName(std::get<1>(info.param));
                         });

// These cases build the string blocks themselves and ignore the form, so they run in the Blocks
// form only.
class MalformedStringBlocks : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedStringBlocks, AreRefusedAndLeaveNothingBehind) { ExpectRefused(GetParam(), StringForm::Blocks); }

INSTANTIATE_TEST_SUITE_P(Marshal, MalformedStringBlocks, ::testing::ValuesIn(kMalformedBlocks),
                         [](const auto& info) { return std::string(info.param.name); });

// --- frames -------------------------------------------------------------------

TEST(MarshalFrame, InsAndOutsFollowTheOperationTable) {
  const OperationInfo& op = OperationOf(Op::SetLunaLucru);  // (IN_LONG, IN_LONG, OUT_LONG)
  EXPECT_EQ(ParamCount(op, Direction::In), 2u);
  EXPECT_EQ(ParamCount(op, Direction::Out), 1u);

  CallFrame sent(op);
  sent.SetLong(0, 2024);
  sent.SetLong(1, 7);
  capnp::MallocMessageBuilder builder;
  // The list is sized to ParamCount for the In direction, as WriteParams requires.
  auto list = builder.initRoot<wire::Object::CallParams>().initIns(2);
  ASSERT_EQ(WriteParams(sent, Direction::In, list), S_OK);

  CallFrame received(op);
  ASSERT_EQ(ReadParams(list.asReader(), Direction::In, &received), S_OK);
  EXPECT_EQ(received.Long(0), 2024);
  EXPECT_EQ(received.Long(1), 7);
}

TEST(MarshalFrame, AValueOfTheWrongTypeOrCountIsRefusedAndTheFrameLeftFresh) {
  const OperationInfo& op = OperationOf(Op::SetLunaLucru);
  capnp::MallocMessageBuilder builder;
  auto list = builder.initRoot<wire::Object::CallParams>().initIns(2);
  list[0].setVt(VT_I4);
  // The first value is valid and would read as 5; the second has the wrong type for its LONG
  // parameter.
  list[0].setBits(5);
  list[1].setVt(VT_BSTR);  // a LONG parameter
  CallFrame frame(op);
  EXPECT_EQ(ReadParams(list.asReader(), Direction::In, &frame), kBadStubData);
  // Although the first value was valid, the failed read returns the frame to its starting I4 of 0.
  EXPECT_EQ(frame[0].vt, VT_I4);
  EXPECT_EQ(frame.Long(0), 0);

  // initRoot again replaces the root: one value for two in parameters, so the count check refuses
  // it.
  auto short_list = builder.initRoot<wire::Object::CallParams>().initIns(1);
  short_list[0].setVt(VT_I4);
  EXPECT_EQ(ReadParams(short_list.asReader(), Direction::In, &frame), kBadStubData);
}

TEST(MarshalFrame, LargeListsStayWithinOneMessage) {
  // A million 64-character rows: about 130 MB as UTF-16, well inside the limit.
  const ULONG rows = 1000000;
  com::SafeArray array = com::SafeArray::CreateVector(VT_BSTR, 0, rows);
  for (ULONG i = 0; i < rows; ++i) {
    com::Bstr row(std::string(64, static_cast<char>('a' + i % 26)));
    array.Put(static_cast<LONG>(i), row.Get());
  }
  com::Variant list(std::move(array));
  uint64_t size = EncodedSize(list.Get());
  // Each 64-character row is 128 bytes as UTF-16, so a million rows must be estimated above
  // 128,000,000 bytes.
  EXPECT_GT(size, rows * 128ull);
  // About 130 MB stays well below the 2^30-byte message limit, so the array travels in one
  // message.
  EXPECT_LT(size, kMaxMessageBytes);
  com::Variant back;
  ASSERT_EQ(RoundTrip(list.Get(), &back), S_OK);
  EXPECT_TRUE(SameVariant(list.Get(), back.Get()));
}

}  // namespace
}  // namespace vostel::remote
