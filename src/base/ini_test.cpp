/*
 * Each line is rendered as its number followed by a form for its kind, so a single vector
 * comparison checks numbering, kinds and trimming together.
 */
#include "base/ini.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Read(std::string_view text) {
  std::vector<std::string> out;
  base::IniReader reader(text);
  while (auto line = reader.Next()) {
    std::string shown = std::to_string(line->number) + " ";
    switch (line->kind) {
      case base::IniLine::Kind::Section: shown += "[" + std::string(line->name) + "]"; break;
      case base::IniLine::Kind::Entry: shown += std::string(line->name) + "=" + std::string(line->value); break;
      case base::IniLine::Kind::Malformed: shown += "? " + std::string(line->text); break;
    }
    out.push_back(shown);
  }
  return out;
}

TEST(IniReaderTest, SectionsEntriesCommentsAndLineEnds) {
  const std::vector<std::string> expected = {"2 [Paths]", "4 DataDir=/a b", "5 Empty=", "7 ? [Broken", "8 ? no equals"};
  EXPECT_EQ(Read("\xEF\xBB\xBF; comment\r\n [ Paths ] \r\n# another\n\tDataDir =  /a b \r\nEmpty=\n\n[Broken\nno equals"),
            expected);
}

TEST(IniReaderTest, ValueKeepsLaterEqualsSignsAndNothingIsSkippedSilently) {
  EXPECT_EQ(Read("k = a=b"), std::vector<std::string>{"1 k=a=b"});
  // A lone '=' is an entry with an empty key and an empty value, so it shows as "1 =" and not as
  // malformed.
  EXPECT_EQ(Read("="), std::vector<std::string>{"1 ="});
  EXPECT_TRUE(Read("").empty());
  EXPECT_TRUE(Read("\n\r\n;x").empty());
}

}  // namespace
