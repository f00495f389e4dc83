/*
 * Serves calls that arrive over the wire against COM objects, answering every failure with an
 * HRESULT in the result rather than an exception. ActivatorStub::create checks the class id,
 * enforces a per-connection object limit, asks the factory for the object and wraps it in an
 * ObjectStub. A shared counter tracks live objects; the release callback decrements it when the
 * stub is destroyed. ObjectStub::call finds the operation by position, decodes in-parameters into
 * a CallFrame, frees the request, calls through IVostelObject and encodes the out-parameters.
 * Failed answers carry the thread's error description and source.
 */
#include "remote/stub.h"

#include <cstring>
#include <limits>
#include <new>

#include "remote/marshal.h"
#include "vostel/call_frame.h"
#include "vostel/operations.h"

namespace vostel::remote {
namespace {

// Room left in the answer for its own fields.
constexpr uint64_t kMessageHeadroom = 4096;

// Takes the thread's error information into the answer.
template <class Results>
void TakeErrorInfo(Results& results) {
  com::ComPtr<IErrorInfo> info;
  // S_FALSE, meaning no error information is set, also returns here without touching the answer.
  if (GetErrorInfo(0, info.Put()) != S_OK || !info) return;
  com::Bstr description, source;
  if (SUCCEEDED(info->GetDescription(description.Out())) && description.Get())
    results.setDescription(BstrBytes(description.Get()));
  if (SUCCEEDED(info->GetSource(source.Out())) && source.Get()) results.setSource(BstrBytes(source.Get()));
}

class ObjectStub final : public wire::Object::Server {
 public:
  ObjectStub(com::ComPtr<IUnknown> object, std::function<void()> on_release)
      : object_(std::move(object)), on_release_(std::move(on_release)) {
    // A null object, or one without IVostelObject, leaves vostel_ empty, and every call on it
    // answers E_NOINTERFACE.
    if (object_) object_.As(&vostel_, IID_IVostelObject);
  }

  ~ObjectStub() noexcept(false) {
    // Both references are dropped before on_release_ runs, so the callback sees the object already
    // released.
    vostel_.Reset();
    object_.Reset();
    if (on_release_) on_release_();
  }

 protected:
  kj::Promise<void> call(CallContext context) override {
    HRESULT hr = S_OK;
    const OperationInfo* op = nullptr;
    std::unique_ptr<CallFrame> frame;
    {
      auto params = context.getParams();
      op = FindOperation(static_cast<int>(params.getPosition()));
      if (!op) {
        hr = kBadStubData;
      } else if (!vostel_) {
        hr = E_NOINTERFACE;
      } else {
        try {
          // The frame is built only when the operation is known and the interface exists, so a
          // successful hr below implies a frame.
          frame = std::make_unique<CallFrame>(*op);
          hr = ReadParams(params.getIns(), Direction::In, frame.get());
        } catch (const kj::Exception&) {
          hr = kBadStubData;  // a pointer that does not resolve, a limit passed
        } catch (const std::bad_alloc&) {
          hr = E_OUTOFMEMORY;
        }
      }
    }
    // The request's message can be large; it goes before the answer is built.
    context.releaseParams();

    if (SUCCEEDED(hr)) {
      // Clearing first makes TakeErrorInfo report only what this call set.
      SetErrorInfo(0, nullptr);
      try {
        hr = CallThrough(vostel_.Get(), *frame);
      } catch (...) {
        hr = RPC_E_SERVERFAULT;  // an implementation that let an exception out
      }
    }
    if (FAILED(hr)) {
      // A failed answer carries only hr and the error strings, hence the small size hint.
      auto results = context.getResults(capnp::MessageSize{64, 0});
      results.setHr(hr);
      TakeErrorInfo(results);
      return kj::READY_NOW;
    }
    uint64_t size = EncodedSize(*frame, Direction::Out);
    // The headroom keeps the encoded outs plus the answer's own fields under kMaxMessageBytes. A
    // size of the uint64 maximum marks outs that cannot be encoded at all.
    if (size > kMaxMessageBytes - kMessageHeadroom) {
      // Refused before anything is built: what cannot travel, or too much.
      HRESULT refused = size == std::numeric_limits<uint64_t>::max() ? WhyCannotTravel(*frame, Direction::Out)
                                                                     : kMessageTooLarge;
      context.getResults(capnp::MessageSize{8, 0}).setHr(refused);
      return kj::READY_NOW;
    }
    // The byte count divided by 8 gives words, plus 64 spare words.
    auto results = context.getResults(capnp::MessageSize{size / 8 + 64, 0});
    HRESULT written = WriteParams(*frame, Direction::Out, results.initOuts(ParamCount(*op, Direction::Out)));
    if (FAILED(written)) {
      // An answer the wire cannot carry (an interface reference, say): the
      // caller gets the reason, not half of the outs.
      results.initOuts(0);
      results.setHr(written);
      return kj::READY_NOW;
    }
    results.setHr(hr);
    return kj::READY_NOW;
  }

 private:
  com::ComPtr<IUnknown> object_;
  com::ComPtr<IVostelObject> vostel_;
  std::function<void()> on_release_;
};

class ActivatorStub final : public wire::Activator::Server {
 public:
  // Without a shared counter, this activator counts only its own objects.
  ActivatorStub(ObjectFactory factory, std::string peer, LogSink log, std::shared_ptr<int> live)
      : factory_(std::move(factory)),
        peer_(std::move(peer)),
        log_(std::move(log)),
        live_(live ? std::move(live) : std::make_shared<int>(0)) {}

 protected:
  kj::Promise<void> create(CreateContext context) override {
    auto bytes = context.getParams().getClsid();
    auto results = context.getResults(capnp::MessageSize{8, 1});
    // A class id of the wrong length is logged and refused before anything is copied.
    if (bytes.size() != sizeof(CLSID)) {
      Log("refused a malformed activation request from " + peer_);
      results.setHr(kBadStubData);
      return kj::READY_NOW;
    }
    CLSID clsid;
    std::memcpy(&clsid, bytes.begin(), sizeof clsid);
    std::string name = com::GuidToString(clsid);
    // The limit covers every object counted in live_, which other activators may share when given
    // the same counter.
    if (*live_ >= kMaxObjectsPerConnection) {
      Log("refused activation of " + name + " for " + peer_ + ": too many objects on one connection");
      results.setHr(E_OUTOFMEMORY);
      return kj::READY_NOW;
    }
    com::ComPtr<IUnknown> object;
    SetErrorInfo(0, nullptr);
    HRESULT hr = factory_ ? factory_(clsid, object.Put()) : REGDB_E_CLASSNOTREG;
    if (FAILED(hr) || !object) {
      // A success with no object becomes E_UNEXPECTED, so a caller never receives an empty object.
      if (SUCCEEDED(hr)) hr = E_UNEXPECTED;
      Log("activation of " + name + " for " + peer_ + " failed: " + com::OleErrorMessage(hr));
      results.setHr(hr);
      return kj::READY_NOW;
    }
    com::ComPtr<IVostelObject> vostel;
    // Only whether IVostelObject is supported goes back to the caller; the reference is dropped at
    // once.
    bool has_vostel = SUCCEEDED(object.As(&vostel, IID_IVostelObject));
    vostel.Reset();
    ++*live_;
    Log("activated " + name + " for " + peer_);
    // Held weakly, so stubs that outlive every owner of the counter skip the decrement instead of
    // keeping it alive.
    std::weak_ptr<int> live = live_;
    auto release = [log = log_, name, peer = peer_, live]() {
      if (auto count = live.lock()) --*count;
      if (log) log("released " + name + " of " + peer);
    };
    results.setObject(MakeObjectStub(std::move(object), std::move(release)));
    results.setVostel(has_vostel);
    results.setHr(S_OK);
    return kj::READY_NOW;
  }

 private:
  void Log(const std::string& line) {
    if (log_) log_(line);
  }

  ObjectFactory factory_;
  std::string peer_;
  LogSink log_;
  std::shared_ptr<int> live_;
};

}  // namespace

// Each call builds a fresh stub, and the returned client takes ownership of it.
wire::Activator::Client MakeActivator(ObjectFactory factory, std::string peer, LogSink log,
                                      std::shared_ptr<int> live_objects) {
  return kj::heap<ActivatorStub>(std::move(factory), std::move(peer), std::move(log), std::move(live_objects));
}

wire::Object::Client MakeObjectStub(com::ComPtr<IUnknown> object, std::function<void()> on_release) {
  return kj::heap<ObjectStub>(std::move(object), std::move(on_release));
}

}  // namespace vostel::remote
