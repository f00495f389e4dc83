// The program's way to create the document server: CoVostelObject's Create
// and CreateRemote, or one chosen place for every creation, optionally
// wrapped so that every call is traced.
#pragma once

#include <string>

#include "console/handlers/server_connector.h"
#include "console/program/server_choice.h"
#include "vostel/call_trace.h"

namespace console {

// `trace`, when set, receives every call on a created object with its time.
// `choice` (null: the console's own choice) is read at each creation, so a
// script can change it between creations; it must outlive the connector.
// `remoteMachine` is the machine ServerChoice::Remote creates on.
ServerConnector MakePlatformConnector(vostel::CallSink trace, const ServerChoice* choice = nullptr,
                                      std::string remoteMachine = {});

}  // namespace console
