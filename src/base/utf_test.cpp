/*
 * Tests base::Utf16BytesToUtf8 on a table of cases: the same code units in either byte order must
 * give the same UTF-8, and damaged input must still decode.
 */
#include "base/utf.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16BytesTest, BothByteOrdersAndDamagedInput) {
  struct Case {
    std::string bytes;
    bool big_endian;
    std::string utf8;
  };
  // Each byte string gets an explicit length because it holds zero bytes.
  const Case cases[] = {
      {std::string("a\0\x18\x02", 4), false, "a\xC8\x98"},              // "aș"
      {std::string("\0a\x02\x18", 4), true, "a\xC8\x98"},
      {std::string("\x3D\xD8\x00\xDE", 4), false, "\xF0\x9F\x98\x80"},  // a surrogate pair
      {std::string("\x3D\xD8" "a\0", 4), false, "\xEF\xBF\xBD" "a"},    // unpaired high surrogate
      {std::string("a\0b", 3), false, "a\xEF\xBF\xBD"},                 // lone last byte
      {"", false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(base::Utf16BytesToUtf8(c.bytes, c.big_endian), c.utf8);
}

}  // namespace
