/*
 * Checks encoding of common code pages, including one '?' per unrepresentable character, decoding
 * of a valid 1250 pair and an invalid UTF-8 byte, and that an unknown code page throws com::Error.
 */
#include "console/files/codepage.h"

#include <gtest/gtest.h>

#include "com/olecheck.h"

namespace console {
namespace {

TEST(CodePage, EncodesAndDecodesTheCommonCodePages) {
  struct Case {
    int codePage;
    const char* utf8;
    const char* bytes;
  } cases[] = {
      {1250, "\xC4\x83\xC8\x9B", "\xE3?"},         // a-breve; t-comma-below is not in 1250
      {1252, "caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80"},
      {1251, "\xD0\x96", "\xC6"},
      {28592, "\xC4\x83", "\xE3"},
      {65001, "\xC8\x99", "\xC8\x99"},
      {1252, "\xF0\x9F\x98\x80!", "?!"},            // one default character per character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeFromUtf8(c.utf8, c.codePage), c.bytes) << c.codePage;
  }
  EXPECT_EQ(DecodeToUtf8("\xE3\xBA", 1250), "\xC4\x83\xC5\x9F");
  // The byte FF is never valid UTF-8, so it decodes to one U+FFFD (EF BF BD) between a and b.
  EXPECT_EQ(DecodeToUtf8("a\xFF" "b", 65001), "a\xEF\xBF\xBD" "b");
}

TEST(CodePage, UnknownCodePagesAreReported) {
  EXPECT_THROW(EncodeFromUtf8("x", 12345), com::Error);
#ifndef _WIN32
  EXPECT_EQ(IconvName(28592), "ISO-8859-2");
  EXPECT_EQ(IconvName(1250), "CP1250");
#endif
}

}  // namespace
}  // namespace console
