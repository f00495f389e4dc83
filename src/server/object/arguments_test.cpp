// The list arguments of SendDocFile and the record lists, at both ends of the
// 32-bit index range, as strings and as variants holding strings.
#include "server/object/arguments.h"

#include <gtest/gtest.h>

#include "com/safearray.h"

namespace server {
namespace {

using Lines = std::vector<std::string>;

com::Variant ListFrom(VARTYPE element, LONG lower, const Lines& items) {
  com::SafeArray array = com::SafeArray::CreateVector(element, lower, static_cast<ULONG>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    LONG index = lower + static_cast<LONG>(i);
    com::Variant text(items[i]);
    if (element == VT_BSTR)
      EXPECT_EQ(array.Put(index, text.Get().bstrVal), S_OK);
    else
      EXPECT_EQ(array.Put(index, &text.Get()), S_OK);
  }
  return com::Variant(std::move(array));
}

TEST(ListArguments, ListsAtBothEndsOfTheIndexRangeAreReadWhole) {
  const Lines items = {"FACT;1", "FACT;2", "FACT;3"};
  for (VARTYPE element : {VARTYPE{VT_BSTR}, VARTYPE{VT_VARIANT}}) {
    for (LONG lower : {LONG{2147483647 - 2}, LONG{-2147483647 - 1}, LONG{0}}) {
      com::TextListRead read = com::ReadTexts(ListFrom(element, lower, items).Get());
      ASSERT_TRUE(read.ok()) << ListRefusal(read);
      EXPECT_EQ(read.items, items) << "lower bound " << lower << ", element type " << element;
    }
    // A single element at the very top.
    com::TextListRead top = com::ReadTexts(ListFrom(element, 2147483647, {"ultima"}).Get());
    ASSERT_TRUE(top.ok()) << ListRefusal(top);
    EXPECT_EQ(top.items, Lines{"ultima"});
  }
}

}  // namespace
}  // namespace server
