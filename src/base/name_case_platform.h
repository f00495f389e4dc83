// The two pieces of file-name matching that differ by platform: folding one
// character's case, and finding a name in a folder.
#pragma once

namespace base::detail {

// The simple case folding of one code point (itself when it has none).
char32_t SimpleCaseFold(char32_t code);

}  // namespace base::detail
