// The server side of the universal marshaller: the daemon's Activator, which
// creates one object per request, and the stub that serves one object's
// calls through the operation table, for any IVostelObject implementation.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "com/com.h"
#include "remote/wire.capnp.h"

namespace vostel::remote {

// Creates an object of a class (the daemon: CoCreateInstance in-process).
using ObjectFactory = std::function<HRESULT(REFCLSID clsid, IUnknown** object)>;
// Receives one line of the daemon's log.
using LogSink = std::function<void(const std::string& line)>;

// At most this many live objects per connection.
inline constexpr int kMaxObjectsPerConnection = 16;

// The bootstrap capability of one connection; `peer` names the client in the
// log.  `live_objects`, when given, counts the connection's live objects.
wire::Activator::Client MakeActivator(ObjectFactory factory, std::string peer, LogSink log,
                                      std::shared_ptr<int> live_objects = nullptr);

// A stub serving `object` (which need not implement IVostelObject; its calls
// then answer E_NOINTERFACE).  `on_release` runs when the client releases it
// or the connection ends.
wire::Object::Client MakeObjectStub(com::ComPtr<IUnknown> object, std::function<void()> on_release);

}  // namespace vostel::remote
