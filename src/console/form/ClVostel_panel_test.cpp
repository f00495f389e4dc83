// SAVETOFILE: the panel's text in the ANSI code page at the save path.
#include <gtest/gtest.h>

#include <filesystem>

#include "console/files/codepage.h"
#include "console/testing/form_harness.h"

namespace console {
namespace {

using testing::FormHarness;
using Lines = std::vector<std::string>;

// Each test gets a fresh FormHarness; Saved reads the file that the default save setting maps to
// under the harness folder.
class SaveToFile : public ::testing::Test {
 protected:
  std::string Saved() { return FormHarness::ReadFile(h.Folder() + "/c/vostelcl.txt"); }
  FormHarness h;
};

TEST_F(SaveToFile, WritesEveryLineWithCrLfInCodePage1250AndDefaultCharacters) {
  // 1250 is chosen so that some of the line's characters exist in it and others do not.
  h.Config().Set("Text", "AnsiCodePage", "1250");
  // U+015F (s with cedilla) exists in 1250, U+0219 (s with comma below) and
  // U+00F1 do not.
  h.Form().Erori->Append("Stiin\xC5\xA3\xC4\x83 \xC5\x9F \xC8\x99 \xC3\xB1 \xE2\x82\xAC");
  // An empty line must still give its own CR LF.
  h.Form().Erori->Append("");
  h.Form().Erori->Append("end");
  h.Click("SAVETOFILE");
  EXPECT_TRUE(h.Errors().empty()) << h.Errors().front();
  // Every line ends in CR LF, the last one too, and the characters the comment names as missing
  // from 1250 are written as '?'.
  EXPECT_EQ(Saved(), "Stiin\xFE\xE3 \xBA ? ? \x80\r\n\r\nend\r\n");
  // The panel keeps its UTF-8 lines; saving only reads them.
  EXPECT_EQ(h.Panel(), (Lines{"Stiin\xC5\xA3\xC4\x83 \xC5\x9F \xC8\x99 \xC3\xB1 \xE2\x82\xAC", "", "end"}));
  // A successful save shows no message.
  EXPECT_TRUE(h.Messages().empty());
}

TEST_F(SaveToFile, Utf8CodePageWritesTheByteOrderMarkFirst) {
  h.Config().Set("Text", "AnsiCodePage", "65001");
  h.Form().Erori->Append("\xC8\x99i");
  h.Click("SAVETOFILE");
  // The mark comes before the first line, whose bytes stay as they are.
  EXPECT_EQ(Saved(), "\xEF\xBB\xBF\xC8\x99i\r\n");
}

TEST_F(SaveToFile, AnEmptyPanelGivesAnEmptyFile) {
  // With no lines, the default code page writes zero bytes.
  h.Click("SAVETOFILE");
  EXPECT_EQ(Saved(), "");
  h.Config().Set("Text", "AnsiCodePage", "65001");
  h.Click("SAVETOFILE");
  // Even an empty panel is encoded once, so 65001 still writes its mark.
  EXPECT_EQ(Saved(), "\xEF\xBB\xBF") << "only the mark";
}

TEST_F(SaveToFile, SavingAgainOverwritesAndKeepsLinesTypedByTheUser) {
  h.Form().Erori->Append("a much longer first version of the panel");
  h.Click("SAVETOFILE");
  h.Form().Erori->Clear();
  h.Form().Erori->Append("typed\r\nby the user");
  h.Click("SAVETOFILE");
  // The second text is shorter, so leftover bytes would show if the file were not truncated; a
  // line that holds CR LF is written unchanged, followed by one more CR LF.
  EXPECT_EQ(Saved(), "typed\r\nby the user\r\n");
}

// A panel of many lines is encoded a piece at a time; the file holds what
// encoding the whole text at once gives, in each code page.
TEST_F(SaveToFile, ALargePanelIsSavedAsItsWholeTextEncoded) {
  struct Case {
    const char* codePage;
    std::string mark;
  } cases[] = {{"1250", ""}, {"65001", "\xEF\xBB\xBF"}, {"1200", ""}};
  Lines rows;
  for (int i = 0; i < 10'000; ++i) rows.push_back("r\xC3\xA2nd " + std::to_string(i) + (i % 4096 == 4095 ? " \xC8\x99" : ""));
  h.Form().Erori->AppendLines(rows);
  for (const auto& c : cases) {
    h.Config().Set("Text", "AnsiCodePage", c.codePage);
    h.Click("SAVETOFILE");
    EXPECT_TRUE(h.Errors().empty()) << c.codePage;
    // The expected bytes encode the panel's whole text in one call, which the piecewise encoding
    // must match.
    EXPECT_EQ(Saved(), c.mark + EncodeFromUtf8(h.Form().Erori->Text(), std::stoi(c.codePage))) << c.codePage;
  }
}

TEST_F(SaveToFile, TheSavePathIsASetting) {
  h.Config().Set("Paths", "SaveFile", "E:\\out\\panel.txt");
  // The drive letter and backslashes map under the harness folder: E:\out\panel.txt becomes
  // <folder>/e/out/panel.txt.
  std::filesystem::create_directories(h.Folder() + "/e/out");
  h.Form().Erori->Append("x");
  h.Click("SAVETOFILE");
  EXPECT_EQ(FormHarness::ReadFile(h.Folder() + "/e/out/panel.txt"), "x\r\n");
}

TEST_F(SaveToFile, AFileThatCannotBeCreatedNamesThePathAndTheReason) {
  // A directory at the save path makes creation fail with the system's reason.
  std::filesystem::create_directories(h.Folder() + "/c/vostelcl.txt");
  h.Form().Erori->Append("x");
  h.Click("SAVETOFILE");
  EXPECT_EQ(h.Errors(), (Lines{"Cannot create file \"" + h.Folder() + "/c/vostelcl.txt\". Is a directory"}));

  h.Config().Set("Paths", "SaveFile", "C:\\missing\\vostelcl.txt");
  h.Click("SAVETOFILE");
  ASSERT_EQ(h.Errors().size(), 2u);
  EXPECT_EQ(h.Errors()[1], "Cannot create file \"" + h.Folder() + "/c/missing/vostelcl.txt\". No such file or directory");
  // A missing folder is not created, and the error names the mapped path, not the setting's.
  EXPECT_FALSE(std::filesystem::exists(h.Folder() + "/c/missing"));
  // Failed saves leave the panel untouched.
  EXPECT_EQ(h.Panel(), (Lines{"x"}));
}

TEST_F(SaveToFile, AnUnsupportedCodePageLeavesTheOldFile) {
  h.Form().Erori->Append("old");
  h.Click("SAVETOFILE");
  // The encoder rejects 12345 before the file is opened, so the earlier file stays.
  h.Config().Set("Text", "AnsiCodePage", "12345");
  h.Click("SAVETOFILE");
  EXPECT_EQ(h.Errors(), (Lines{"Code page 12345 is not supported"}));
  EXPECT_EQ(Saved(), "old\r\n");
}

}  // namespace
}  // namespace console
