// How the form creates the document server: on this machine, or on a named
// remote machine. The program passes CoVostelObject's two class methods;
// tests pass fakes. Each function returns a held reference or throws
// com::Error with the creation's message; it never returns an empty one.
#pragma once

#include <functional>
#include <string_view>

#include "com/com.h"
#include "vostel/VostelServer_TLB.h"

namespace console {

struct ServerConnector {
  std::function<com::ComPtr<IVostelObject>()> createLocal;
  std::function<com::ComPtr<IVostelObject>(std::string_view machineName)> createRemote;
};

}  // namespace console
