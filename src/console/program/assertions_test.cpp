// The assertion forms: what parses, what each check accepts, and the texts
// of expected and got.
#include "console/program/assertions.h"

#include <gtest/gtest.h>

namespace console {
namespace {

// Returns a default Assertion when parsing fails, so the test goes on while EXPECT_TRUE reports
// the text and `expected`.
Assertion Parse(std::string_view text) {
  std::string expected;
  std::optional<Assertion> a = ParseAssertion(text, expected);
  EXPECT_TRUE(a) << text << ": " << expected;
  return a.value_or(Assertion{});
}

TEST(Assertions, BoxesLookAtTheLastBoxOnly) {
  Observed shown;
  // The message holds a real tab, which the cases below write in escaped form.
  shown.message = "Import\tterminat: 12 documente";
  struct Case {
    const char* text;
    bool held;
  } cases[] = {
      {"message is Import\\tterminat: 12 documente", true},
      {"message is Import terminat", false},
      {"message contains terminat", true},
      {"message matches [0-9]+ documente$", true},
      {"message matches ^terminat", false},
      {"message none", false},
      {"error none", true},
      {"error contains x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Evaluate(Parse(c.text), shown).held, c.held) << c.text;
  Verdict v = Evaluate(Parse("message is Import"), shown);
  EXPECT_EQ(v.expected, "\"Import\"");
  // The got text escapes the tab back to backslash and t.
  EXPECT_EQ(v.got, "\"Import\\tterminat: 12 documente\"");
  EXPECT_EQ(Evaluate(Parse("error is x"), shown).got, "no error box");
}

TEST(Assertions, FormsThatDoNotParseSayWhatWasExpected) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", "\"panel\", \"message\", \"error\", \"list NAME\" or \"cursor\" after \"expect\""},
      {"panel lines -1", "\"is\" (followed by \"| LINE\" lines), \"contains TEXT\", \"matches RE\" or \"lines N\""},
      {"panel is extra", "\"is\" (followed by \"| LINE\" lines), \"contains TEXT\", \"matches RE\" or \"lines N\""},
      {"message was x", "\"is TEXT\", \"contains TEXT\", \"matches RE\" or \"none\""},
      {"message matches", "a regular expression after \"matches\""},
      {"list", "a list box name after \"list\""},
      {"list LFirme count many",
       "\"items\" (followed by \"| ITEM\" lines), \"contains TEXT\", \"count N\" or \"selected TEXT|#I|none\""},
      {"cursor crWait", "\"crDefault\" or \"crHourGlass\" after \"cursor\""},
  };
  for (const Case& c : cases) {
    std::string expected;
    EXPECT_FALSE(ParseAssertion(c.text, expected)) << c.text;
    EXPECT_EQ(expected, c.expected) << c.text;
  }
}

TEST(Assertions, UnescapeUndoesThePrintedForm) {
  // The unknown escape and the lone trailing backslash stay unchanged.
  EXPECT_EQ(UnescapeText("a\\\\b\\r\\n\\tc\\q\\"), "a\\b\r\n\tc\\q\\");
}

}  // namespace
}  // namespace console
