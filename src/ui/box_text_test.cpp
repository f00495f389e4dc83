/*
 * Checks FitBoxText. Short texts come back unchanged with empty details. Texts over the line or
 * character limit are cut after the last whole line, at the last blank, or at the limit itself,
 * with the whole text kept in details. A 33-kilobyte text ends up short.
 */
#include "ui/box_text.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(FitBoxText, ShortTextsAreShownWholeWithoutDetails) {
  // The last text has four lines, one for each kind of break, and CR LF counts as a single break;
  // this is far below the default 15 lines.
  for (std::string_view text : {"", "List index out of bounds (-1)", "a\r\nb\nc\rd"}) {
    BoxText fitted = FitBoxText(text);
    EXPECT_EQ(fitted.shown, text);
    EXPECT_EQ(fitted.details, "");
  }
  // Exactly at both limits is still whole.
  EXPECT_EQ(FitBoxText("1\n2\n3", {.lines = 3, .characters = 3}).details, "");
}

TEST(FitBoxText, LongTextsShowTheirStartAndKeepTheWholeTextInTheDetails) {
  struct Case {
    const char* name;
    std::string text;
    BoxTextLimits limits;
    std::string shown;
  };
  // The blank case, traced: with 12 characters, the 13th is the "p" of "import", so the cut falls
  // at the blank after "la". In the next case the break sits at byte 7 and the count reaches 15 on
  // the blank after "yyyy", so the cut goes back to the blank after "xx".
  const Case cases[] = {
      {"too many lines", "l1\r\nl2\r\nl3\r\nl4", {.lines = 2, .characters = 100}, "l1\r\nl2 …"},
      {"too many characters over lines", "aaaa\nbbbb\ncccc", {.lines = 10, .characters = 10}, "aaaa\nbbbb …"},
      {"one long line cut at a blank", "Eroare la import factura", {.lines = 10, .characters = 12}, "Eroare la …"},
      {"a long line after a short one", "Eroare:\nxx yyyy zzzz", {.lines = 10, .characters = 14}, "Eroare:\nxx …"},
      {"no blank and no break", "abcdefghij", {.lines = 10, .characters = 4}, "abcd …"},
      // Characters are code points: the cut never splits one.
      {"letters outside ASCII", "ăîşţâăîşţâ", {.lines = 10, .characters = 3}, "ăîş …"},
  };
  for (const auto& c : cases) {
    BoxText fitted = FitBoxText(c.text, c.limits);
    EXPECT_EQ(fitted.shown, c.shown) << c.name;
    EXPECT_EQ(fitted.details, c.text) << c.name;
  }
}

TEST(FitBoxText, AServerDescriptionOf33KilobytesIsBounded) {
  std::string description;
  while (description.size() < 33'000) description += "Articolul 1529 nu exista in nomenclator; ";
  BoxText fitted = FitBoxText(description);
  // The text has no breaks and is all ASCII, so at most 600 bytes are kept, plus a blank and the
  // few UTF-8 bytes of the ellipsis.
  EXPECT_LE(fitted.shown.size(), 610u);
  EXPECT_EQ(fitted.details, description);
}

}  // namespace
}  // namespace ui
