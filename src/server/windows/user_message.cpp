/*
 * Writes one UTF-8 line to standard error, falling back to the parent process's console when this
 * process has no error handle.
 */
#include "server/windows/user_message.h"

#include <windows.h>

#include "com/utf.h"

namespace server {

bool WriteToStandardError(std::string_view utf8) {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  }
  std::string line(utf8);
  line += "\r\n";
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console, which takes UTF-16 text; a redirected file or pipe
  // gets the UTF-8 bytes unchanged.
  if (GetConsoleMode(handle, &mode)) {
    // A console shows wide text in any code page.
    std::u16string wide = com::Utf8ToUtf16(line);
    DWORD written = 0;
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  }
  DWORD written = 0;
  return WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace server
