#include "base/name_case.h"

#include "base/name_case_platform.h"

namespace base {

namespace {

// Values above the last code point stand for the bytes that are not part of a
// valid UTF-8 sequence, so that such a byte matches only itself.
constexpr char32_t kStrayByteBase = 0x110000;

// The code point of the valid UTF-8 sequence at the start of `s` and its
// length; {stray byte, 1} when the sequence is invalid, overlong, a
// surrogate or beyond U+10FFFF.
std::pair<char32_t, size_t> DecodeOne(std::string_view s) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  const std::pair<char32_t, size_t> stray{kStrayByteBase + lead, 1};
  if (lead < 0x80) return {lead, 1};
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || s.size() < length) return stray;
  char32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return stray;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return stray;
  return {code, length};
}

}  // namespace

std::u32string FoldCase(std::string_view name) {
  std::u32string folded;
  folded.reserve(name.size());
  while (!name.empty()) {
    auto [code, length] = DecodeOne(name);
    name.remove_prefix(length);
    folded += code < kStrayByteBase ? detail::SimpleCaseFold(code)
                                    : code;
  }
  return folded;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) { return a == b || FoldCase(a) == FoldCase(b); }

}  // namespace base
