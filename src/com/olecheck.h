// Turning failure HRESULTs into exceptions at the call site.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include "com/types.h"

namespace com {

// An error reported to the user with its message.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failed call, with its code.
class OleError : public Error {
 public:
  OleError(HRESULT code, const std::string& message) : Error(message), code_(code) {}
  HRESULT code() const noexcept { return code_; }

 private:
  HRESULT code_;
};

// Ends the running action without showing anything.
class Abort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

// The code that ends an action silently (E_ABORT with the customer bit).
inline constexpr HRESULT kSilentAbortCode = static_cast<HRESULT>(0xA0004004u);

// Does nothing for a success code.  Throws Abort for kSilentAbortCode, and
// otherwise OleError whose message is, in this order: the description of the
// thread's error information (which is taken), the system's text for the
// code, or "OLE error XXXXXXXX" (the code in 8 upper-case hex digits).
void OleCheck(HRESULT hr);

// The message OleCheck would give for a failure code (also takes the
// thread's error information).
std::string OleErrorMessage(HRESULT hr);

}  // namespace com
