// The trace's forms of arrays and calls: bounds, element types, elements in
// full or abbreviated, both ends of the 32-bit index range, JSON lines.
#include "vostel/call_trace.h"

#include <gtest/gtest.h>

#include <climits>
#include <nlohmann/json.hpp>

namespace vostel {
namespace {

// Builds a one-dimension VT_I4 array with lower bound `lbound` holding first, first + 1, and so
// on; LongVector(1, 10, 100) gives [1..10] holding 100..109.
com::Variant LongVector(LONG lbound, ULONG count, LONG first) {
  com::SafeArray array = com::SafeArray::CreateVector(VT_I4, lbound, count);
  for (ULONG i = 0; i < count; ++i) {
    LONG value = first + static_cast<LONG>(i);
    // The raw storage is indexed from zero whatever the lower bound, so `i` and not `lbound + i`
    // is the offset here.
    static_cast<LONG*>(array.Get()->pvData)[i] = value;
  }
  return com::Variant(std::move(array));
}

// Unlike LongVector, this stores through Put with the declared index lbound + i, so the helper
// itself reaches indexes up to INT_MAX when the lower bound is near the top of the range.
com::Variant TextVector(LONG lbound, std::vector<std::string> texts) {
  com::SafeArray array = com::SafeArray::CreateVector(VT_BSTR, lbound, static_cast<ULONG>(texts.size()));
  for (size_t i = 0; i < texts.size(); ++i) {
    LONG index = lbound + static_cast<LONG>(i);
    com::Bstr text(texts[i]);
    EXPECT_EQ(array.Put(index, text.Get()), S_OK);
  }
  return com::Variant(std::move(array));
}

TEST(TraceArrays, ShowBoundsTypeAndElementsWholeOrFirstAndLast) {
  com::Variant ten = LongVector(1, 10, 100);
  // The default limit of 8 on ten elements shows the first (8 + 1) / 2 = 4 and the last 8 / 2 = 4,
  // leaving 10 - 8 = 2 out. A limit of 3 shows the first 2 and the last 1, leaving 7 out.
  EXPECT_EQ(FormatValue(ten.Get()), "[1..10] I4{100, 101, 102, 103, ... 2 left out ..., 106, 107, 108, 109}");
  EXPECT_EQ(FormatValue(ten.Get(), ArrayDetail{3}), "[1..10] I4{100, 101, ... 7 left out ..., 109}");
  EXPECT_EQ(FormatValue(ten.Get(), ArrayDetail::Full()),
            "[1..10] I4{100, 101, 102, 103, 104, 105, 106, 107, 108, 109}");
  // Eight elements equal the default limit, so nothing is left out.
  com::Variant eight = LongVector(0, 8, 0);
  EXPECT_EQ(FormatValue(eight.Get()), "[0..7] I4{0, 1, 2, 3, 4, 5, 6, 7}");

  // Variants name their own types inside; two dimensions list dimension 1 fastest.
  com::SafeArray grid = com::SafeArray::Create(VT_VARIANT, {{2, 0}, {1, 5}});
  // Storage is dimension 1 fastest: cells[0] is (0, 5) and cells[1] is (1, 5). The bounds read
  // back as 0..1 and 5..5.
  auto* cells = static_cast<VARIANT*>(grid.Get()->pvData);
  cells[0].vt = VT_I4, cells[0].lVal = 7;
  cells[1].vt = VT_BSTR, cells[1].bstrVal = com::Bstr(std::string_view("x")).Detach();
  com::Variant g(std::move(grid));
  EXPECT_EQ(FormatValue(g.Get()), R"([0..1,5..5] VARIANT{7, "x"})");
}

// A call of SendDocFile (an array in) with `list` as its argument.
CallFrame Frame(const com::Variant& list) {
  CallFrame frame(OperationOf(Op::SendDocFile));
  VariantCopy(&frame[0], const_cast<VARIANT*>(&list.Get()));
  return frame;
}

// The upper bound is lbound + count - 1. An empty array at INT_MIN must print -2147483649, one
// below the 32-bit range, and an empty array at INT_MAX must print 2147483646. Limit 0 shows no
// element, so a non-empty array ends in the left-out note, while the JSON form always lists every
// element.
TEST(TraceArrays, BothEndsOfTheIndexRangeAreSafe) {
  struct Case {
    LONG lbound;
    ULONG count;
    const char* text;
  } cases[] = {
      {INT_MAX, 1, "[2147483647..2147483647] BSTR{\"t0\"}"},
      {INT_MAX - 2, 3, "[2147483645..2147483647] BSTR{\"t0\", \"t1\", \"t2\"}"},
      {INT_MIN, 2, "[-2147483648..-2147483647] BSTR{\"t0\", \"t1\"}"},
      {INT_MAX, 0, "[2147483647..2147483646] BSTR{}"},
      {INT_MIN, 0, "[-2147483648..-2147483649] BSTR{}"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> texts;
    for (ULONG i = 0; i < c.count; ++i) texts.push_back("t" + std::to_string(i));
    com::Variant v = TextVector(c.lbound, texts);
    EXPECT_EQ(FormatValue(v.Get()), c.text) << c.lbound;
    EXPECT_EQ(FormatValue(v.Get(), ArrayDetail{0}).ends_with(c.count ? " left out ...}" : "{}"), true) << c.lbound;
    // SendDocFile's only parameter is an in VARIANT, so args[0] is the array itself.
    auto items = nlohmann::json::parse(FormatCallJson(Frame(v), S_OK, {}))["args"][0]["items"];
    EXPECT_EQ(items.size(), c.count) << c.lbound;
  }
}

// GetLuni takes Firma in and gives Luni out. The quotes inside the argument must survive JSON
// escaping, and 1500 microseconds must read as 1.5 ms.
TEST(TraceJson, OneObjectPerCallWithArgumentsOutsAndTime) {
  CallFrame frame(OperationOf(Op::GetLuni));
  frame.Load(0, com::Bstr(std::string_view("Alfa \"SA\"")).Get());
  com::Variant months = TextVector(INT_MAX - 1, {"2024.01", "2024.02"});
  frame.SetVariant(1, &months.Get());
  auto ok = nlohmann::json::parse(FormatCallJson(frame, S_OK, std::chrono::microseconds(1500)));
  EXPECT_EQ(ok["position"], 2);
  EXPECT_EQ(ok["name"], "GetLuni");
  EXPECT_EQ(ok["args"], nlohmann::json::parse(R"(["Alfa \"SA\""])"));
  EXPECT_EQ(ok["hresult"], "0x00000000");
  EXPECT_EQ(ok["outs"]["Luni"],
            nlohmann::json::parse(R"({"bounds":[[2147483646,2147483647]],"type":"BSTR","items":["2024.01","2024.02"]})"));
  EXPECT_DOUBLE_EQ(ok["ms"].get<double>(), 1.5);

  // The same frame still holds a Luni value, yet a failed call reports an empty outs object.
  // E_FAIL is printed as eight hex digits.
  auto failed = nlohmann::json::parse(FormatCallJson(frame, E_FAIL, std::chrono::nanoseconds(0)));
  EXPECT_EQ(failed["hresult"], "0x80004005");
  EXPECT_TRUE(failed["outs"].empty());
  EXPECT_EQ(FormatDuration(std::chrono::microseconds(412)), "0.412 ms");
}

}  // namespace
}  // namespace vostel
