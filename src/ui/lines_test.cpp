/*
 * Checks SplitText and AppendAsLines against tables of inputs. The two differ at a final break:
 * SplitText opens no empty line after it, while AppendAsLines ends every piece, even an empty one,
 * with one LF.
 */
#include "ui/lines.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

using Lines = std::vector<std::string>;

struct SplitCase {
  const char* text;
  Lines lines;
};

TEST(SplitText, BreaksAtCrLfLoneCrAndLoneLfWithoutAnEmptyLineAfterAFinalBreak) {
  const SplitCase cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"\r\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two breaks, not one
      {"a\r\r\nb", {"a", "", "b"}},
      {"x\r", {"x"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitText(c.text), c.lines) << "text: " << ::testing::PrintToString(std::string(c.text));
  }
}

struct AppendCase {
  const char* line;
  const char* normalized;
};

TEST(AppendAsLines, EndsEveryPieceWithOneLf) {
  const AppendCase cases[] = {
      {"", "\n"},           {"abc", "abc\n"},       {"a\r\nb", "a\nb\n"}, {"a\r\n", "a\n\n"},
      {"a\rb\nc", "a\nb\nc\n"}, {"\r\n\r\n", "\n\n\n"},
  };
  for (const auto& c : cases) {
    // The output starts non-empty, so the test checks that text is appended and nothing is
    // replaced.
    std::string out = "before\n";
    AppendAsLines(out, c.line);
    EXPECT_EQ(out, std::string("before\n") + c.normalized)
        << "line: " << ::testing::PrintToString(std::string(c.line));
  }
}

}  // namespace
}  // namespace ui
