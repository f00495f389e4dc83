// A recording fake of the document server for handler tests.
//
// FakeServer implements IVostelObject on vostel::FrameObject: every call is
// logged (position, name, in values) and answered from what the test
// programmed for that operation:
//
//   auto server = FakeServer::Create();
//   server->On("GetFirme", Reply().List("Firme", {"Beta SRL", "Alfa SA"}));
//   server->On("SetNumeFirma", Reply().Long("Status", 0));
//   server->On("GetErori", Reply().List(0, {"Firma inexistenta"}));
//   server->On("GetLuni", Reply::Failure(E_FAIL, "Baza de date inaccesibila"));
//
// Out parameters are named by their index in the operation's parameter list
// (ins first, from 0) or by their name in the operation table. Successive
// On() calls for one operation queue answers: the first call gets the first,
// the second the second, and the last one repeats. An operation without a
// programmed answer returns S_OK with its outs at their starting values (0,
// empty text, empty variant).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "com/com.h"
#include "vostel/call_frame.h"

namespace console::testing {

// An out parameter, by index or by name.
struct Param {
  Param(int index) : index(index) {}               // NOLINT: implicit on purpose
  Param(const char* name) : name(name) {}          // NOLINT
  Param(std::string_view name) : name(name) {}     // NOLINT
  int index = -1;
  std::string_view name;
};

// One programmed answer of an operation.
class Reply {
 public:
  // S_OK with every out at its starting value.
  Reply() = default;
  // The failure code `hr` with error information `description` (as a server
  // sets it); the caller receives empty outs. An empty description sets no
  // error information.
  static Reply Failure(HRESULT hr, std::string description = "");

  Reply& Long(Param out, LONG value);
  Reply& Double(Param out, double value);
  Reply& Text(Param out, std::string utf8);
  // A string array with bounds 0 .. n-1.
  Reply& List(Param out, std::vector<std::string> items);
  // Any variant (arrays with other bounds, numbers, null elements, ...).
  Reply& Value(Param out, com::Variant value);
  // Runs after the outs above are set, with the frame of the call; its result
  // is the call's HRESULT.
  Reply& Do(std::function<HRESULT(vostel::CallFrame&)> action);

  // Applies this answer to `frame`.
  HRESULT Answer(vostel::CallFrame& frame) const;

 private:
  struct Out {
    Param param;
    std::shared_ptr<const com::Variant> value;
  };
  HRESULT failure_ = S_OK;
  std::string description_;
  std::vector<Out> outs_;
  std::function<HRESULT(vostel::CallFrame&)> action_;
};

// A variant array of strings with bounds lo .. lo+n-1 (lo = 1 for the
// platform's 1-based lists).
com::Variant StringArray(std::vector<std::string> items, LONG lowerBound = 0);

class FakeServer final : public vostel::FrameObject {
 public:
  // A new fake with one reference, held by the returned pointer.
  static com::ComPtr<FakeServer> Create();

  // Queues `reply` for the operation named `operation` (as in the operation
  // table: "GetFirme", "GETPRODUCTS", ...). Throws std::invalid_argument for
  // a name that is not an operation.
  FakeServer& On(std::string_view operation, Reply reply);
  // Shorthand for On("GetErori", Reply().List(0, messages)).
  FakeServer& Messages(std::vector<std::string> messages);
  // Drops the queued replies of `operation`.
  void Forget(std::string_view operation);

  struct Call {
    int position;
    std::string name;
    // Every in parameter as vostel::FormatValue shows it, in order:
    // "\"Alfa SA\"", "2011", "[0..1] BSTR{\"a\", \"b\"}".
    std::vector<std::string> ins;
    // Copies of every parameter as the call brought it (outs VT_EMPTY).
    std::vector<std::shared_ptr<const com::Variant>> args;
    HRESULT result;
  };
  const std::vector<Call>& Calls() const { return calls_; }
  // The names of the calls, in order.
  std::vector<std::string> CallNames() const;
  int CountOf(std::string_view operation) const;
  // The last call of `operation`; throws std::out_of_range when there is none.
  const Call& Last(std::string_view operation) const;
  void ClearCalls() { calls_.clear(); }

  // The number of references held to this object (by F and by the test).
  ULONG References();

 protected:
  HRESULT HandleCall(vostel::CallFrame& frame) override;

 private:
  FakeServer() = default;
  ~FakeServer() override = default;

  struct Queue {
    std::vector<Reply> replies;
    size_t next = 0;
  };
  std::map<std::string, Queue, std::less<>> replies_;
  std::vector<Call> calls_;
};

}  // namespace console::testing
