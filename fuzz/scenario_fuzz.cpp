// The reference server's scenario files: JSON of scripted answers, checked
// when read, and every value built the way a scripted call would build it.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "server/object/scenario.h"
#include "vostel/call_frame.h"
#include "vostel/operations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    server::Scenario scenario = server::Scenario::Parse(text, "fuzz.json");
    for (const vostel::OperationInfo& op : vostel::Operations()) {
      // Two turns: the first answer, then the next (or the last repeated);
      // an operation without a script answers nullptr at once.
      for (int turn = 0; turn < 2; ++turn) {
        const server::ScriptedAnswer* answer = scenario.Next(op.name);
        if (!answer) break;
        vostel::CallFrame frame(op);
        try {
          server::Scenario::FillOuts(*answer, frame);
        } catch (const std::bad_alloc&) {
          // A value too large to build is refused by the call, not a finding.
        }
        if (answer->messages) server::Scenario::ToVariant(*answer->messages);
      }
    }
  } catch (const server::ScenarioError&) {
    // Refused with the file and the place: the expected outcome.
  }
  return 0;
}
