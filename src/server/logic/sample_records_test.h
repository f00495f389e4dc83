// Records the server's tests send, as the console builds them.
#pragma once

#include <string>
#include <vector>

namespace server::testing {

// The fields of a valid `addpart` record: a private person in Timisoara.
inline std::vector<std::string> GoodPartnerFields() {
  std::vector<std::string> f(29);
  f[0] = "4711";
  f[1] = "Popescu Maria";
  f[3] = "TIMISOARA";
  f[4] = "Str. Lalelelor nr. 7 bl. B3 sc. A ap. 12";
  f[5] = "0256111222";
  f[7] = "PF";
  f[16] = "0";
  f[22] = "10000";
  f[24] = "TM";
  f[25] = "PF";
  f[26] = "0";
  return f;
}

}  // namespace server::testing
