/*
 * Tests ReadDocumentFile and the text helpers against a scratch tree under the temporary folder: a
 * documents folder with a c subfolder, a sibling outside folder holding a secret file, and an e
 * folder. The fixture builds the tree fresh for each test and removes it afterwards, so links
 * added by one test never reach another. The cases cover drive-letter and relative spellings,
 * every route out of the folder, links that stay inside, and lookups that ignore letter case.
 */
#include "server/logic/doc_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace server {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class DocFileTest : public ::testing::Test {
 protected:
  DocFileTest() {
    // The process id in the folder name keeps two runs of the test binary from sharing one tree.
    root_ = fs::temp_directory_path() / ("vostel_doc_file_test_" + std::to_string(::getpid()));
    // Clears a tree that an earlier run with the same id left behind, so the files start out
    // exactly as written below.
    fs::remove_all(root_);
    fs::create_directories(root_ / "documents" / "c" / "sub");
    fs::create_directories(root_ / "outside");
    fs::create_directories(root_ / "e");
    Write(root_ / "documents" / "c" / "comanda.ini", "CMD;1\r\nCMD;2\r\n");
    Write(root_ / "documents" / "c" / "sub" / "a.txt", "x");
    Write(root_ / "outside" / "secret.txt", "secret");
    // Only the documents folder is set; tests that need a mapped drive add it to folders_.drives
    // themselves.
    folders_.documents = root_ / "documents";
  }
  ~DocFileTest() override { fs::remove_all(root_); }
  static void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

  fs::path root_;
  DocumentFolders folders_;
};

TEST_F(DocFileTest, ReadsDrivePathsAndRelativePathsInsideTheFolder) {
  // Four spellings of one file: drive and backslash, upper-case drive and slash, a plain relative
  // path, and a drive without a separator; each must yield the two lines with their CR LF endings
  // removed.
  for (const char* path : {"c:\\comanda.ini", "C:/comanda.ini", "c/comanda.ini", "c:comanda.ini"}) {
    FileRead r = ReadDocumentFile(folders_, path);
    ASSERT_TRUE(r.ok) << path << ": " << r.error;
    EXPECT_EQ(r.lines, (std::vector<std::string>{"CMD;1", "CMD;2"}));
  }
  EXPECT_TRUE(ReadDocumentFile(folders_, "c:\\sub\\a.txt").ok);
  EXPECT_TRUE(ReadDocumentFile(folders_, (root_ / "documents" / "c" / "sub" / "a.txt").string()).ok);
  // A mapped drive may point at a folder inside the documents folder.
  folders_.drives['E'] = root_ / "documents" / "c" / "sub";
  EXPECT_TRUE(ReadDocumentFile(folders_, "e:\\a.txt").ok);
}

// Each case pairs a path with a fragment the error must contain, which also pins which check
// rejected it, not merely that it failed.
TEST_F(DocFileTest, RefusesEveryPathThatLeadsOutside) {
  fs::create_symlink(root_ / "outside" / "secret.txt", root_ / "documents" / "c" / "link.txt");
  fs::create_directory_symlink(root_ / "outside", root_ / "documents" / "c" / "linkdir");
  folders_.drives['E'] = root_ / "e";  // a mapped drive outside the documents folder
  struct Case {
    std::string path;
    const char* says;
  } cases[] = {
      {"c:\\..\\outside\\secret.txt", ".."},
      {"c/sub/../../../outside/secret.txt", ".."},
      {(root_ / "outside" / "secret.txt").string(), "in afara"},
      {"/etc/passwd", "in afara"},
      {"c:\\link.txt", "in afara"},
      {"c:\\linkdir\\secret.txt", "in afara"},
      {"e:\\x.txt", "in afara"},
      {"d:\\x.txt", "nu exista"},
      {"\\\\server\\share\\x.txt", "retea"},
      {"", "lipseste"},
      {"c:\\..", ".."},
      {"c:\\sub", "nu este un fisier"},
      {"c:\\nu_exista.txt", "nu exista"},
  };
  for (const auto& c : cases) {
    FileRead r = ReadDocumentFile(folders_, c.path);
    EXPECT_FALSE(r.ok) << c.path;
    EXPECT_THAT(r.error, HasSubstr(c.says)) << c.path;
  }
}

// alias.ini is a link at the top of the documents folder whose target lies inside it, so it is
// followed; "/" must still be refused.
TEST_F(DocFileTest, ALinkThatStaysInsideIsFollowed) {
  fs::create_symlink(root_ / "documents" / "c" / "comanda.ini", root_ / "documents" / "alias.ini");
  EXPECT_TRUE(ReadDocumentFile(folders_, "alias.ini").ok);
  EXPECT_FALSE(ReadDocumentFile(folders_, "/").ok);
}

// Upper-case spellings, including letters with diacritics, must find the lower-case names on disk;
// after that, a link inside and an absolute path in another case must still be judged as leading
// outside.
TEST_F(DocFileTest, NamesAreFoundWithoutLetterCaseAndStillOnlyInside) {
  fs::create_directories(root_ / "documents" / "c" / "Încasări");
  Write(root_ / "documents" / "c" / "Încasări" / "Plăți.txt", "P;1\r\n");
  for (const char* path : {"C:\\COMANDA.INI", "c:\\SUB\\A.TXT", "c:\\ÎNCASĂRI\\PLĂȚI.TXT", "C/Comanda.Ini"}) {
    FileRead r = ReadDocumentFile(folders_, path);
    EXPECT_TRUE(r.ok) << path << ": " << r.error;
  }
  fs::create_directory_symlink(root_ / "outside", root_ / "documents" / "c" / "Iesire");
  const std::string outsideInOtherCase = (root_ / "OUTSIDE" / "SECRET.TXT").string();
  for (const std::string& path : {std::string("c:\\IESIRE\\SECRET.TXT"), outsideInOtherCase}) {
    FileRead r = ReadDocumentFile(folders_, path);
    EXPECT_FALSE(r.ok) << path;
    EXPECT_THAT(r.error, HasSubstr("in afara")) << path;
  }
}

// SplitLines treats CR LF, a lone CR and a lone LF each as one break, and a final break adds no
// empty line: "a\r\n\r\n" gives "a" and "". The DecodeText cases pin the exact output bytes for
// each leading mark and for input without one.
TEST(TextFiles, DecodeMarksAndSplitLinesAsTheConsoleDoes) {
  EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(SplitLines("").empty());
  EXPECT_EQ(DecodeText("\xEF\xBB\xBFTimi\xC8\x99oara"), "Timi\xC8\x99oara");
  EXPECT_EQ(DecodeText(std::string("\xFF\xFEO\0K\0", 6)), "OK");
  EXPECT_EQ(DecodeText(std::string("\xFE\xFF\0O\0K", 6)), "OK");
  EXPECT_EQ(DecodeText("caf\xE9"), "caf\xEF\xBF\xBD");
}

}  // namespace
}  // namespace server
