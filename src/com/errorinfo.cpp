// com::ReportError: a failure code with its description for the caller.
#include "com/errorinfo.h"

#include <new>
#include <string>

#include "com/bstr.h"
#include "com/utf.h"

namespace com {

HRESULT ReportError(HRESULT hr, std::string_view description, std::string_view source) noexcept {
  try {
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.Put()))) return hr;
    std::u16string text = Utf8ToUtf16(description);
    create->SetDescription(AsOle(text.data()));
    text = Utf8ToUtf16(source);
    create->SetSource(AsOle(text.data()));
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create.As(&info, IID_IErrorInfo))) SetErrorInfo(0, info.Get());
  } catch (const std::bad_alloc&) {
    // The code alone still reaches the caller.
  }
  return hr;
}

std::string TakeErrorDescription() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK || !info) return {};
  Bstr description;
  if (FAILED(info->GetDescription(description.Out()))) return {};
  return description.ToUtf8();
}

}  // namespace com
