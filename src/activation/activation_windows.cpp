// Activation on the platform: the system's COM and DCOM create the objects;
// what is left here is the thread's options (kept for the callers that set
// them; the platform's DCOM needs none of them) and the computer's name.
#include <windows.h>

#include <string>

#include "activation/activation.h"
#include "com/utf.h"

namespace com {
namespace {

thread_local ActivationOptions t_options;

}  // namespace

HRESULT SetActivationOptions(ActivationOptions options) {
  t_options = std::move(options);
  return S_OK;
}

ActivationOptions GetActivationOptions() { return t_options; }

// DCOM is part of the platform; whether a machine may be reached is its
// administrator's decision, which the creation's own error reports.
bool RemoteActivationAvailable() { return true; }

std::string LocalComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size)) return {};
  return Utf16ToUtf8(Utf16View(name, size));
}

}  // namespace com
