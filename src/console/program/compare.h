// A comparison run (vostelcl --headless --compare A B): the same script on
// two servers, one after the other, each on a form of its own, and the
// differences of what they answered printed side by side: the outs and
// HRESULT of each call, the message and error boxes and what the script
// printed, and the panel after each line; every call with its time on both.
#pragma once

#include <array>
#include <functional>
#include <ostream>

#include "console/program/script.h"
#include "console/program/server_choice.h"
#include "console/handlers/server_connector.h"
#include "console/files/settings.h"
#include "vostel/call_trace.h"

namespace console {

// Makes a side's connector: its creations follow `*choice` (which a
// "server" line of the script may change) and its calls go to `sink`.
using ConnectorMaker = std::function<ServerConnector(const ServerChoice* choice, vostel::CallSink sink)>;

// Runs `script` against side A and then side B and prints the comparison to
// `out`. A side whose server cannot be created at start is reported on
// `err` as "vostelcl: compare: side B (local) failed: ..." and the run goes
// on with both. Returns 0 when the two sides differ in nothing but the
// times, 1 when they differ or a side failed, 2 when the script could not
// run (a control that does not exist, for example).
int RunComparison(const Script& script, const Settings& settings, std::array<ServerChoice, 2> sides,
                  const ConnectorMaker& makeConnector, std::ostream& out, std::ostream& err);

}  // namespace console
