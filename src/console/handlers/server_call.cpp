/*
 * Turns the console's server reference into its object, or throws the console's not-connected
 * error.
 */
#include "console/handlers/server_call.h"

#include <string>

namespace console {

IVostelObject& RequireServer(const com::ComPtr<IVostelObject>& F) {
  if (!F) throw com::Error(std::string(kNotConnectedMessage));
  return *F;
}

}  // namespace console
