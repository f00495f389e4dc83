#include "server/windows/user_message.h"

#include <windows.h>

#include <cstdio>

#include "com/errorinfo.h"
#include "com/unknown.h"
#include "com/utf.h"

namespace server {

std::string DescribeFailure(HRESULT hr) {
  com::ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) == S_OK && info) {
    BSTR text = nullptr;
    if (SUCCEEDED(info->GetDescription(&text)) && text) {
      std::string description = com::Utf16ToUtf8(com::Utf16View(text, SysStringLen(text)));
      SysFreeString(text);
      if (!description.empty()) return description;
    }
  }
  std::string text = com::SystemErrorText(hr);
  char code[32];
  std::snprintf(code, sizeof code, "OLE error %.8X", static_cast<unsigned>(hr));
  return text.empty() ? code : text;
}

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
