// The program's way to create the document server: CoVostelObject's Create
// and CreateRemote, or one chosen place for every creation, optionally
// wrapped so that every call is traced.
#pragma once

#include <string>

#include "console/server_choice.h"
#include "console/server_connector.h"
#include "vostel/call_trace.h"

namespace console {

// `trace`, when set, receives every call on a created object with its time.
// `choice` (null: the console's own choice) is read at each creation, so a
// script can change it between creations; it must outlive the connector.
// `remoteMachine` is the machine ServerChoice::Remote creates on. Without
// the activation layer in this build, every creation fails with "DCOM not
// installed".
ServerConnector MakePlatformConnector(vostel::CallSink trace, const ServerChoice* choice = nullptr,
                                      std::string remoteMachine = {});

}  // namespace console
