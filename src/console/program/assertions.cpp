/*
 * Parses the text after "expect" into an Assertion and checks it against an Observed snapshot of
 * the form. ParseAssertion reads the subject word, then hands the rest to a parser for that
 * subject (panel, message or error box, list), which picks the Check and fills text, count or a
 * compiled pattern, or sets `expected` at the first departure from the accepted forms. Evaluate
 * picks a verdict function by subject; each compares and builds the expected and got texts in
 * quoted, escaped form. Nothing here fills Assertion::lines, so the block checks (panel is, list
 * items) compare against whatever it holds when Evaluate runs.
 */
#include "console/program/assertions.h"

#include <algorithm>
#include <charconv>

#include "console/program/headless_runner.h"

namespace console {

// Splits at the first blank only, so "contains a  b" gives "contains" and "a  b" with the inner
// blanks kept; a leading blank gives an empty first word.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text) {
  size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return {text, {}};
  return {text.substr(0, blank), text.substr(blank + 1)};
}

namespace {

// Takes only a whole, nonempty decimal: from_chars accepts a minus sign but no plus sign or
// leading blank, so "12" gives 12, while "12x", "+3", "" and values outside long long give
// nullopt.
std::optional<long long> Number(std::string_view text) {
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string Quoted(std::string_view text) { return "\"" + EscapeText(text) + "\""; }

// For {"a", "b"} this gives `2 lines: "a", "b"`; an empty vector reads "no lines".
std::string QuotedLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return "no lines";
  std::string out = std::to_string(lines.size()) + (lines.size() == 1 ? " line: " : " lines: ");
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? ", " : "") + Quoted(lines[i]);
  return out;
}

// Sets `pattern` from `source`; false with `expected` set when it does not compile.
bool Compile(Assertion& a, std::string_view source, std::string& expected) {
  // "matches" with nothing after it lands here, since SplitWord leaves the rest empty.
  if (source.empty()) {
    expected = "a regular expression after \"matches\"";
    return false;
  }
  // std::regex throws regex_error on a malformed pattern, and its what() text is added to
  // `expected`.
  try {
    a.pattern = std::make_shared<const std::regex>(std::string(source), std::regex::ECMAScript);
  } catch (const std::regex_error& e) {
    expected = "a valid regular expression (" + std::string(e.what()) + ")";
    return false;
  }
  // The source is kept as written, not unescaped, so verdicts print it between slashes exactly as
  // the script gave it.
  a.text = std::string(source);
  return true;
}

// is TEXT / contains TEXT / matches RE / none, for the two boxes.
bool ParseBox(Assertion& a, std::string_view rest, std::string& expected) {
  // "none" is accepted only with nothing after it; "none x" falls to the error branch.
  auto [check, text] = SplitWord(rest);
  if (check == "is") {
    a.check = Check::Is;
  } else if (check == "contains") {
    a.check = Check::Contains;
  } else if (check == "matches") {
    a.check = Check::Matches;
    // Returns straight away so the pattern source skips UnescapeText and its backslashes reach the
    // regex unchanged.
    return Compile(a, text, expected);
  } else if (check == "none" && text.empty()) {
    a.check = Check::None;
    return true;
  } else {
    expected = "\"is TEXT\", \"contains TEXT\", \"matches RE\" or \"none\"";
    return false;
  }
  // Reached for "is" and "contains"; an empty TEXT is accepted and then expects an empty box text.
  a.text = UnescapeText(text);
  return true;
}

bool ParsePanel(Assertion& a, std::string_view rest, std::string& expected) {
  auto [check, text] = SplitWord(rest);
  // "is" must stand alone because the expected lines come as a block; "panel is extra" fails.
  if (check == "is" && text.empty()) {
    a.check = Check::Is;
  } else if (check == "contains") {
    a.check = Check::Contains;
    a.text = UnescapeText(text);
  } else if (check == "matches") {
    a.check = Check::Matches;
    return Compile(a, text, expected);
  } else if (check == "lines" && Number(text) && *Number(text) >= 0) {
    a.check = Check::Lines;
    a.count = *Number(text);
  } else {
    expected = "\"is\" (followed by \"| LINE\" lines), \"contains TEXT\", \"matches RE\" or \"lines N\"";
    return false;
  }
  return true;
}

bool ParseList(Assertion& a, std::string_view rest, std::string& expected) {
  auto [name, tail] = SplitWord(rest);
  auto [check, text] = SplitWord(tail);
  // The name is stored before the empty check, so a failed parse still carries it.
  a.list = std::string(name);
  if (name.empty()) {
    expected = "a list box name after \"list\"";
    return false;
  }
  if (check == "items" && text.empty()) {
    a.check = Check::Items;
  } else if (check == "contains") {
    a.check = Check::Contains;
    a.text = UnescapeText(text);
  } else if (check == "count" && Number(text) && *Number(text) >= 0) {
    a.check = Check::Count;
    a.count = *Number(text);
  } else if (check == "selected" && text == "none") {
    a.check = Check::SelectedNone;
  } else if (check == "selected" && text.starts_with('#') && Number(text.substr(1)) && *Number(text.substr(1)) >= 0) {
    a.check = Check::SelectedIndex;
    a.count = *Number(text.substr(1));
  } else if (check == "selected") {
    a.check = Check::Selected;
    a.text = UnescapeText(text);
  } else {
    expected = "\"items\" (followed by \"| ITEM\" lines), \"contains TEXT\", \"count N\" or \"selected TEXT|#I|none\"";
    return false;
  }
  return true;
}

// Only Matches assertions have `pattern` set (by Compile), so only they may call this;
// regex_search matches anywhere in the text.
bool Search(const Assertion& a, std::string_view text) {
  return std::regex_search(text.begin(), text.end(), *a.pattern);
}

Verdict BoxVerdict(const Assertion& a, const std::optional<std::string>& shown, std::string_view box) {
  // An absent box reads "no message box" or "no error box", so Is, Contains and Matches fail on it
  // even when TEXT is empty.
  const std::string got = shown ? Quoted(*shown) : "no " + std::string(box) + " box";
  switch (a.check) {
    case Check::Is: return {shown && *shown == a.text, Quoted(a.text), got};
    case Check::Contains:
      return {shown && shown->find(a.text) != std::string::npos, "a text containing " + Quoted(a.text), got};
    case Check::Matches: return {shown && Search(a, *shown), "a text matching /" + a.text + "/", got};
    // The None check: holds only when no box was shown.
    default: return {!shown, "no " + std::string(box) + " box", got};
  }
}

Verdict PanelVerdict(const Assertion& a, const std::vector<std::string>& panel) {
  const std::string got = QuotedLines(panel);
  switch (a.check) {
    case Check::Is: return {panel == a.lines, QuotedLines(a.lines), got};
    case Check::Contains:
      // Contains here compares whole lines for equality, not substrings: it holds only when some
      // panel line equals TEXT.
      return {std::find(panel.begin(), panel.end(), a.text) != panel.end(), "a line " + Quoted(a.text), got};
    case Check::Matches:
      return {std::any_of(panel.begin(), panel.end(), [&](const std::string& l) { return Search(a, l); }),
              "a line matching /" + a.text + "/", got};
    // The Lines check: compares the panel's line count with N.
    default:
      return {static_cast<long long>(panel.size()) == a.count, std::to_string(a.count) + " lines",
              std::to_string(panel.size()) + " lines"};
  }
}

Verdict ListVerdict(const Assertion& a, const std::vector<std::string>& items, int selected) {
  // An index outside the items reads "no item selected" in the got text.
  const std::string selection = selected < 0 || selected >= static_cast<int>(items.size())
                                    ? "no item selected"
                                    : "item #" + std::to_string(selected) + " " + Quoted(items[selected]) + " selected";
  switch (a.check) {
    case Check::Items: return {items == a.lines, QuotedLines(a.lines), QuotedLines(items)};
    case Check::Contains:
      return {std::find(items.begin(), items.end(), a.text) != items.end(), "an item " + Quoted(a.text),
              QuotedLines(items)};
    case Check::Count:
      return {static_cast<long long>(items.size()) == a.count, std::to_string(a.count) + " items",
              std::to_string(items.size()) + " items"};
    // Holds only for a negative index.
    case Check::SelectedNone: return {selected < 0, "no item selected", selection};
    // Compares the index alone, without checking that it lies within the items.
    case Check::SelectedIndex: return {selected == a.count, "item #" + std::to_string(a.count) + " selected", selection};
    default:
      // The Selected check: needs a valid index whose item equals TEXT.
      return {selected >= 0 && selected < static_cast<int>(items.size()) && items[selected] == a.text,
              "item " + Quoted(a.text) + " selected", selection};
  }
}

}  // namespace

// Undoes four escapes: with the characters backslash and t in the input, the output holds a tab. A
// backslash before any other character, or at the very end, is copied as is.
std::string UnescapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char next = text[i + 1];
      // A zero `plain` marks an escape not in the list, so both characters are copied.
      char plain = next == '\\' ? '\\' : next == 'r' ? '\r' : next == 'n' ? '\n' : next == 't' ? '\t' : 0;
      if (plain) {
        out += plain;
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::optional<Assertion> ParseAssertion(std::string_view rest, std::string& expected) {
  auto [subject, tail] = SplitWord(rest);
  Assertion a;
  bool ok = false;
  if (subject == "panel") {
    a.subject = Subject::Panel;
    ok = ParsePanel(a, tail, expected);
  } else if (subject == "message" || subject == "error") {
    // Message and error share one parser and differ only in the subject.
    a.subject = subject == "message" ? Subject::Message : Subject::Error;
    ok = ParseBox(a, tail, expected);
  } else if (subject == "list") {
    a.subject = Subject::List;
    ok = ParseList(a, tail, expected);
  } else if (subject == "cursor") {
    a.subject = Subject::Cursor;
    a.check = Check::Is;
    // The cursor text is stored raw, not unescaped, and is set even when it is then refused.
    a.text = std::string(tail);
    ok = tail == "crDefault" || tail == "crHourGlass";
    if (!ok) expected = "\"crDefault\" or \"crHourGlass\" after \"cursor\"";
  } else {
    expected = "\"panel\", \"message\", \"error\", \"list NAME\" or \"cursor\" after \"expect\"";
  }
  if (!ok) return std::nullopt;
  return a;
}

Verdict Evaluate(const Assertion& a, const Observed& observed) {
  switch (a.subject) {
    case Subject::Panel: return PanelVerdict(a, observed.panel);
    case Subject::Message: return BoxVerdict(a, observed.message, "message");
    case Subject::Error: return BoxVerdict(a, observed.error, "error");
    case Subject::List: return ListVerdict(a, observed.items, observed.selected);
    // A plain string comparison of the cursor name.
    case Subject::Cursor: return {observed.cursor == a.text, a.text, observed.cursor};
  }
  // Reached only for a subject outside the enum's values; it gives a default Verdict whose `held`
  // is true.
  return {};
}

}  // namespace console
