// The transport's message reader on the daemon's side: bytes as they come
// off a connection (segment table, segments), checked as the connection
// checks them, then read as a call's in values for the operation it names.
#include <capnp/message.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "remote/marshal.h"
#include "remote/message_stream.h"
#include "vostel/call_frame.h"
#include "vostel/operations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vostel::remote;
  try {
    kj::Own<capnp::MessageReader> message = ReadFlatMessage(kj::arrayPtr(data, size), WireReaderOptions());
    auto params = message->getRoot<wire::Object::CallParams>();
    const vostel::OperationInfo* op = vostel::FindOperation(static_cast<int>(params.getPosition()));
    if (!op) return 0;
    vostel::CallFrame frame(*op);
    ReadParams(params.getIns(), Direction::In, &frame);
  } catch (const kj::Exception&) {
    // A message that does not read closes the connection: the expected outcome.
  }
  return 0;
}
