// The small text vocabulary of records and document lines: fields split at a
// separator, whole and decimal numbers, calendar dates and their Romanian
// (dd.mm.yyyy) and ISO (yyyy-mm-dd) forms, and number formatting for rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// "a;b;;" -> {"a", "b", "", ""}: n separators give n + 1 fields, no quoting.
std::vector<std::string> Split(std::string_view text, char separator);
std::string Join(const std::vector<std::string>& parts, char separator);

// True when `text` is non-empty and holds only the digits 0-9.
bool IsDigits(std::string_view text);

// A whole number: optional sign, then digits; blanks around are allowed.
// nullopt when anything else is present or the value does not fit.
std::optional<int64_t> ParseInt(std::string_view text);
// A decimal number: optional sign, digits, at most one '.' or ',' as the
// decimal separator; no exponent, no thousands separator.
std::optional<double> ParseDecimal(std::string_view text);

struct Date {
  int year = 0, month = 0, day = 0;
  auto operator<=>(const Date&) const = default;
};
struct YearMonth {
  int year = 0, month = 0;
  auto operator<=>(const YearMonth&) const = default;
  Date First() const { return {year, month, 1}; }
  Date Last() const;
};

int DaysInMonth(int year, int month);
bool IsValidDate(const Date& d);
// "15.12.2024" or "2024-12-15" (blanks around allowed); nullopt for anything
// else or an impossible date.
std::optional<Date> ParseDate(std::string_view text);
// "11.07.2010 14:30:36" (seconds optional); the time is returned as ISO text
// "2010-07-11 14:30:36" that sorts like the moment it names.
std::optional<std::string> ParseDateTime(std::string_view text);
std::string IsoDate(const Date& d);    // "2024-12-15"
std::string RoDate(const Date& d);     // "15.12.2024"
// `d` moved by `months` calendar months, the day clamped to the month's end.
Date AddMonths(const Date& d, int months);

// The current UTC time as "2024-12-15 09:30:00".
std::string NowUtc();

// Fixed-point text with `decimals` places and a point: FormatFixed(2.5, 2) = "2.50".
std::string FormatFixed(double value, int decimals);

// Replaces every byte sequence that is not valid UTF-8 with U+FFFD.
std::string SanitizeUtf8(std::string_view bytes);

}  // namespace server
