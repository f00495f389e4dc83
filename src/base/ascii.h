// ASCII text helpers shared by every layer: settings and registry files,
// record fields and names compared without letter case. Only the letters
// A-Z and a-z change case; every other byte, UTF-8 included, stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Removes blanks and tabs at both ends.
std::string_view Trim(std::string_view text);
std::string Lower(std::string_view text);
std::string Upper(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace base
