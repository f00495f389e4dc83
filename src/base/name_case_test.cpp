#include "base/name_case.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace base {
namespace {

namespace fs = std::filesystem;

TEST(SameNameIgnoringCase, FollowsUnicodeSimpleCaseFolding) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"NC.TXT", "nc.txt", true},
      {"ÎNCASĂRI.TXT", "încasări.txt", true},  // Romanian: Î î, Ă ă
      {"ȘȚÂ", "șțâ", true},
      {"ΣΟΦΊΑ", "σοφία", true},
      {"ΟΔΟΣ", "\u03BF\u03B4\u03BF\u03C2", true},  // final sigma folds to sigma
      {"ПЛАТИ", "плати", true},
      {"\u212A", "k", true},                     // Kelvin sign
      {"\u1E9E", "ß", true},                     // capital sharp s: a simple folding
      {"STRASSE", "straße", false},              // ß to ss is a full folding only
      {"İ", "i", false},                         // Turkish dotted I: no simple folding
      {"i\u0307", "İ", false},                   // no normalisation
      {"a.txt", "a.txt ", false},
      {"A\xFF", "a\xFF", true},                  // a stray byte matches itself
      {"\xFF", "\xEF\xBF\xBD", false},           // but never a character
      {"\xC3", "\xE3", false},
      {"\xC0\x81", "A", false},                  // overlong forms are bytes, not letters
  };
  for (const Case& c : cases) EXPECT_EQ(SameNameIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
}

class FindNameInFolderTest : public ::testing::Test {
 protected:
  FindNameInFolderTest() : dir_(fs::temp_directory_path() / ("vostel_name_case_" + std::to_string(::getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Sub");
    for (const char* name : {"NC.TXT", "Încasări.txt", "Doc.txt", "DOC.TXT"}) std::ofstream(dir_ / name) << "x";
    fs::create_symlink(dir_ / "missing", dir_ / "Dangling");
  }
  ~FindNameInFolderTest() override { fs::remove_all(dir_); }
  std::optional<std::string> Find(std::string_view name) { return FindNameInFolder(dir_.string(), name); }

  fs::path dir_;
};

TEST_F(FindNameInFolderTest, PrefersTheExactNameThenTheFirstThatMatches) {
  EXPECT_EQ(Find("NC.TXT"), "NC.TXT");
  EXPECT_EQ(Find("nc.txt"), "NC.TXT");
  EXPECT_EQ(Find("ÎNCASĂRI.TXT"), "Încasări.txt");
  EXPECT_EQ(Find("sub"), "Sub");
  EXPECT_EQ(Find("Doc.txt"), "Doc.txt");
  EXPECT_EQ(Find("doc.TXT"), "DOC.TXT") << "several match: the first in byte order";
  EXPECT_EQ(Find("dangling"), "Dangling") << "a link is found by its own name";
  EXPECT_EQ(Find(".."), "..");
  EXPECT_EQ(Find("none.txt"), std::nullopt);
  EXPECT_EQ(FindNameInFolder((dir_ / "NC.TXT").string(), "x"), std::nullopt) << "not a folder";
  EXPECT_EQ(FindNameInFolder((dir_ / "gone").string(), "x"), std::nullopt);
}

}  // namespace
}  // namespace base
