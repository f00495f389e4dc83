#include "remote/proxy.h"

#include <limits>
#include <new>
#include <optional>

#include "remote/client_connection.h"
#include "remote/marshal.h"

namespace vostel::remote {
namespace {

// Room left in a message for the call's own fields.
constexpr uint64_t kMessageHeadroom = 4096;

// Sets the calling thread's error information from a peer's description and source.
void SetPeerErrorInfo(capnp::Data::Reader description, capnp::Data::Reader source) {
  if (description.size() == 0 && source.size() == 0) return;
  bool ok_description, ok_source;
  com::Bstr text = com::Bstr::Adopt(BstrFromBytes(description, &ok_description));
  com::Bstr from = com::Bstr::Adopt(BstrFromBytes(source, &ok_source));
  if (!ok_description || !ok_source) return;
  com::ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.Put()))) return;
  // The texts are NUL-terminated BSTRs; an embedded NUL ends them here, as it
  // would on the platform.
  create->SetDescription(text.Get() ? text.Get() : const_cast<LPOLESTR>(u""));
  create->SetSource(from.Get() ? from.Get() : const_cast<LPOLESTR>(u""));
  com::ComPtr<IErrorInfo> info;
  if (SUCCEEDED(create.As(&info, IID_IErrorInfo))) SetErrorInfo(0, info.Get());
}

class RemoteObject final : public FrameObject {
 public:
  RemoteObject(std::shared_ptr<ClientConnection> connection, wire::Object::Client object, bool vostel)
      : connection_(std::move(connection)), object_(kj::mv(object)), vostel_(vostel) {}

  ~RemoteObject() noexcept override {
    // The capability goes before the connection that carries it.
    object_.reset();
    connection_.reset();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (!vostel_ && !IsEqualIID(riid, IID_IUnknown)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    return FrameObject::QueryInterface(riid, object);
  }

 protected:
  HRESULT HandleCall(CallFrame& frame) override {
    if (!vostel_) return E_NOINTERFACE;
    if (!connection_ || !object_) return RPC_E_DISCONNECTED;
    ThreadLoop& loop = connection_->loop();
    if (!loop.OnThisThread()) return RPC_E_WRONG_THREAD;
    uint64_t size = EncodedSize(frame, Direction::In);
    if (size == std::numeric_limits<uint64_t>::max()) return WhyCannotTravel(frame, Direction::In);
    if (size > kMaxMessageBytes - kMessageHeadroom) return kMessageTooLarge;
    const OperationInfo& op = frame.op();
    try {
      auto request = object_->callRequest(capnp::MessageSize{size / 8 + 64, 0});
      request.setPosition(static_cast<uint16_t>(op.position));
      HRESULT hr = WriteParams(frame, Direction::In, request.initIns(ParamCount(op, Direction::In)));
      if (FAILED(hr)) return hr;
      auto response = request.send().wait(loop.waitScope());
      HRESULT result = response.getHr();
      if (FAILED(result)) {
        SetPeerErrorInfo(response.getDescription(), response.getSource());
        return result;
      }
      hr = ReadParams(response.getOuts(), Direction::Out, &frame);
      return FAILED(hr) ? hr : result;
    } catch (const kj::Exception& e) {
      HRESULT hr = TransportFailure(e);
      if (hr == RPC_E_DISCONNECTED) {
        // Nothing more will come through this connection; drop it now so
        // that the daemon's side is released and later calls fail at once.
        object_.reset();
        connection_.reset();
      }
      return hr;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

 private:
  std::shared_ptr<ClientConnection> connection_;
  // Empty once the connection is known to be lost.
  std::optional<wire::Object::Client> object_;
  bool vostel_;
};

}  // namespace

com::ComPtr<IUnknown> MakeProxy(std::shared_ptr<ClientConnection> connection, wire::Object::Client object,
                                bool vostel) {
  auto* proxy = new RemoteObject(std::move(connection), kj::mv(object), vostel);
  return com::ComPtr<IUnknown>::Adopt(static_cast<IUnknown*>(proxy));
}

}  // namespace vostel::remote
