// The document file read straight into the upload argument: for every way
// of cutting the bytes into pieces it must give exactly the lines of the
// whole-file reader (DocumentLines), which documents_file_test pins down.
#include "console/files/document_array.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "com/olecheck.h"
#include "com/textlist.h"
#include "console/files/documents_file.h"

namespace console {
namespace {

using namespace std::string_literals;

// The elements of a string array, each as its exact UTF-16 code units.
std::vector<std::u16string> Elements(const com::Variant& array) {
  const VARIANT& v = array.Get();
  EXPECT_EQ(v.vt, VT_ARRAY | VT_BSTR);
  EXPECT_EQ(SafeArrayGetDim(v.parray), 1u);
  LONG lower = 1, upper = 0;
  SafeArrayGetLBound(v.parray, 1, &lower);
  SafeArrayGetUBound(v.parray, 1, &upper);
  EXPECT_EQ(lower, 0);
  std::vector<std::u16string> out;
  for (LONG i = lower; i <= upper; ++i) {
    BSTR s = static_cast<BSTR*>(v.parray->pvData)[i - lower];
    EXPECT_NE(s, nullptr);
    out.emplace_back(s, SysStringLen(s));
  }
  return out;
}

// What the whole-file reader gives for `bytes`, as the upload sends it.
std::vector<std::u16string> Expected(const std::string& bytes, int codePage) {
  return Elements(com::MakeStringArray(DocumentLines(bytes, codePage)));
}

// The builder fed `bytes` in pieces of `piece` bytes.
std::vector<std::u16string> InPieces(const std::string& bytes, int codePage, size_t piece) {
  DocumentArrayBuilder builder(codePage);
  for (size_t at = 0; at < bytes.size(); at += piece) builder.Add(std::string_view(bytes).substr(at, piece));
  return Elements(builder.Finish());
}

struct Case {
  const char* name;
  std::string bytes;
  int codePage;
};

// Inputs where cutting into pieces can go wrong: line breaks, marks,
// characters of several bytes or units, bytes that do not decode.
const Case kCases[] = {
    {"Empty", "", 1250},
    {"OneLineWithoutBreak", "abc", 1250},
    {"CrLfLines", "ab\r\ncd\r\n", 1250},
    {"EmptyLinesBetween", "a\r\n\r\n\nb\r\r", 1250},
    {"OnlyBreaks", "\r\n\n\r\r\n", 1250},
    {"LoneCrsAndLfs", "a\rb\nc\r\n\rd", 1252},
    {"NulIsACharacter", "a\0b\r\n\0"s, 1252},
    {"Ansi1250Accents", "\xBA\xFE\xE3\r\n\xAA\xDE x", 1250},
    {"UndefinedIn1250", "a\x98" "b\r\n\x98", 1250},
    {"Utf8WithoutMarkIn65001", "\xC8\x99" "a\r\n\xF0\x9D\x84\x9E", 65001},
    {"Utf8CutOffAtTheEnd", "a\r\nb\xE2\x82", 65001},
    {"Utf8InvalidBytes", "a\xFF" "b\xC8\r\n\xED\xA0\x80", 65001},
    {"Utf8Mark", "\xEF\xBB\xBF" "ăa\r\nb\xF0\x9D\x84\x9E", 1250},
    {"Utf8MarkOnly", "\xEF\xBB\xBF", 1250},
    {"PartialUtf8MarkIsText", "\xEF\xBB" "a", 1250},
    {"ShortFileNoMark", "\xEF", 1250},
    {"Utf16Le", "\xFF\xFE" "a\0\x19\x02\r\0\n\0b\0"s, 1250},
    {"Utf16LePairsAndBreaks", "\xFF\xFE" "\x34\xD8\x1E\xDD\r\0\x34\xD8\x1E\xDD\n\0"s, 1250},
    {"Utf16LeUnpairedSurrogates", "\xFF\xFE" "\x34\xD8" "a\0\x1E\xDD\x34\xD8\r\0\x34\xD8"s, 1250},
    {"Utf16LeOddLastByte", "\xFF\xFE" "a\0b"s, 1250},
    {"Utf16LeMarkOnly", "\xFF\xFE", 1250},
    {"Utf16Be", "\xFE\xFF" "\0a\x02\x19\0\r\0\r\0\n\xD8\x34\xDD\x1E"s, 1250},
    // Double-byte code page: lead and trail bytes, a lead byte before a
    // break, and one cut off by the end.
    {"ShiftJis", "\x82\xA0\x82\xA2\r\n\x82\n\x82\xA0\x82", 932},
    {"Gbk", "\xC4\xE3\xBA\xC3\r\n\xC4\r\xC4\xE3\xC4", 936},
};

class InAnyPieces : public ::testing::TestWithParam<Case> {};

TEST_P(InAnyPieces, GiveTheLinesOfTheWholeFile) {
  const Case& c = GetParam();
  const std::vector<std::u16string> expected = Expected(c.bytes, c.codePage);
  for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{7}, c.bytes.size() + 1})
    EXPECT_EQ(InPieces(c.bytes, c.codePage, piece), expected) << "pieces of " << piece << " bytes";
}

INSTANTIATE_TEST_SUITE_P(DocumentArray, InAnyPieces, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentArray, AnUnknownCodePageIsRefusedAsByTheWholeFileReader) {
  // The error comes once the start of the file shows it has no mark.
  std::string message;
  try {
    DocumentArrayBuilder builder(12345);
    builder.Add("ab");
    builder.Add("cdef");
    builder.Finish();
  } catch (const com::Error& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "Code page 12345 is not supported");
  // A mark decides the encoding before the code page is looked at.
  DocumentArrayBuilder marked(12345);
  marked.Add("\xEF\xBB\xBF" "a");
  EXPECT_EQ(Elements(marked.Finish()), std::vector<std::u16string>{u"a"});
}

class DocumentArrayFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vostel-document-array-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::filesystem::path dir_;
};

TEST_F(DocumentArrayFile, AFileOfSeveralReadsGivesTheLinesOfTheWholeFileReader) {
  // The reads are 1 MiB: a CR LF and a two-byte letter straddle the first
  // boundary, a UTF-16 surrogate pair the second.
  std::string utf8 = "\xEF\xBB\xBF";
  while (utf8.size() < (1u << 20) - 1) utf8 += "rând ș\r\n";
  utf8.resize((1u << 20) - 1);
  utf8 += "\r\nx\xC8\x99y\r\n";
  std::string utf16 = "\xFF\xFE";
  while (utf16.size() < (2u << 20) - 2) utf16 += "a\0\r\0\n\0"s;
  utf16.resize((2u << 20) - 2);
  utf16 += "\x34\xD8\x1E\xDD" "b\0"s;
  for (const auto& [name, bytes] : {std::pair{"utf8.txt", utf8}, std::pair{"utf16.txt", utf16}}) {
    const std::string path = Write(name, bytes);
    EXPECT_EQ(Elements(ReadDocumentFileAsArray(path, 1250)),
              Elements(com::MakeStringArray(ReadDocumentFile(path, 1250))))
        << name;
  }
}

TEST_F(DocumentArrayFile, AFileThatCannotBeOpenedFailsAsWithTheWholeFileReader) {
  const std::string missing = (dir_ / "missing.txt").string();
  std::string whole, direct;
  try {
    ReadDocumentFile(missing, 1250);
  } catch (const com::Error& e) {
    whole = e.what();
  }
  try {
    ReadDocumentFileAsArray(missing, 1250);
  } catch (const com::Error& e) {
    direct = e.what();
  }
  EXPECT_FALSE(direct.empty());
  EXPECT_EQ(direct, whole);
  EXPECT_THROW(ReadDocumentFileAsArray(dir_.string(), 1250), com::Error);
}

}  // namespace
}  // namespace console
