// The rule by which a machine name names this computer, on every platform.
#include <string>

#include "activation/activation.h"
#include "base/ascii.h"

namespace com {

bool NamesThisComputer(std::string_view machine_name) {
  std::string name(machine_name);
  while (!name.empty() && name.front() == '\\') name.erase(0, 1);
  if (name.empty()) return true;
  std::string local = base::Lower(LocalComputerName());
  if (local.empty()) return false;
  std::string wanted = base::Lower(name);
  return wanted == local || wanted == local.substr(0, local.find('.'));
}

}  // namespace com
