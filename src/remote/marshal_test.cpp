#include "remote/marshal.h"

#include <capnp/any.h>
#include <capnp/message.h>
#include <capnp/serialize.h>
#include <gtest/gtest.h>

#include <functional>

#include "remote/testing/variant_cases.h"

namespace vostel::remote {
namespace {

using testing::AllVariantForms;
using testing::SameVariant;
using testing::VariantCase;

// Writes `value`, serialises the message to bytes and reads it back as a peer would.
HRESULT RoundTrip(const VARIANT& value, com::Variant* back) {
  capnp::MallocMessageBuilder builder;
  HRESULT hr = WriteVariant(value, builder.initRoot<wire::Variant>());
  if (FAILED(hr)) return hr;
  kj::Array<capnp::word> bytes = capnp::messageToFlatArray(builder);
  capnp::FlatArrayMessageReader reader(bytes, WireReaderOptions());
  return ReadVariant(reader.getRoot<wire::Variant>(), back->Out());
}

class EveryForm : public ::testing::TestWithParam<VariantCase> {};

TEST_P(EveryForm, TravelsUnchanged) {
  com::Variant value = GetParam().make();
  com::Variant back;
  ASSERT_EQ(RoundTrip(value.Get(), &back), S_OK);
  EXPECT_TRUE(SameVariant(value.Get(), back.Get()));
  EXPECT_GE(EncodedSize(value.Get()), 8u);
}

INSTANTIATE_TEST_SUITE_P(Marshal, EveryForm, ::testing::ValuesIn(AllVariantForms()),
                         [](const auto& info) { return info.param.name; });

TEST(Marshal, ByReferenceValueTravelsAsTheValueItRefersTo) {
  LONG target = 77;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &target;
  com::Variant back;
  ASSERT_EQ(RoundTrip(ref, &back), S_OK);
  EXPECT_EQ(back.vt(), VT_I4);
  EXPECT_EQ(back.Get().lVal, 77);
}

TEST(Marshal, ValuesThatCannotTravelAreRefusedBeforeSending) {
  capnp::MallocMessageBuilder builder;
  VARIANT unknown;
  VariantInit(&unknown);
  unknown.vt = VT_UNKNOWN;
  unknown.punkVal = nullptr;
  EXPECT_EQ(WriteVariant(unknown, builder.initRoot<wire::Variant>()), DISP_E_BADVARTYPE);
  EXPECT_EQ(EncodedSize(unknown), UINT64_MAX);

  SAFEARRAYBOUND three[3] = {{1, 0}, {1, 0}, {1, 0}};
  com::Variant cube = com::Variant::Adopt([&] {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_I4;
    v.parray = SafeArrayCreate(VT_I4, 3, three);
    return v;
  }());
  EXPECT_EQ(WriteVariant(cube.Get(), builder.initRoot<wire::Variant>()), E_INVALIDARG);
}

// --- values a peer may send -------------------------------------------------

struct Malformed {
  const char* name;
  void (*build)(wire::Variant::Builder);
};

void Bounds(wire::Array::Builder a, std::initializer_list<std::pair<int32_t, uint32_t>> bounds) {
  auto list = a.initBounds(static_cast<unsigned>(bounds.size()));
  unsigned i = 0;
  for (auto [lower, count] : bounds) {
    list[i].setLower(lower);
    list[i++].setCount(count);
  }
}

const Malformed kMalformed[] = {
    {"UnknownType", [](wire::Variant::Builder v) { v.setVt(99); }},
    {"InterfaceReference", [](wire::Variant::Builder v) { v.setVt(VT_DISPATCH); }},
    {"ByReference", [](wire::Variant::Builder v) { v.setVt(VT_BYREF | VT_I4); }},
    {"ScalarWithStringPayload",
     [](wire::Variant::Builder v) {
       v.setVt(VT_I4);
       v.setBytes(kj::arrayPtr(reinterpret_cast<const kj::byte*>("ab"), 2));
     }},
    {"ScalarBitsBeyondItsSize",
     [](wire::Variant::Builder v) {
       v.setVt(VT_I2);
       v.setBits(0x10000);
     }},
    {"EmptyWithPayload",
     [](wire::Variant::Builder v) {
       v.setVt(VT_EMPTY);
       v.setBits(1);
     }},
    {"DecimalOfWrongSize",
     [](wire::Variant::Builder v) {
       v.setVt(VT_DECIMAL);
       v.setBytes(kj::arrayPtr(reinterpret_cast<const kj::byte*>("abc"), 3));
     }},
    {"DecimalWithScaleTooLarge",
     [](wire::Variant::Builder v) {
       kj::byte bytes[14] = {};
       bytes[0] = 29;  // scale
       v.setVt(VT_DECIMAL);
       v.setBytes(kj::arrayPtr(bytes, 14));
     }},
    {"ArrayOfUnknownElements",
     [](wire::Variant::Builder v) {
       v.setVt(VT_ARRAY | 99);
       auto a = v.initArray();
       a.setElementType(99);
       Bounds(a, {{0, 1}});
     }},
    {"ArrayElementTypeDisagrees",
     [](wire::Variant::Builder v) {
       v.setVt(VT_ARRAY | VT_BSTR);
       auto a = v.initArray();
       a.setElementType(VT_I4);
       Bounds(a, {{0, 1}});
       a.setRaw(kj::arrayPtr(reinterpret_cast<const kj::byte*>("abcd"), 4));
     }},
    {"ArrayWithoutBounds",
     [](wire::Variant::Builder v) {
       v.setVt(VT_ARRAY | VT_BSTR);
       v.initArray().setElementType(VT_BSTR);
     }},
    {"ArrayOfThreeDimensions",
     [](wire::Variant::Builder v) {
       v.setVt(VT_ARRAY | VT_BSTR);
       auto a = v.initArray();
       a.setElementType(VT_BSTR);
       Bounds(a, {{0, 1}, {0, 1}, {0, 1}});
       a.initStrings(1);
     }},
    {"FewerStringsThanBounds",
     [](wire::Variant::Builder v) {
       v.setVt(VT_ARRAY | VT_BSTR);
       auto a = v.initArray();
       a.setElementType(VT_BSTR);
       Bounds(a, {{0, 3}});
       a.initStrings(2);
     }},
    {"HugeCountWithFewElements",
     [](wire::Variant::Builder v) {
       v.setVt(VT_ARRAY | VT_BSTR);
       auto a = v.initArray();
       a.setElementType(VT_BSTR);
       Bounds(a, {{0, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu}});
       a.initStrings(1);
     }},
    {"UpperBoundOverflowsLong",
     [](wire::Variant::Builder v) {
       v.setVt(VT_ARRAY | VT_BSTR);
       auto a = v.initArray();
       a.setElementType(VT_BSTR);
       Bounds(a, {{0x7FFFFFFF, 2}});
       a.initStrings(2);
     }},
    {"RawSizeDisagrees",
     [](wire::Variant::Builder v) {
       v.setVt(VT_ARRAY | VT_I4);
       auto a = v.initArray();
       a.setElementType(VT_I4);
       Bounds(a, {{0, 2}});
       a.setRaw(kj::arrayPtr(reinterpret_cast<const kj::byte*>("abcdef"), 6));
     }},
    {"StringsInANumberArray",
     [](wire::Variant::Builder v) {
       v.setVt(VT_ARRAY | VT_I4);
       auto a = v.initArray();
       a.setElementType(VT_I4);
       Bounds(a, {{0, 0}});
       a.initStrings(0);
     }},
    {"BadElementInsideVariantArray",
     [](wire::Variant::Builder v) {
       v.setVt(VT_ARRAY | VT_VARIANT);
       auto a = v.initArray();
       a.setElementType(VT_VARIANT);
       Bounds(a, {{0, 2}});
       auto items = a.initVariants(2);
       items[0].setVt(VT_I4);
       items[1].setVt(0x7777);
     }},
    {"VariantsThatTakeNoBytes",
     // A hundred million elements claimed by a list of empty structs: a few
     // bytes on the wire that would be gigabytes in memory.
     [](wire::Variant::Builder v) {
       v.setVt(VT_ARRAY | VT_VARIANT);
       auto a = v.initArray();
       a.setElementType(VT_VARIANT);
       Bounds(a, {{0, 100'000'000}});
       capnp::toAny(a).getPointerSection()[3].initAsListOfAnyStruct(0, 0, 100'000'000);
     }},
    {"ArraysNestedTooDeep",
     [](wire::Variant::Builder v) {
       for (int depth = 0; depth < kMaxArrayNesting + 1; ++depth) {
         v.setVt(VT_ARRAY | VT_VARIANT);
         auto a = v.initArray();
         a.setElementType(VT_VARIANT);
         Bounds(a, {{0, 1}});
         v = a.initVariants(1)[0];
       }
       v.setVt(VT_I4);
     }},
};

class MalformedValue : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedValue, IsRefusedAndLeavesNothingBehind) {
  capnp::MallocMessageBuilder builder;
  GetParam().build(builder.initRoot<wire::Variant>());
  kj::Array<capnp::word> bytes = capnp::messageToFlatArray(builder);
  capnp::FlatArrayMessageReader reader(bytes, WireReaderOptions());
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(ReadVariant(reader.getRoot<wire::Variant>(), &out), kBadStubData);
  EXPECT_EQ(out.vt, VT_EMPTY);
}

INSTANTIATE_TEST_SUITE_P(Marshal, MalformedValue, ::testing::ValuesIn(kMalformed),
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
  list[0].setBits(5);
  list[1].setVt(VT_BSTR);  // a LONG parameter
  CallFrame frame(op);
  EXPECT_EQ(ReadParams(list.asReader(), Direction::In, &frame), kBadStubData);
  EXPECT_EQ(frame[0].vt, VT_I4);
  EXPECT_EQ(frame.Long(0), 0);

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
  EXPECT_GT(size, rows * 128ull);
  EXPECT_LT(size, kMaxMessageBytes);
  com::Variant back;
  ASSERT_EQ(RoundTrip(list.Get(), &back), S_OK);
  EXPECT_TRUE(SameVariant(list.Get(), back.Get()));
}

}  // namespace
}  // namespace vostel::remote
