// The transport's message reader on the console's side: a daemon's answer
// as it comes off the connection, checked as the connection checks it, then
// read as the out values of an operation chosen by the input's first byte.
#include <capnp/message.h>

#include <cstddef>
#include <cstdint>

#include "remote/marshal.h"
#include "remote/message_stream.h"
#include "vostel/call_frame.h"
#include "vostel/operations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vostel::remote;
  if (size < 1) return 0;
  const vostel::OperationInfo* op = vostel::FindOperation(1 + data[0] % vostel::kOperationCount);
  try {
    kj::Own<capnp::MessageReader> message = ReadFlatMessage(kj::arrayPtr(data + 1, size - 1), WireReaderOptions());
    auto results = message->getRoot<wire::Object::CallResults>();
    results.getHr();
    results.getDescription();
    vostel::CallFrame frame(*op);
    if (results.hasOuts()) ReadParams(results.getOuts(), Direction::Out, &frame);
  } catch (const kj::Exception&) {
    // A message that does not read ends the connection: the expected outcome.
  }
  return 0;
}
