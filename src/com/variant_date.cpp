// Dates: the day count from 30 December 1899 with the time as its fraction,
// and its "DD.MM.YYYY HH:MM:SS" text.
#include "com/variant_detail.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace com::variant_detail {
namespace {

constexpr long kEpochOffset = 693899;   // days from 1 March 0000 to 30 December 1899

// Days since 30 December 1899 of a proleptic Gregorian date.
long DaysFromCivil(long y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day ends the year. For 30 December 1899 this gives
  // era 4, year of era 299, day of year 304 and day of era 109511; adding 4 * 146097 gives 693899,
  // and subtracting kEpochOffset gives day 0.
  y -= m <= 2;
  // Floor division, so years before 0 land in the era that contains them.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - kEpochOffset;
}

void CivilFromDays(long z, long* y, unsigned* m, unsigned* d) {
  z += kEpochOffset;
  // The inverse: shifts back to a March-based count, splits it into 400-year eras of 146097 days,
  // then derives the year, day of year and month.
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<long>(yoe) + era * 400 + (*m <= 2);
}


// Reads up to `max` digits as a number; false when there is none.
bool ReadUnsigned(std::string_view s, size_t& i, size_t max, long* out) {
  // Reads at most max digits, so "123" with max 2 stops after "12". No sign is accepted, and i is
  // left after the last digit read.
  const size_t start = i;
  long v = 0;
  while (i < s.size() && i - start < max && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
  *out = v;
  return i > start;
}

}  // namespace

// "DD.MM.YYYY HH:MM:SS"; the date alone at midnight, the time alone on day 0.
std::string FormatDate(DATE date) {
  // The time is the absolute fraction, so -1.25 is day -1 plus six hours, printed "29.12.1899
  // 06:00:00".
  long day = static_cast<long>(std::trunc(date));
  long seconds = std::lround(std::fabs(date - std::trunc(date)) * 86400.0);
  // Rounding up to 86400 seconds carries into the next day.
  if (seconds >= 86400) {
    seconds -= 86400;
    ++day;
  }
  char buf[64];
  std::string out;
  // Day 0 at midnight satisfies both tests and prints "30.12.1899 00:00:00".
  if (day != 0 || seconds == 0) {
    long y;
    unsigned m, d;
    CivilFromDays(day, &y, &m, &d);
    std::snprintf(buf, sizeof buf, "%02u.%02u.%04ld", d, m, y);
    out = buf;
  }
  if (seconds != 0 || day == 0) {
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

// Accepts what FormatDate writes (also "HH:MM" without seconds).
std::optional<DATE> ParseDate(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  size_t i = 0;
  double result = 0;
  bool any = false;
  long a, b, c;
  const size_t mark = i;
  // A date needs D.M.Y with up to 2, 2 and 4 digits. When the first number is not followed by a
  // dot, parsing restarts at the beginning as a time.
  if (ReadUnsigned(s, i, 2, &a) && i < s.size() && s[i] == '.') {
    ++i;
    if (!ReadUnsigned(s, i, 2, &b) || i >= s.size() || s[i] != '.') return std::nullopt;
    ++i;
    if (!ReadUnsigned(s, i, 4, &c)) return std::nullopt;
    // Years below 100 are refused.
    if (a < 1 || a > 31 || b < 1 || b > 12 || c < 100) return std::nullopt;
    const long days = DaysFromCivil(c, static_cast<unsigned>(b), static_cast<unsigned>(a));
    long y;
    unsigned m, d;
    CivilFromDays(days, &y, &m, &d);
    // A day past the month's end rolls into the next month, so the day read back differs from the
    // one given.
    if (static_cast<long>(d) != a) return std::nullopt;  // e.g. 31.02
    result = static_cast<double>(days);
    any = true;
    while (i < s.size() && s[i] == ' ') ++i;
  } else {
    i = mark;
  }
  if (i < s.size()) {
    long h, mi, sec = 0;
    if (!ReadUnsigned(s, i, 2, &h) || i >= s.size() || s[i] != ':') return std::nullopt;
    ++i;
    if (!ReadUnsigned(s, i, 2, &mi)) return std::nullopt;
    if (i < s.size() && s[i] == ':') {
      ++i;
      if (!ReadUnsigned(s, i, 2, &sec)) return std::nullopt;
    }
    // The whole text must be used.
    if (i != s.size() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
    const double t = (h * 3600 + mi * 60 + sec) / 86400.0;
    // The time moves away from day 0, mirroring how FormatDate shows negative dates.
    result = result < 0 ? result - t : result + t;
    any = true;
  }
  // Empty or all-blank text is not a date.
  if (!any) return std::nullopt;
  return result;
}

}  // namespace com::variant_detail
