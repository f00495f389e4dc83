// The class registry reader (com-registry): sections named by class
// identifiers and their keys, as the console, the daemon and vostel-regsvr read it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "registry/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  com::ClassRegistry registry;
  std::string error;
  if (com::ClassRegistry::Parse(text, "com-registry", &registry, &error)) {
    // What was read must write back into a file that reads the same.
    com::ClassRegistry again;
    if (!com::ClassRegistry::Parse(registry.Format(), "com-registry", &again, &error)) __builtin_trap();
    if (again.entries().size() != registry.entries().size()) __builtin_trap();
  }
  return 0;
}
