/*
 * Checks one `;`-separated record field by field. The constructor checks the record's length and
 * field count. Each typed read then takes its trimmed field through Raw and checks it. On failure
 * it appends a message to problems_ through Problem instead of stopping, so the caller can read
 * every field and report all problems at once. When the shape check fails, fields_ is empty and
 * every read sees an empty string.
 */
#include "server/logic/record_reader.h"
#include "base/ascii.h"

#include <algorithm>

#include "server/logic/text.h"

namespace server {

namespace {
// "campul" after a prefix, "Campul" when the message starts with it.
std::string Lead(const std::string& prefix, std::string word) {
  // A lowercase ASCII first letter is shifted to a capital, so "campul" becomes "Campul" when
  // there is no prefix; with a prefix the word is appended unchanged.
  if (prefix.empty() && !word.empty()) word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return prefix + word;
}
bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

RecordReader::RecordReader(std::string_view record, size_t expected, std::string prefix)
    : prefix_(std::move(prefix)) {
  // A too-long record is never split: fields_ stays empty, so shape_ok() is false.
  if (record.size() > kMaxRecordLength) {
    problems_.push_back(Lead(prefix_, "inregistrarea") + " are " + std::to_string(record.size()) + " caractere, cel mult " +
                        std::to_string(kMaxRecordLength) + " sunt acceptate");
    return;
  }
  fields_ = Split(record, ';');
  // A wrong count also clears fields_: 28 fields where 29 are expected gives "inregistrarea are 28
  // campuri, se asteapta 29 ..." and no field can be read.
  if (fields_.size() != expected) {
    problems_.push_back(Lead(prefix_, "inregistrarea") + " are " + std::to_string(fields_.size()) + " campuri, se asteapta " +
                        std::to_string(expected) + " (separate prin ';')");
    fields_.clear();
  }
}

std::string RecordReader::Raw(int n) const {
  // An n of 0, a negative n, an n past the end and a badly shaped record all give "" rather than
  // failing, so optional reads treat them as empty.
  if (fields_.empty() || n < 1 || static_cast<size_t>(n) > fields_.size()) return "";
  return std::string(base::Trim(fields_[n - 1]));
}

void RecordReader::Problem(int n, std::string_view name, const std::string& text) {
  problems_.push_back(Lead(prefix_, "campul") + " " + std::to_string(n) + " (" + std::string(name) + "): " + text);
}

std::string RecordReader::Text(int n, std::string_view name, bool required, size_t max_length) {
  std::string t = Raw(n);
  // An empty required field gets only the "trebuie completat" message. The length check counts
  // bytes, not characters.
  if (required && t.empty()) Problem(n, name, "trebuie completat");
  else if (t.size() > max_length)
    Problem(n, name, "are " + std::to_string(t.size()) + " caractere, cel mult " + std::to_string(max_length));
  return t;
}

std::optional<int64_t> RecordReader::Int(int n, std::string_view name, bool required, int64_t min, int64_t max) {
  std::string t = Raw(n);
  // Empty input gives nullopt and is a problem only when required, so optional numbers come back
  // as nullopt with no message.
  if (t.empty()) {
    if (required) Problem(n, name, "trebuie completat");
    return std::nullopt;
  }
  auto v = ParseInt(t);
  // A parse failure and an out-of-range value share one message and both give nullopt, so a
  // returned value always passed both checks.
  if (!v || *v < min || *v > max) {
    Problem(n, name, "'" + t + "' nu este un numar intreg intre " + std::to_string(min) + " si " + std::to_string(max));
    return std::nullopt;
  }
  return v;
}

std::optional<double> RecordReader::Decimal(int n, std::string_view name, bool required, double min, double max) {
  std::string t = Raw(n);
  if (t.empty()) {
    if (required) Problem(n, name, "trebuie completat");
    return std::nullopt;
  }
  auto v = ParseDecimal(t);
  if (!v || *v < min || *v > max) {
    Problem(n, name, "'" + t + "' nu este un numar intre " + FormatFixed(min, 0) + " si " + FormatFixed(max, 0));
    return std::nullopt;
  }
  return v;
}

std::optional<int> RecordReader::Flag(int n, std::string_view name, bool required) {
  std::string t = Raw(n);
  // An empty required flag falls through and is reported as "nu ''". Only the exact texts "0" and
  // "1" pass, and the bool result comes back as 0 or 1.
  if (t.empty() && !required) return std::nullopt;
  if (t != "0" && t != "1") {
    Problem(n, name, "se asteapta 0 sau 1, nu '" + t + "'");
    return std::nullopt;
  }
  return t == "1";
}

std::string RecordReader::Digits(int n, std::string_view name, bool required, size_t min_length,
                                 size_t max_length) {
  std::string t = Raw(n);
  if (t.empty()) {
    if (required) Problem(n, name, "trebuie completat");
    return t;
  }
  // Length is checked only after emptiness, so an empty optional field passes even when min_length
  // is above 0.
  if (!IsDigits(t) || t.size() < min_length || t.size() > max_length)
    Problem(n, name, "'" + t + "' nu este un sir de " + std::to_string(min_length) + "-" + std::to_string(max_length) +
                         " cifre");
  return t;
}

std::string RecordReader::Code(int n, std::string_view name, bool required, size_t max_length,
                               std::string_view extra) {
  std::string t = Raw(n);
  if (t.empty()) {
    if (required) Problem(n, name, "trebuie completat");
    return t;
  }
  // Every character must be an ASCII letter, an ASCII digit or one of `extra`: with extra "-",
  // "AB-12" passes and "AB_12" does not.
  bool good = t.size() <= max_length && std::all_of(t.begin(), t.end(), [&](char c) {
                return IsAlnum(c) || extra.find(c) != std::string_view::npos;
              });
  if (!good)
    Problem(n, name, "'" + t + "' nu este un cod valid (litere si cifre, cel mult " + std::to_string(max_length) + ")");
  return t;
}

std::string RecordReader::Phone(int n, std::string_view name) {
  std::string t = Text(n, name, false, 20);
  bool good = std::all_of(t.begin(), t.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == ' ' || c == '+' || c == '-' || c == '(' || c == ')';
  });
  if (!good) Problem(n, name, "'" + t + "' nu este un numar de telefon");
  return t;
}

std::string RecordReader::Kind(int n, std::string_view name, bool required) {
  // Upper-cased before comparing, so "pj" is accepted and returned as "PJ"; the message quotes the
  // field as typed.
  std::string t = base::Upper(Raw(n));
  if (t.empty() && !required) return t;
  if (t != "PF" && t != "PJ") Problem(n, name, "se asteapta PF sau PJ, nu '" + Raw(n) + "'");
  return t;
}

std::string RecordReader::County(int n, std::string_view name) {
  std::string t = Raw(n);
  if (t.empty()) return t;
  bool good = t.size() <= 2 && std::all_of(t.begin(), t.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  if (!good) Problem(n, name, "'" + t + "' nu este un indicativ de judet (una sau doua majuscule)");
  return t;
}

std::vector<std::string> RecordReader::List(int n) const {
  std::string t = Raw(n);
  if (t.empty()) return {};
  // Each `~` piece is trimmed on its own; the pieces are not checked here.
  std::vector<std::string> items = Split(t, '~');
  for (auto& item : items) item = std::string(base::Trim(item));
  return items;
}

}  // namespace server
