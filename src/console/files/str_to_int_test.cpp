/*
 * Checks TryStrToInt against a table of accepted and rejected texts, and checks that StrToInt's
 * error quotes the text.
 */
#include "console/files/str_to_int.h"

#include <gtest/gtest.h>

#include "com/olecheck.h"

namespace console {
namespace {

TEST(StrToInt, AcceptsBlanksSignAndLeadingZerosOnly) {
  struct Case {
    const char* text;
    std::optional<int> value;
  } cases[] = {
      {"0", 0},           {"05", 5},          {"  42", 42},      {"+7", 7},
      {"-12", -12},       {" -0012", -12},    {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},       {"2147483648", std::nullopt},
      {"", std::nullopt}, {" ", std::nullopt}, {"-", std::nullopt}, {"5 ", std::nullopt},
      {"1a", std::nullopt}, {"+-1", std::nullopt}, {"\t5", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  // The quoted text added to the failure message names the case that failed.
  for (const Case& c : cases) EXPECT_EQ(TryStrToInt(c.text), c.value) << "'" << c.text << "'";
}

TEST(StrToInt, TheErrorQuotesTheText) {
  try {
    StrToInt("5a");
    // Reached only when StrToInt returns instead of throwing.
    FAIL();
  } catch (const com::Error& e) {
    // The whole message is compared, quotes included.
    EXPECT_STREQ(e.what(), "'5a' is not a valid integer value");
  }
}

}  // namespace
}  // namespace console
