// The whole-number format "0" of the platform's number formatting, used to
// show the server's version numbers.
#pragma once

#include <string>

namespace console {

// `value` rounded to the nearest whole number, halves away from zero (2.5
// gives 3, -2.5 gives -3, 4.6 gives 5, 0.4 gives 0), written with every
// digit of the whole part, no decimal separator, no digit grouping, and a
// minus sign only when the rounded value is below zero (-0.4 gives 0).
// Not-a-number gives "NAN", the infinities "INF" and "-INF", as the
// platform's formatting writes them.
std::string FormatWholeNumber(double value);

}  // namespace console
