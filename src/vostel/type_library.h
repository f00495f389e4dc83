// The names under which the reference server's type library and class are
// known to the platform: what the generated IDL declares and what the
// server's registration writes. Plain text, so that the IDL generator builds
// for the build machine without the component layer.
#pragma once

#include <string_view>

namespace vostel {

// The type library "VostelServer", version 1.0.
inline constexpr std::string_view kTypeLibraryName = "VostelServer";
inline constexpr std::string_view kTypeLibraryUuid = "7069F906-AD13-4DF5-8DB7-B92D9E53B049";
inline constexpr int kTypeLibraryMajor = 1;
inline constexpr int kTypeLibraryMinor = 0;

// The same identifiers as IID_IVostelObject and CLSID_VostelObject
// (VostelServer_TLB.h), as the IDL and the registry write them.
inline constexpr std::string_view kInterfaceUuid = "5A107267-CB15-40BD-B967-7E6C714B96BA";
inline constexpr std::string_view kClassUuid = "9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282";
inline constexpr std::string_view kClassName = "VostelObject";

// What scripting clients name to create the object: CreateObject("VostelServer.VostelObject").
inline constexpr std::string_view kProgId = "VostelServer.VostelObject.1";
inline constexpr std::string_view kVersionIndependentProgId = "VostelServer.VostelObject";

}  // namespace vostel
