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
com::ComPtr<IUnknown> MakeProxy(std::shared_ptr<ClientConnection> connection, wire::Object::Client object,
                                bool vostel);

// How a proxy call maps onto a frame; exposed for the marshaller's tests.
//  - The in values are written by the operation table's parameter kinds and
//    sent with the interface position.
//  - On success the out values are read back, validated, into the frame.
//  - On failure the object's error information (description, source) is set
//    on the calling thread, and the code returned.
//  - A lost connection gives RPC_E_DISCONNECTED, now and for every later call.

}  // namespace vostel::remote
