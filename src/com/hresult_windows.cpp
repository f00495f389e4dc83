// The system's text for a result code, from the platform's message tables,
// or from this layer's own where the system has none (Wine lacks some).
#include <string>

#include "com/hresult.h"
#include "com/utf.h"

namespace com {

std::string SystemErrorText(HRESULT hr) {
  wchar_t* buffer = nullptr;
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD length = FormatMessageW(flags, nullptr, static_cast<DWORD>(hr), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || !buffer) return KnownErrorText(hr);
  std::u16string text(AsUtf16(buffer), length);
  LocalFree(buffer);
  // The tables end each message with a line break, which callers don't show.
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ')) text.pop_back();
  return Utf16ToUtf8(text);
}

}  // namespace com
