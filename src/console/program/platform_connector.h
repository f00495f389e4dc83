// The program's way to create the document server: CoVostelObject's Create
// and CreateRemote, optionally wrapped so that every call is traced.
#pragma once

#include <functional>
#include <string>

#include "console/handlers/server_connector.h"

namespace console {

// `trace`, when set, receives one line per call on a created object
// (vostel::FormatCall). Without the activation layer in this build, both
// creations fail with "DCOM not installed".
ServerConnector MakePlatformConnector(std::function<void(const std::string&)> trace);

}  // namespace console
