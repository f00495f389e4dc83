// What a headless script expects at a point of the run (the "expect"
// commands), and the check of it against what the form shows.
//
//   expect panel is              the panel holds exactly the "| LINE" lines that follow
//   expect panel contains TEXT   one of the panel's lines is TEXT
//   expect panel matches RE      one of the panel's lines matches RE
//   expect panel lines N         the panel holds N lines
//   expect message is TEXT       the last message box since the last click shows TEXT
//   expect message contains TEXT / matches RE / none
//   expect error is TEXT         the same for the error box
//   expect error contains TEXT / matches RE / none
//   expect list NAME items       the list box holds exactly the "| ITEM" lines that follow
//   expect list NAME contains TEXT / count N
//   expect list NAME selected TEXT / selected #I / selected none
//   expect cursor crDefault / crHourGlass
//
// TEXT, LINE and ITEM are written as the runner prints texts (\\, \r, \n and
// \t stand for backslash, CR, LF and tab). RE is an ECMAScript regular
// expression, searched anywhere in the text (anchor it with ^ and $).
#pragma once

#include <memory>
#include <optional>
// GCC 12 reports a false "may be used uninitialized" inside <regex> when
// building with the sanitizers; the library code is not ours to change.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#else
#include <regex>
#endif
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace console {

// The first word of a script line's text and what follows the one blank after
// it (blanks included); the rest is empty when there is no blank.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text);

enum class Subject { Panel, Message, Error, List, Cursor };
enum class Check { Is, Contains, Matches, Lines, None, Items, Count, Selected, SelectedIndex, SelectedNone };

struct Assertion {
  Subject subject = Subject::Panel;
  std::string list;                          // Subject::List: the list box's name
  Check check = Check::Is;
  std::string text;                          // unescaped TEXT, or the pattern's source
  std::vector<std::string> lines;            // panel is / list items (unescaped)
  long long count = 0;                       // lines N, count N, selected #I
  std::shared_ptr<const std::regex> pattern; // Check::Matches
  // Whether the "| LINE" block follows (panel is, list items).
  bool TakesBlock() const { return (check == Check::Is && subject == Subject::Panel) || check == Check::Items; }
};

// Parses what follows "expect ". Returns the assertion, or sets `expected` to
// what was expected where the text departs from the forms above.
std::optional<Assertion> ParseAssertion(std::string_view rest, std::string& expected);

// The text of an escaped TEXT: \\, \r, \n and \t become their characters;
// any other backslash stays as it is.
std::string UnescapeText(std::string_view text);

// What the form shows at the point of an assertion.
struct Observed {
  std::vector<std::string> panel;
  std::optional<std::string> message;  // the last message box since the last click
  std::optional<std::string> error;    // the last error box since the last click
  std::vector<std::string> items;      // Subject::List: the list box's items
  int selected = -1;                   // ... and its selected index
  std::string cursor;                  // "crDefault" or "crHourGlass"
};

struct Verdict {
  bool held = true;
  std::string expected;  // both in the runner's escaped form
  std::string got;
};

Verdict Evaluate(const Assertion& assertion, const Observed& observed);

}  // namespace console
