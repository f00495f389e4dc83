// The client side of the universal marshaller: an IVostelObject whose every
// call travels to the object in a daemon and back.
#pragma once

#include <memory>

#include "com/com.h"
#include "remote/wire.capnp.h"
#include "vostel/call_frame.h"

namespace vostel::remote {

class ClientConnection;

// A proxy for `object`, keeping `connection` open while it lives.  When
// `vostel` is false the object offers no IVostelObject, and the proxy answers
// only IUnknown.  Returns the proxy's IUnknown, owned by the caller.
//
// Each call of the proxy, on the thread that owns the connection's loop
// (others get RPC_E_WRONG_THREAD):
//  - writes the in values by the operation table's parameter kinds and sends
//    them with the interface position, then waits for the answer;
//  - on success reads the out values back into the caller's parameters,
//    validated (a malformed answer fails the call with RPC_X_BAD_STUB_DATA);
//  - on failure sets the object's error information (description, source)
//    on the calling thread and returns the object's code;
//  - after the connection is lost, returns RPC_E_DISCONNECTED, for that call
//    and every later one.
com::ComPtr<IUnknown> MakeProxy(std::shared_ptr<ClientConnection> connection, wire::Object::Client object,
                                bool vostel);

}  // namespace vostel::remote
