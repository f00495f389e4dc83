/*
 * A test double of the server. HandleCall logs each incoming call (position, name, formatted in
 * values, copies of all arguments) and then answers it from a queue of Reply objects that On fills
 * for each operation name. A Reply returns its failure code, or writes its programmed outs into
 * the frame and then runs an optional action. Each queue advances by one per call and stays on its
 * last reply. Tests read the log through Calls, CallNames, CountOf and Last.
 */
#include "console/testing/fake_server.h"

#include <algorithm>
#include <stdexcept>

#include "vostel/call_trace.h"

namespace console::testing {

namespace {

// An index is returned without a range check, which Answer makes; a name is searched in the
// operation's parameter table, and -1 means it was not found.
int ResolveParam(const vostel::CallFrame& frame, const Param& param) {
  if (param.index >= 0) return param.index;
  for (size_t i = 0; i < frame.op().params.size(); ++i)
    if (frame.op().params[i].name == param.name) return static_cast<int>(i);
  return -1;
}

// Stored behind shared_ptr, so copies of a Reply share the variants.
std::shared_ptr<const com::Variant> Share(com::Variant value) {
  return std::make_shared<const com::Variant>(std::move(value));
}

}  // namespace

// Answer returns this code before touching outs or the action, so anything else added to the Reply
// is ignored.
Reply Reply::Failure(HRESULT hr, std::string description) {
  Reply r;
  r.failure_ = hr;
  r.description_ = std::move(description);
  return r;
}

Reply& Reply::Long(Param out, LONG value) {
  outs_.push_back({out, Share(com::Variant(value))});
  return *this;
}

Reply& Reply::Double(Param out, double value) {
  outs_.push_back({out, Share(com::Variant(value))});
  return *this;
}

Reply& Reply::Text(Param out, std::string utf8) {
  outs_.push_back({out, Share(com::Variant(std::string_view(utf8)))});
  return *this;
}

Reply& Reply::List(Param out, std::vector<std::string> items) {
  outs_.push_back({out, Share(StringArray(std::move(items)))});
  return *this;
}

Reply& Reply::Value(Param out, com::Variant value) {
  outs_.push_back({out, Share(std::move(value))});
  return *this;
}

Reply& Reply::Do(std::function<HRESULT(vostel::CallFrame&)> action) {
  action_ = std::move(action);
  return *this;
}

HRESULT Reply::Answer(vostel::CallFrame& frame) const {
  if (FAILED(failure_)) {
    if (description_.empty()) return failure_;
    return com::ReportError(failure_, description_, "FakeServer");
  }
  for (const Out& out : outs_) {
    int i = ResolveParam(frame, out.param);
    // An out that does not resolve to an out parameter fails the whole call, and outs written
    // before it stay written.
    if (i < 0 || static_cast<size_t>(i) >= frame.size() || !vostel::IsOut(frame.kind(i))) return E_INVALIDARG;
    switch (frame.kind(i)) {
      case vostel::ParamKind::OutLong:
        // Reads lVal whatever type the stored variant has.
        frame.SetLong(i, out.value->Get().lVal);
        break;
      case vostel::ParamKind::OutDouble:
        // A value stored with Long also serves a double out parameter.
        frame.SetDouble(i, out.value->Get().vt == VT_R8 ? out.value->Get().dblVal : out.value->Get().lVal);
        break;
      case vostel::ParamKind::OutBstr:
        frame.SetText(i, com::BstrToUtf8(out.value->Get().bstrVal));
        break;
      default: {
        // Hands out a fresh copy each time, so the stored value stays intact when this reply
        // repeats.
        com::Variant copy = out.value->Copy();
        VARIANT raw = copy.Detach();
        frame.SetVariant(i, &raw);
        break;
      }
    }
  }
  // The action's result replaces S_OK as the call's result.
  return action_ ? action_(frame) : S_OK;
}

com::Variant StringArray(std::vector<std::string> items, LONG lowerBound) {
  // With lowerBound 1, {"a","b"} fills indices 1 and 2.
  com::SafeArray array = com::SafeArray::CreateVector(VT_BSTR, lowerBound, static_cast<ULONG>(items.size()));
  for (size_t k = 0; k < items.size(); ++k) {
    com::Bstr text(items[k]);
    HRESULT hr = array.Put(lowerBound + static_cast<LONG>(k), text.Get());
    // A failed Put is reported as std::bad_alloc.
    if (FAILED(hr)) throw std::bad_alloc();
  }
  return com::Variant(std::move(array));
}

// Adopt takes over the object's initial reference, so the fake starts with exactly one.
com::ComPtr<FakeServer> FakeServer::Create() { return com::ComPtr<FakeServer>::Adopt(new FakeServer); }

FakeServer& FakeServer::On(std::string_view operation, Reply reply) {
  if (!vostel::FindOperation(operation))
    throw std::invalid_argument("FakeServer: no operation named " + std::string(operation));
  // The transparent std::less<> lets the map be searched with a string_view. The queue position is
  // kept, so a reply added after all earlier ones were used serves the next call.
  auto it = replies_.find(operation);
  if (it == replies_.end()) it = replies_.emplace(std::string(operation), Queue{}).first;
  it->second.replies.push_back(std::move(reply));
  return *this;
}

FakeServer& FakeServer::Messages(std::vector<std::string> messages) {
  return On("GetErori", Reply().List(0, std::move(messages)));
}

void FakeServer::Forget(std::string_view operation) {
  // Erasing also drops the position, so a later On starts again from the first reply.
  if (auto it = replies_.find(operation); it != replies_.end()) replies_.erase(it);
}

std::vector<std::string> FakeServer::CallNames() const {
  std::vector<std::string> names;
  for (const Call& c : calls_) names.push_back(c.name);
  return names;
}

int FakeServer::CountOf(std::string_view operation) const {
  int n = 0;
  // Names are compared exactly, with case.
  for (const Call& c : calls_) n += c.name == operation;
  return n;
}

const FakeServer::Call& FakeServer::Last(std::string_view operation) const {
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
    if (it->name == operation) return *it;
  throw std::out_of_range("FakeServer: no call of " + std::string(operation));
}

ULONG FakeServer::References() {
  AddRef();
  // Release returns the count after the AddRef is undone, which is the count before this call.
  return Release();
}

HRESULT FakeServer::HandleCall(vostel::CallFrame& frame) {
  Call call{frame.op().position, std::string(frame.op().name), {}, {}, S_OK};
  for (size_t i = 0; i < frame.size(); ++i) {
    com::Variant copy;
    // Outs are logged as empty variants, so args keep the frame's indices.
    if (!vostel::IsOut(frame.kind(i))) {
      call.ins.push_back(vostel::FormatValue(frame[i], vostel::ArrayDetail::Full()));
      VariantCopy(copy.Out(), &frame[i]);
    }
    call.args.push_back(std::make_shared<const com::Variant>(std::move(copy)));
  }
  HRESULT hr = S_OK;
  // With no queue, or an empty one, the call returns S_OK and its outs keep their starting values.
  if (auto it = replies_.find(frame.op().name); it != replies_.end() && !it->second.replies.empty()) {
    Queue& queue = it->second;
    // With two replies, successive calls get replies 0, 1, 1, 1...; next stops at the queue's
    // size.
    const Reply& reply = queue.replies[std::min(queue.next, queue.replies.size() - 1)];
    if (queue.next < queue.replies.size()) ++queue.next;
    hr = reply.Answer(frame);
  }
  // The result is logged for failing calls too.
  call.result = hr;
  calls_.push_back(std::move(call));
  return hr;
}

}  // namespace console::testing
