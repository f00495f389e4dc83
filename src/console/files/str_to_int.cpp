/*
 * Parses a whole text as a 32-bit integer, giving nothing from TryStrToInt or a com::Error from
 * StrToInt, which only wraps TryStrToInt and adds the quoted message.
 */
#include "console/files/str_to_int.h"

#include <cstdint>
#include <string>

#include "com/olecheck.h"

namespace console {

std::optional<int> TryStrToInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // Only a space is skipped before the sign, so a tab or any other blank makes the digit check
  // fail.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // A text of only blanks, or a lone sign, has no digits and gives nothing.
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Capping at 2^31 keeps the int64 from overflowing on long digit runs; 2147483648 passes here
    // because its negation is INT32_MIN, and the range check below rejects it when positive.
    if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int>(value);
}

int StrToInt(std::string_view text) {
  if (auto value = TryStrToInt(text)) return *value;
  throw com::Error("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace console
