// Calls through the console's server reference F: an empty reference is a
// console error with a message of our own, a failure HRESULT an exception at
// the call.
#pragma once

#include <string_view>
#include <utility>

#include "com/com.h"
#include "vostel/VostelServer_TLB.h"

namespace console {

inline constexpr std::string_view kNotConnectedMessage =
    "The document server is not connected (use AllocVostel)";

// The object F holds; throws com::Error(kNotConnectedMessage) when F is empty.
IVostelObject& RequireServer(const com::ComPtr<IVostelObject>& F);

// Calls `operation` on the object F holds with `args` and throws what
// com::OleCheck throws for its HRESULT (com::OleError, or com::Abort for the
// silent abort code). Nothing is sent when F is empty.
template <class... P, class... A>
void CallServer(const com::ComPtr<IVostelObject>& F, HRESULT (STDMETHODCALLTYPE IVostelObject::*operation)(P...),
                A&&... args) {
  IVostelObject& server = RequireServer(F);
  com::OleCheck((server.*operation)(std::forward<A>(args)...));
}

}  // namespace console
