#include "com/olecheck.h"

#include <cstdio>

#include "com/bstr.h"
#include "com/errorinfo.h"
#include "com/hresult.h"

namespace com {

std::string OleErrorMessage(HRESULT hr) {
  if (std::string description = TakeErrorDescription(); !description.empty()) return description;
  std::string text = SystemErrorText(hr);
  if (!text.empty()) return text;
  char buf[32];
  std::snprintf(buf, sizeof buf, "OLE error %.8X", static_cast<unsigned>(hr));
  return buf;
}

void OleCheck(HRESULT hr) {
  if (SUCCEEDED(hr)) return;
  if (hr == kSilentAbortCode) {
    // Whatever the callee left behind belongs to this failure; drop it so
    // that it cannot be shown for a later one.
    ComPtr<IErrorInfo> stale;
    GetErrorInfo(0, stale.Put());
    throw Abort();
  }
  throw OleError(hr, OleErrorMessage(hr));
}

}  // namespace com
