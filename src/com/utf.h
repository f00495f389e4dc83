// Conversion between UTF-8 (the text of this program) and UTF-16 (the text of
// automation strings), by the project's one codec.
#pragma once

#include "base/utf.h"

namespace com {

using base::Utf16ToUtf8;
using base::Utf8ToUtf16;

}  // namespace com
