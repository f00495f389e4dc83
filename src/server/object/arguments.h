// Reading the list arguments callers pass in variants (SendDocFile and the
// warehouse record lists): any one-dimensional array of strings, or of
// variants that hold strings, with any bounds. Everything else (numbers,
// nulls, two dimensions, no array at all) is refused with a text that says
// what was wrong, for the caller's message list or error information.
#pragma once

#include <string>
#include <vector>

#include "com/variant.h"

namespace server {

struct TextListArg {
  bool ok = false;
  std::vector<std::string> items;  // UTF-8, in index order
  std::string error;
};

TextListArg ReadTextListArg(const VARIANT& v);

}  // namespace server
