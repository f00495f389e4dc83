/*
 * The tests fix the byte-wise rules: Trim keeps carriage returns and newlines, and the non-ASCII
 * letters Ș and ș neither change case nor compare equal.
 */
#include "base/ascii.h"

#include <gtest/gtest.h>

namespace {

TEST(AsciiTest, TrimRemovesBlanksAndTabsOnly) {
  EXPECT_EQ(base::Trim(" \t a b \t "), "a b");
  EXPECT_EQ(base::Trim(" \t "), "");
  EXPECT_EQ(base::Trim("\ra\n"), "\ra\n");
}

TEST(AsciiTest, CaseChangesOnlyAsciiLetters) {
  EXPECT_EQ(base::Lower("AbC-Ș9"), "abc-Ș9");
  EXPECT_EQ(base::Upper("aBc-ș9"), "ABC-ș9");
  EXPECT_TRUE(base::EqualsIgnoreCase("DataDir", "datadir"));
  EXPECT_FALSE(base::EqualsIgnoreCase("DataDir", "datadi"));
  EXPECT_FALSE(base::EqualsIgnoreCase("Ș", "ș"));
}

}  // namespace
