#include "console/handlers/master_number_format.h"

#include <cmath>
#include <cstdio>

namespace console {

std::string FormatWholeNumber(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  double whole = std::round(value);  // halves away from zero
  if (whole == 0) whole = 0;         // no "-0" for small negative values
  // A rounded double is an exact integer; "%.0f" writes all of its digits.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", whole);
  return buffer;
}

}  // namespace console
