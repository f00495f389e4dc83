// GUIDs as text in the project's own strings.
#include "com/guid.h"

#include <cstdio>

#include "com/hresult.h"
#include "com/taskmem.h"

namespace com {

namespace {

constexpr int kGuidChars = 38;  // with braces, without the NUL

}  // namespace

std::string GuidToString(const GUID& g) {
  char buf[kGuidChars + 1];
  // Data1 as %08X and the rest as %04X and %02X give exactly 38 characters, so the buffer with one
  // byte for the NUL is never cut short.
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1),
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return buf;
}

bool ParseGuid(std::string_view text, GUID* out) {
  if (!out) return false;
  // Braces are stripped only as a pair around 38 characters. The loop checks every character
  // first, so MakeGuid, which throws on bad text, only sees valid input.
  if (text.size() == kGuidChars && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : detail::HexDigit(text[i]) < 0) return false;
  }
  *out = MakeGuid(text);
  return true;
}

}  // namespace com
