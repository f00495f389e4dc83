/*
 * Tests the UTF-8/UTF-16 conversions that com re-exports. Valid text, including non-ASCII letters,
 * characters beyond the 16-bit range and embedded NULs, round-trips exactly, while malformed input
 * in either encoding becomes U+FFFD.
 */
#include "com/utf.h"

#include <gtest/gtest.h>

namespace {

TEST(UtfTest, ValidTextRoundTrips) {
  const char* cases[] = {"", "abc", "Facturi importate : 3", "ăîșțâ ĂÎȘȚÂ", "€ 100", "😀 emoji"};
  for (const char* utf8 : cases) EXPECT_EQ(com::Utf16ToUtf8(com::Utf8ToUtf16(utf8)), utf8);
  EXPECT_EQ(com::Utf8ToUtf16("ș€😀"), u"ș€😀");
  EXPECT_EQ(com::Utf16ToUtf8(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
}

TEST(UtfTest, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string in;
    std::u16string out;
  };
  // Each malformed sequence gives one U+FFFD, except the overlong lead byte, after which its
  // continuation byte counts as a second stray byte.
  const Case cases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xC3", u"\uFFFD"},                 // truncated two-byte sequence
      {"\xE2\x82", u"\uFFFD"},             // truncated three-byte sequence
      {"\xC0\xAF", u"\uFFFD\uFFFD"},       // overlong lead byte, then a stray continuation
      {"\xED\xA0\x80", u"\uFFFD"},         // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},     // beyond U+10FFFF
      {"\x80x", u"\uFFFDx"},
  };
  for (const Case& c : cases) EXPECT_EQ(com::Utf8ToUtf16(c.in), c.out) << c.in;
}

TEST(UtfTest, UnpairedSurrogatesBecomeReplacementCharacters) {
  // Lone surrogates, whether high or low, each become EF BF BD, the UTF-8 form of U+FFFD.
  EXPECT_EQ(com::Utf16ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b'}), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(com::Utf16ToUtf8(std::u16string{char16_t(0xDC00)}), "\xEF\xBF\xBD");
  EXPECT_EQ(com::Utf16ToUtf8(std::u16string{char16_t(0xD83D)}), "\xEF\xBF\xBD");
}

}  // namespace
