/*
 * Exercises the BSTR allocation functions and the com::Bstr holder. Tests on raw BSTRs free what
 * they allocate and read the length prefix directly through PrefixOf, while holder tests leave
 * freeing to com::Bstr. They check that null reads as the empty string throughout, that the prefix
 * counts bytes, and that embedded NULs and odd byte lengths survive allocation and copying.
 */
#include "com/bstr.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

ULONG PrefixOf(BSTR s) {
  ULONG n;
  // memcpy reads the prefix from the bytes before the first character without dereferencing a
  // ULONG pointer into the block.
  std::memcpy(&n, reinterpret_cast<const char*>(s) - sizeof(ULONG), sizeof n);
  return n;
}

TEST(BstrTest, NullIsTheEmptyString) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
  EXPECT_EQ(com::BstrToUtf8(nullptr), "");
  com::Bstr empty;
  EXPECT_EQ(empty.Length(), 0u);
  EXPECT_TRUE(empty.View().empty());
  EXPECT_EQ(empty.ToUtf8(), "");
}

TEST(BstrTest, LayoutIsByteLengthPrefixAndNulTerminator) {
  struct Case {
    std::u16string text;
  };
  const Case cases[] = {{u""}, {u"a"}, {u"Date valide"}, {std::u16string(u"a\0b\0", 4)}};
  for (const Case& c : cases) {
    BSTR s = SysAllocStringLen(com::AsOle(c.text.data()), static_cast<UINT>(c.text.size()));
    ASSERT_NE(s, nullptr);
    // The prefix counts bytes: "Date valide" has 11 characters, so it holds 22.
    EXPECT_EQ(PrefixOf(s), c.text.size() * 2);
    EXPECT_EQ(SysStringLen(s), c.text.size());
    EXPECT_EQ(SysStringByteLen(s), c.text.size() * 2);
    EXPECT_EQ(com::Utf16View(s, SysStringLen(s)), c.text);
    // A NUL follows the last character even when the text itself holds NULs.
    EXPECT_EQ(s[c.text.size()], 0);
    SysFreeString(s);
  }
}

TEST(BstrTest, AllocVariants) {
  BSTR s = SysAllocString(OLESTR("abc"));
  EXPECT_EQ(SysStringLen(s), 3u);
  SysFreeString(s);

  s = SysAllocStringLen(nullptr, 4);  // zero-filled
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 4u);
  EXPECT_EQ(com::Utf16View(s, 4), std::u16string(4, u'\0'));
  SysFreeString(s);

  s = SysAllocStringByteLen("abc", 3);  // odd byte length
  EXPECT_EQ(SysStringByteLen(s), 3u);
  EXPECT_EQ(SysStringLen(s), 1u);
  // Three bytes give one whole character (3 / 2), and zero bytes follow "abc".
  EXPECT_EQ(std::memcmp(s, "abc\0\0", 5), 0);
  SysFreeString(s);
}

TEST(BstrTest, ReAllocReplacesAndMayReadFromItself) {
  BSTR s = SysAllocString(OLESTR("first"));
  EXPECT_TRUE(SysReAllocString(&s, OLESTR("second value")));
  EXPECT_EQ(std::u16string(com::AsUtf16(s)), u"second value");
  // s + 7 points at "value" inside the current string, so the new copy must be made before the old
  // one is freed.
  EXPECT_TRUE(SysReAllocStringLen(&s, s + 7, 5));  // source inside the old string
  EXPECT_EQ(com::Utf16View(s, SysStringLen(s)), u"value");
  EXPECT_TRUE(SysReAllocString(&s, nullptr));
  EXPECT_EQ(s, nullptr);
  EXPECT_FALSE(SysReAllocString(nullptr, OLESTR("x")));
}

TEST(BstrTest, HolderConvertsUtf8AndOwnsTheString) {
  com::Bstr b("Facturi importate : ăș");
  EXPECT_EQ(b.View(), u"Facturi importate : ăș");
  EXPECT_EQ(b.ToUtf8(), "Facturi importate : ăș");
  // 22 UTF-16 units: ă and ș take two bytes each in UTF-8 but one unit each here.
  EXPECT_EQ(b.Length(), 22u);

  com::Bstr copy = b.Copy();
  EXPECT_NE(copy.Get(), b.Get());
  EXPECT_EQ(copy.View(), b.View());

  com::Bstr moved = std::move(b);
  EXPECT_EQ(b.Get(), nullptr);
  EXPECT_EQ(moved.View(), copy.View());

  BSTR raw = moved.Detach();
  EXPECT_EQ(moved.Get(), nullptr);
  moved.Attach(raw);
  EXPECT_EQ(moved.Get(), raw);

  // Out() frees the current value and hands out the slot.
  BSTR* slot = moved.Out();
  EXPECT_EQ(*slot, nullptr);
  *slot = SysAllocString(OLESTR("out"));
  EXPECT_EQ(moved.ToUtf8(), "out");
}

TEST(BstrTest, HolderKeepsEmbeddedNuls) {
  com::Bstr b(std::u16string_view(u"a\0b", 3));
  EXPECT_EQ(b.Length(), 3u);
  EXPECT_EQ(b.Copy().View(), std::u16string_view(u"a\0b", 3));
  EXPECT_EQ(b.ToUtf8(), std::string("a\0b", 3));
  // The UTF-8 constructor keeps embedded NULs as well: three bytes give three characters.
  EXPECT_EQ(com::Bstr(std::string_view("x\0y", 3)).Length(), 3u);
}

TEST(BstrTest, CopyOfOddByteLengthKeepsEveryByte) {
  com::Bstr odd = com::Bstr::Adopt(SysAllocStringByteLen("abc", 3));
  com::Bstr copy = odd.Copy();
  EXPECT_EQ(SysStringByteLen(copy.Get()), 3u);
  EXPECT_EQ(std::memcmp(copy.Get(), "abc", 3), 0);
}

}  // namespace
