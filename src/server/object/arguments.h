// The wording of refused list arguments (SendDocFile and the warehouse record
// lists). The list itself is read by com::ReadTexts: any one-dimensional
// array of strings, or of variants that hold strings, with any bounds.
// Everything else (numbers, nulls, two dimensions, no array at all) is
// refused with a text that says what was wrong, for the caller's message
// list or error information.
#pragma once

#include <string>

#include "com/textlist.h"

namespace server {

// The text for a read that failed (`read.ok()` is false).
std::string ListRefusal(const com::TextListRead& read);

}  // namespace server
