/*
 * Unit tests for the text helpers, each feeding fixed inputs and comparing the result with an
 * exact expected value or with the absence of a value.
 */
#include "server/logic/text.h"

#include <gtest/gtest.h>

namespace server {
namespace {

TEST(Split, KeepsEveryFieldIncludingTrailingEmptyOnes) {
  EXPECT_EQ(Split("a;b;;", ';'), (std::vector<std::string>{"a", "b", "", ""}));
  // An empty text still yields one field, the empty one.
  EXPECT_EQ(Split("", ';'), (std::vector<std::string>{""}));
  EXPECT_EQ(Split("x~y~z", '~').size(), 3u);
}

TEST(ParseInt, AcceptsSignsAndBlanksButNothingElse) {
  struct Case {
    const char* text;
    std::optional<int64_t> value;
  } cases[] = {{"42", 42},        {" -7 ", -7},        {"+05", 5},     {"", std::nullopt},
               {"1.5", std::nullopt}, {"12a", std::nullopt}, {"-", std::nullopt},
               {"99999999999999999999", std::nullopt}};
  // The input is streamed into the failure message so that a failing case names itself. The
  // 20-digit case overflows the uint64_t that from_chars reads into.
  for (const auto& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
}

TEST(ParseDecimal, AcceptsPointOrCommaOnce) {
  EXPECT_DOUBLE_EQ(*ParseDecimal("2.0000"), 2.0);
  EXPECT_DOUBLE_EQ(*ParseDecimal("38,68"), 38.68);
  EXPECT_DOUBLE_EQ(*ParseDecimal("-5"), -5.0);
  EXPECT_FALSE(ParseDecimal("1.2.3"));
  EXPECT_FALSE(ParseDecimal("1e5"));
  // A lone point has no digit, and "nan" fails on its first letter, so neither reaches from_chars.
  EXPECT_FALSE(ParseDecimal("."));
  EXPECT_FALSE(ParseDecimal("nan"));
}

TEST(ParseDate, ReadsRomanianAndIsoFormsAndRejectsImpossibleDates) {
  EXPECT_EQ(ParseDate("15.12.2024"), (Date{2024, 12, 15}));
  EXPECT_EQ(ParseDate("2024-02-29"), (Date{2024, 2, 29}));
  EXPECT_FALSE(ParseDate("29.02.2023"));
  EXPECT_FALSE(ParseDate("31.04.2024"));
  // A one-digit day and month make the text 8 characters long, which matches neither ten-character
  // form.
  EXPECT_FALSE(ParseDate("1.1.2024"));
  EXPECT_FALSE(ParseDate("Edit1"));
}

TEST(ParseDateTime, GivesSortableIsoText) {
  EXPECT_EQ(ParseDateTime("11.07.2010 14:30:36"), "2010-07-11 14:30:36");
  EXPECT_EQ(ParseDateTime("11.07.2010"), "2010-07-11 00:00:00");
  EXPECT_FALSE(ParseDateTime("11.07.2010 25:00:00"));
  EXPECT_FALSE(ParseDateTime("11.07.2010x14:30"));
}

TEST(AddMonths, ClampsTheDayToTheMonthsEnd) {
  EXPECT_EQ(AddMonths({2024, 1, 31}, 1), (Date{2024, 2, 29}));
  EXPECT_EQ(AddMonths({2024, 12, 15}, -4), (Date{2024, 8, 15}));
  // The index is 2023*12 + 10 + 14 = 24300, which lands exactly on January 2025.
  EXPECT_EQ(AddMonths({2023, 11, 1}, 14), (Date{2025, 1, 1}));
}

TEST(FormatFixed, RoundsAndNeverShowsNegativeZero) {
  EXPECT_EQ(FormatFixed(2.5, 2), "2.50");
  EXPECT_EQ(FormatFixed(-0.001, 2), "0.00");
  // 1.005 is stored slightly below itself in binary, and the 1e-7 nudge in FormatFixed lets it
  // round up.
  EXPECT_EQ(FormatFixed(1.005, 2), "1.01");
}

TEST(SanitizeUtf8, ReplacesInvalidSequencesOnly) {
  EXPECT_EQ(SanitizeUtf8("Timi\xC8\x99oara"), "Timi\xC8\x99oara");
  EXPECT_EQ(SanitizeUtf8("a\xFFz"), "a\xEF\xBF\xBDz");
  // Each byte that starts no accepted sequence is replaced separately, so a rejected two-byte
  // sequence gives two replacements and a rejected three-byte one gives three.
  EXPECT_EQ(SanitizeUtf8("\xC0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD");     // overlong
  EXPECT_EQ(SanitizeUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(SanitizeUtf8("\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");     // truncated
}

}  // namespace
}  // namespace server
