// Creation of the document server in one chosen place, for runs that talk
// to a named server (in this process, in the local server, or on a remote
// machine only), where CoVostelObject lets activation pick the first that
// works.
#pragma once

#include <string_view>

#include "vostel/VostelServer_TLB.h"

namespace vostel {

enum class ServerPlace { InProcess, Local, Remote };

// Creates the server object in `place` (Remote: on `machine`, over the
// network even when it names this computer) and queries it for
// IVostelObject. Throws com::Error with the creation's message on failure,
// as CoVostelObject does.
com::ComPtr<IVostelObject> CreateVostelObjectIn(ServerPlace place, std::string_view machine);

}  // namespace vostel
