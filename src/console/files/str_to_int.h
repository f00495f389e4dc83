// Reading a whole text as an integer, with the platform's rules and message.
#pragma once

#include <optional>
#include <string_view>

namespace console {

// The text as a 32-bit integer: leading blanks, then an optional sign, then
// one or more decimal digits (leading zeros allowed) and nothing else.
// Nothing for an empty text, any other character, or a value out of range.
std::optional<int> TryStrToInt(std::string_view text);

// As TryStrToInt; throws com::Error "'TEXT' is not a valid integer value"
// where TryStrToInt gives nothing.
int StrToInt(std::string_view text);

}  // namespace console
