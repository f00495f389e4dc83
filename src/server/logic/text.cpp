/*
 * Parses and formats the small text values that records carry: separator-split fields, signed
 * whole and decimal numbers, dates in dd.mm.yyyy or yyyy-mm-dd form, and date-times turned into
 * sortable ISO text. ParseDate and ParseDateTime build on the anonymous Digits helper, while
 * IsValidDate and DaysInMonth decide which dates exist. The output helpers write dates, the UTC
 * clock and fixed-point numbers through bounded buffers. SanitizeUtf8 rewrites a byte string so
 * that only well-formed UTF-8 remains.
 */
#include "server/logic/text.h"
#include "base/ascii.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace server {

// Each separator closes one field, so an empty text gives one empty field and a trailing separator
// gives a trailing empty field.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      fields.emplace_back(text.substr(start));
      return fields;
    }
    fields.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::string Join(const std::vector<std::string>& parts, char separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// After trimming and dropping one sign, IsDigits rejects an empty body ("-") or any other
// character. from_chars into uint64_t fails on a body too big for it, and the INT64_MAX check then
// refuses any larger magnitude for either sign.
std::optional<int64_t> ParseInt(std::string_view text) {
  text = base::Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (!IsDigits(text)) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

// Rebuilds the number in `normal` in the form from_chars reads: a '+' is dropped, a '-' is kept,
// and the first ',' or '.' becomes '.'. So "38,68" turns into "38.68", while a second separator,
// an exponent, a letter or an inner blank fails at once.
std::optional<double> ParseDecimal(std::string_view text) {
  text = base::Trim(text);
  std::string normal;
  size_t i = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    if (text[0] == '-') normal += '-';
    i = 1;
  }
  bool point = false, digits = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      normal += c;
      digits = true;
    } else if ((c == '.' || c == ',') && !point) {
      normal += '.';
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // A text with no digit at all ("." or "-") is refused, as is one longer than 40 characters.
  if (!digits || normal.size() > 40) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (ec != std::errc() || end != normal.data() + normal.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Returns 0 for a month outside 1..12, which makes every day fail IsValidDate. February gets 29
// days in Gregorian leap years, so 2000 counts as leap but 1900 does not.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

Date YearMonth::Last() const { return {year, month, DaysInMonth(year, month)}; }

bool IsValidDate(const Date& d) {
  return d.year >= 1900 && d.year <= 2999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= DaysInMonth(d.year, d.month);
}

namespace {
// Reads exactly `width` digits at `pos`.
std::optional<int> Digits(std::string_view text, size_t pos, size_t width) {
  // Checking the width against the size first keeps substr from handing back a shorter part that
  // would read as fewer digits.
  if (pos + width > text.size()) return std::nullopt;
  std::string_view part = text.substr(pos, width);
  if (!IsDigits(part)) return std::nullopt;
  int value = 0;
  for (char c : part) value = value * 10 + (c - '0');
  return value;
}
}  // namespace

std::optional<Date> ParseDate(std::string_view text) {
  text = base::Trim(text);
  Date d;
  // In the Romanian form the separators sit at positions 2 and 5, so day, month and year start at
  // 0, 3 and 6; the ISO branch has separators at 4 and 7, with the year first.
  if (text.size() == 10 && text[2] == '.' && text[5] == '.') {
    auto day = Digits(text, 0, 2), month = Digits(text, 3, 2), year = Digits(text, 6, 4);
    if (!day || !month || !year) return std::nullopt;
    d = {*year, *month, *day};
  } else if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    if (!day || !month || !year) return std::nullopt;
    d = {*year, *month, *day};
  } else {
    return std::nullopt;
  }
  if (!IsValidDate(d)) return std::nullopt;
  return d;
}

// Only the first ten characters go to ParseDate. Anything after them must be a space and then
// hh:mm or hh:mm:ss, and a missing time becomes 00:00:00, so "11.07.2010" gives "2010-07-11
// 00:00:00".
std::optional<std::string> ParseDateTime(std::string_view text) {
  text = base::Trim(text);
  auto date = ParseDate(text.substr(0, std::min<size_t>(10, text.size())));
  if (!date) return std::nullopt;
  std::string_view rest = text.substr(10);
  int h = 0, m = 0, s = 0;
  if (!rest.empty()) {
    if (rest.front() != ' ') return std::nullopt;
    rest = base::Trim(rest);
    auto hh = Digits(rest, 0, 2), mm = Digits(rest, 3, 2);
    if (!hh || !mm || rest.size() < 5 || rest[2] != ':') return std::nullopt;
    h = *hh;
    m = *mm;
    // Exactly 8 characters with a second colon add seconds, and any length other than 5 or 8 is
    // refused.
    if (rest.size() == 8 && rest[5] == ':') {
      auto ss = Digits(rest, 6, 2);
      if (!ss) return std::nullopt;
      s = *ss;
    } else if (rest.size() != 5) {
      return std::nullopt;
    }
    // Digits only proves two digits, so values up to 99 reach this range check.
    if (h > 23 || m > 59 || s > 59) return std::nullopt;
  }
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, " %02d:%02d:%02d", h % 100, m % 100, s % 100);
  return IsoDate(*date) + buffer;
}

std::string IsoDate(const Date& d) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buffer;
}

std::string RoDate(const Date& d) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", d.day, d.month, d.year);
  return buffer;
}

// Counts months from year 0 so that month and year carry together. For example, 2024-01-31 plus 1
// gives index 24289, which is year 2024 and month 2, and the day 31 clamps to 29.
Date AddMonths(const Date& d, int months) {
  int index = d.year * 12 + (d.month - 1) + months;
  Date out{index / 12, index % 12 + 1, d.day};
  out.day = std::min(out.day, DaysInMonth(out.year, out.month));
  return out;
}

std::string NowUtc() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
  return buffer;
}

// With 2 decimals, -0.001 rounds to a negative zero, which the check below turns into 0 before
// "0.00" is printed.
std::string FormatFixed(double value, int decimals) {
  char buffer[64];
  // The nudge keeps decimal halves that binary cannot hold exactly (1.005)
  // rounding away from zero, as a person would round them.
  double scale = std::pow(10.0, decimals);
  double rounded = std::round(value * scale + (value >= 0 ? 1e-7 : -1e-7)) / scale;
  if (rounded == 0) rounded = 0;  // no "-0.00"
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, rounded);
  return buffer;
}

// The lead byte sets the length: 0xxxxxxx gives one byte, 110xxxxx two, 1110xxxx three, 11110xxx
// four, and anything else none. Each following byte must be 10xxxxxx, and the decoded code point
// must not be overlong, above U+10FFFF or a surrogate.
std::string SanitizeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool valid = length > 0 && i + length <= bytes.size();
    uint32_t code = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; valid && k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next >> 6) != 2) valid = false;
      code = (code << 6) | (next & 0x3F);
    }
    if (valid) {
      // kMin is indexed by length and holds the smallest code point that needs that many bytes.
      static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      if (code < kMin[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) valid = false;
    }
    if (valid) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace server
