// Telling the person who ran a registration why it failed: regsvr32 shows
// only a code, so the server writes its text (com::OleErrorMessage) where
// that person can read it.
#pragma once

#include <string>
#include <string_view>

namespace server {

// Writes one line to the standard error of this process, or of the console
// of the program that started it. False when there is neither.
bool WriteToStandardError(std::string_view utf8);

}  // namespace server
