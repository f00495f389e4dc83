// The document file reader: byte inputs against the lines they must give, and
// the files that cannot be read.
#include "console/files/documents_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "com/olecheck.h"

namespace console {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

// One input of the reader: the file's bytes, the code page used only when they carry no mark, and
// the exact lines DocumentLines must give; `name` becomes the test's name through the
// instantiation's lambda.
struct ReadCase {
  const char* name;
  std::string bytes;
  int codePage;
  Lines lines;
};

// In UTF-8: ș U+0219, ă U+0103, ţ U+0163, ş U+015F, Č U+010C, ™ U+2122,
// ď U+010F, » U+00BB, the replacement character U+FFFD, 𝄞 U+1D11E.
const ReadCase kReadCases[] = {
    // Byte-order marks, tested UTF-8, UTF-16 LE, UTF-16 BE; the mark is dropped.
    {"Utf8Mark", "\xEF\xBB\xBF" "ăa\r\nb", 1250, {"ăa", "b"}},
    {"Utf8MarkOverridesTheCodePage", "\xEF\xBB\xBF" "\xC8\x99", 1250, {"ș"}},
    {"Utf8MarkOnly", "\xEF\xBB\xBF", 1250, {}},
    {"Utf8MarkWithInvalidBytes", "\xEF\xBB\xBF" "a\xFF" "b\xC8", 1250, {"a\xEF\xBF\xBD" "b\xEF\xBF\xBD"}},
    {"Utf16Le", "\xFF\xFE" "a\0\x19\x02\r\0\n\0b\0"s, 1250, {"aș", "b"}},
    {"Utf16LeSurrogatePair", "\xFF\xFE" "\x34\xD8\x1E\xDD"s, 1250, {"𝄞"}},
    {"Utf16LeUnpairedSurrogate", "\xFF\xFE" "\x34\xD8" "a\0"s, 1250, {"\xEF\xBF\xBD" "a"}},
    {"Utf16LeOddLastByte", "\xFF\xFE" "a\0b"s, 1250, {"a\xEF\xBF\xBD"}},
    {"Utf16LeMarkOnly", "\xFF\xFE", 1250, {}},
    {"Utf16Be", "\xFE\xFF" "\0a\x02\x19\0\r\0b"s, 1250, {"aș", "b"}},
    {"Utf16BeLoneCr", "\xFE\xFF" "\0a\0\r\0\r\0b"s, 65001, {"a", "", "b"}},
    // A mark is recognised only whole and only at the start.
    {"PartialUtf8MarkIsText", "\xEF\xBB" "a", 1250, {"ď»a"}},
    {"MarkInsideIsText", "a\r\n\xEF\xBB\xBF" "b", 65001, {"a", "\xEF\xBB\xBF" "b"}},
    // No mark: the ANSI code page decides.
    {"Ansi1250Accents", "\xBA\xFE\xE3\r\n\xAA\xDE", 1250, {"şţă", "ŞŢ"}},
    {"Utf8WithoutMarkIn1250ArrivesAsTwoCharacters", "\xC8\x99", 1250, {"Č™"}},
    {"Utf8WithoutMarkIn65001", "\xC8\x99" "a", 65001, {"șa"}},
    {"InvalidIn65001IsReplaced", "a\xFF" "b\xE2\x82", 65001, {"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD"}},
    {"UndefinedIn1250IsReplaced", "a\x98" "b", 1250, {"a\xEF\xBF\xBD" "b"}},
    {"NulIsACharacter", "a\0b\r\nc"s, 1252, {"a\0b"s, "c"}},
    // Line terminators.
    {"EmptyFile", "", 1252, {}},
    {"NoTerminator", "a", 1252, {"a"}},
    {"CrLf", "a\r\nb\r\n", 1252, {"a", "b"}},
    {"EmptyLineBetween", "a\r\n\r\nb\r\n", 1252, {"a", "", "b"}},
    {"LoneLf", "a\nb", 1252, {"a", "b"}},
    {"LoneCr", "a\rb", 1252, {"a", "b"}},
    {"Mixed", "a\rb\nc\r\nd", 1252, {"a", "b", "c", "d"}},
    {"LfThenCrIsTwoTerminators", "a\n\rb", 1252, {"a", "", "b"}},
    {"CrCrLf", "a\r\r\nb", 1252, {"a", "", "b"}},
    {"FinalTerminatorAddsNoLine", "a\n", 1252, {"a"}},
    {"EachFurtherTerminatorAddsOne", "a\r\n\r\n\r\n", 1252, {"a", "", ""}},
    {"OnlyATerminator", "\r\n", 1252, {""}},
    {"OnlyTerminators", "\n\r\r\n", 1252, {"", "", ""}},
    {"BlanksStay", "  a \t\r\n \r\n", 1252, {"  a \t", " "}},
};

class DocumentLinesTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DocumentLinesTest, GivesTheLinesOfTheBytes) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(DocumentLines(c.bytes, c.codePage), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Bytes, DocumentLinesTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each input begins with two marks, so the one reported shows which test runs first:
// "\xFF\xFE\xFE\xFF" fails the three-byte UTF-8 test and is then taken as UTF-16 LE. A single
// "\xFE" is too short for any mark, so it gives Ansi, and the empty input gives a length of 0.
TEST(DocumentLines, MarksAreTestedUtf8ThenUtf16LeThenUtf16Be) {
  EXPECT_EQ(DetectByteOrderMark("\xEF\xBB\xBF\xFF\xFE").encoding, DocumentEncoding::Utf8);
  EXPECT_EQ(DetectByteOrderMark("\xFF\xFE\xFE\xFF").encoding, DocumentEncoding::Utf16Le);
  EXPECT_EQ(DetectByteOrderMark("\xFE\xFF\xFF\xFE").encoding, DocumentEncoding::Utf16Be);
  EXPECT_EQ(DetectByteOrderMark("\xFE").encoding, DocumentEncoding::Ansi);
  EXPECT_EQ(DetectByteOrderMark("").length, 0u);
}

// Code page 4242 is not known, so the unmarked text throws, while the UTF-8 mark settles the
// encoding before the code page is ever looked up.
TEST(DocumentLines, AnUnknownCodePageIsAnErrorOnlyWithoutAMark) {
  EXPECT_THROW(DocumentLines("a", 4242), com::Error);
  EXPECT_EQ(DocumentLines("\xEF\xBB\xBF" "a", 4242), Lines{"a"});
}

// The fixed seed makes every run draw the same bytes. round % 4 cycles through no mark, FF FE, FE
// FF and EF BB BF, with 0 to 63 random bytes after the mark, and each input is decoded under three
// code pages. Only the absence of a throw is checked, not the lines.
TEST(DocumentLines, RandomBytesNeverFail) {
  std::srand(7);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(static_cast<size_t>(std::rand() % 64), '\0');
    for (char& b : bytes) b = static_cast<char>(std::rand());
    if (round % 4 == 1) bytes.insert(0, "\xFF\xFE");
    if (round % 4 == 2) bytes.insert(0, "\xFE\xFF");
    if (round % 4 == 3) bytes.insert(0, "\xEF\xBB\xBF");
    for (int codePage : {1250, 1252, 65001}) EXPECT_NO_THROW(DocumentLines(bytes, codePage));
  }
}

// A temporary folder, removed with the fixture.
class DocumentFileTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place in the string's own buffer, so folder_ holds the real,
  // unique name afterwards. A failure throws from the constructor, so no test body runs without
  // its folder.
  DocumentFileTest() {
    folder_ = std::filesystem::temp_directory_path() / "vostel-docfile-XXXXXX";
    if (!::mkdtemp(folder_.data())) throw std::runtime_error("mkdtemp");
  }
  ~DocumentFileTest() override { std::filesystem::remove_all(folder_); }

  // The stream is a temporary that is closed at the end of the statement, so the bytes are on disk
  // before the path is returned.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string folder_;
};

// The line breaks cycle with i % 3 through CR LF, LF and CR. The last line, i = 49999, has 49999 %
// 3 = 1 and so ends in an LF; a terminator at the very end adds no line, so exactly 50000 lines
// are expected.
TEST_F(DocumentFileTest, ReadsTheWholeFileWithItsMark) {
  std::string bytes = "\xEF\xBB\xBF";
  Lines expected;
  for (int i = 0; i < 50000; ++i) {  // well beyond one read buffer
    expected.push_back("FACT;FV;" + std::to_string(i) + ";ș");
    bytes += expected.back() + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
  }
  EXPECT_EQ(ReadDocumentFile(Write("big.txt", bytes), 1250), expected);
}

TEST_F(DocumentFileTest, AnEmptyFileHasNoLines) { EXPECT_EQ(ReadDocumentFile(Write("empty.txt", ""), 1250), Lines{}); }

// A missing file gives the system's text after the quoted path. The folder is refused through
// EISDIR. The pipe is opened non-blocking, so the call returns at once instead of waiting for a
// writer, and fstat then shows it is not a regular file.
TEST_F(DocumentFileTest, AFileThatCannotBeOpenedNamesThePathAndTheReason) {
  const std::string missing = folder_ + "/lipsa.txt";
  try {
    ReadDocumentFile(missing, 1250);
    FAIL() << "no error";
  } catch (const com::Error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + missing + "\". No such file or directory");
  }
  EXPECT_THAT([&] { ReadDocumentFile(folder_, 1250); },
              ::testing::ThrowsMessage<com::Error>(::testing::HasSubstr("\"" + folder_ + "\". Is a directory")));
  // A pipe is no document, and naming one does not wait for a writer.
  const std::string pipe = folder_ + "/pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_THAT([&] { ReadDocumentFile(pipe, 1250); },
              ::testing::ThrowsMessage<com::Error>(::testing::HasSubstr("\"" + pipe + "\". Not a regular file")));
}

// Mode 0200 leaves the owner write access only, so the open for reading fails with EACCES. The
// superuser passes permission checks, so the test cannot show the refusal there.
TEST_F(DocumentFileTest, AFileWithoutReadAccessIsNotRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
  const std::string path = Write("secret.txt", "a\r\n");
  ::chmod(path.c_str(), 0200);
  EXPECT_THAT([&] { ReadDocumentFile(path, 1250); },
              ::testing::ThrowsMessage<com::Error>(::testing::HasSubstr("Permission denied")));
}

// Another process holding a file open with `flags` (and, when `lock`, an
// exclusive lock on it) until this object is dropped.
class SecondProcess {
 public:
  // The child reports over `ready` with one byte, 'y' or 'n', whether it opened the file (and took
  // the lock when asked). It then blocks reading `done` until every write end of that pipe is
  // closed. Each side closes the ends it does not use. Because the parent keeps no write end of
  // `ready`, a child that dies before reporting makes the read return 0, and holding_ stays false
  // instead of the parent hanging.
  SecondProcess(const std::string& path, int flags, bool lock) {
    int ready[2], done[2];
    if (::pipe(ready) != 0 || ::pipe(done) != 0) throw std::runtime_error("pipe");
    child_ = ::fork();
    if (child_ < 0) throw std::runtime_error("fork");
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(done[1]);
      int fd = ::open(path.c_str(), flags);
      char ok = fd >= 0 && (!lock || ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
      if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
      while (::read(done[0], &ok, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    done_.Reset(done[1]);
    const base::UniqueFd readyReader(ready[0]);
    char ok = 'n';
    holding_ = ::read(readyReader.Get(), &ok, 1) == 1 && ok == 'y';
  }
  // Closing the last write end of `done` gives the child end-of-file, and it exits. waitpid waits
  // for that exit, so the child's descriptor and lock are gone before the next read of the file.
  ~SecondProcess() {
    done_.Reset();  // tells the other process to end
    int status = 0;
    ::waitpid(child_, &status, 0);
  }
  SecondProcess(const SecondProcess&) = delete;
  SecondProcess& operator=(const SecondProcess&) = delete;
  bool Holding() const { return holding_; }

 private:
  pid_t child_ = -1;
  base::UniqueFd done_;
  bool holding_ = false;
};

// The locking writer is caught by the shared flock. The two writers that do not lock are caught
// only by the lease check; Write created the file, so the user owns it, which is what that check
// needs. A plain reader blocks neither check.
TEST_F(DocumentFileTest, AFileAnotherProcessHoldsForWritingIsNotRead) {
  const auto inUse = [](const std::string& path) {
    return ::testing::ThrowsMessage<com::Error>(
        ::testing::Eq("Cannot open file \"" + path +
                      "\". The process cannot access the file because it is being used by another process."));
  };
  struct Case {
    const char* holder;
    int flags;
    bool lock;
    bool refused;
  } cases[] = {
      {"a writer that locks", O_WRONLY, true, true},
      {"a writer that does not lock", O_WRONLY | O_APPEND, false, true},
      {"a reader and writer that does not lock", O_RDWR, false, true},
      {"a reader", O_RDONLY, false, false},
  };
  const std::string path = Write("held.txt", "a\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    {
      SecondProcess holder(path, c.flags, c.lock);
      ASSERT_TRUE(holder.Holding());
      if (c.refused) {
        EXPECT_THAT([&] { ReadDocumentFile(path, 1250); }, inUse(path));
      } else {
        EXPECT_EQ(ReadDocumentFile(path, 1250), Lines{"a"});
      }
    }
    // The holder's scope has ended here, so its process is gone and the same file must read
    // normally again.
    EXPECT_EQ(ReadDocumentFile(path, 1250), Lines{"a"}) << "once the other process has closed it";
  }
}

// ReadDocumentFile closes its descriptor before it returns, and with it the shared lock. The
// child's exclusive LOCK_NB can therefore succeed, and Holding reports that it did.
TEST_F(DocumentFileTest, ReadingLeavesTheFileFreeForWriters) {
  const std::string path = Write("free.txt", "a\r\n");
  EXPECT_EQ(ReadDocumentFile(path, 1250), Lines{"a"});
  SecondProcess writer(path, O_WRONLY, true);
  EXPECT_TRUE(writer.Holding()) << "a writer can open and lock the file after it was read";
}

}  // namespace
}  // namespace console
