// The console's server reference F as the handlers reach it: an empty
// reference is a console error with a message of our own.
#pragma once

#include <string_view>

#include "com/com.h"
#include "vostel/VostelServer_TLB.h"

namespace console {

inline constexpr std::string_view kNotConnectedMessage =
    "The document server is not connected (use AllocVostel)";

// The object F holds; throws com::Error(kNotConnectedMessage) when F is empty.
IVostelObject& RequireServer(const com::ComPtr<IVostelObject>& F);

}  // namespace console
