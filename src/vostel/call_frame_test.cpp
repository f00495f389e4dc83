/*
 * Tests the interface layout and the frame adapters. Recorder is a FrameObject that logs each
 * call's operation position and answers through a replaceable lambda. Relay puts a second frame
 * object in front of it, joined with CallThrough. Raw vtable calls check that each operation sits
 * at its expected slot. The other tests pass values both ways through a relay, check that failed
 * calls answer empty outs and that a forwarded list is borrowed rather than copied, and fix the
 * text the call trace produces for calls and values.
 */
#include "vostel/call_frame.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "vostel/call_trace.h"

namespace vostel {
namespace {

// Records which operation each call reached, and answers with what the test
// programmed into `answer`.
class Recorder final : public FrameObject {
 public:
  std::vector<int> positions;
  // By default every call succeeds and leaves the outs at their starting values.
  std::function<HRESULT(CallFrame&)> answer = [](CallFrame&) { return S_OK; };

 protected:
  HRESULT HandleCall(CallFrame& frame) override {
    positions.push_back(frame.op().position);
    return answer(frame);
  }
};

com::ComPtr<Recorder> MakeRecorder() {
  com::ComPtr<Recorder> r;
  // Attach adopts the single reference a FrameObject starts with, so the count is not raised to
  // two.
  r.Attach(new Recorder);
  return r;
}

// Storage for the arguments of a call made through a raw vtable slot.
struct SlotArguments {
  // Deques keep element addresses stable as more are added, so every pointer handed to the callee
  // stays valid for the call.
  std::deque<LONG> longs;
  std::deque<double> doubles;
  std::deque<BSTR> strings;
  std::deque<VARIANT> variants;
  // Frees whatever the callee stored through out BSTR and VARIANT pointers.
  ~SlotArguments() {
    for (BSTR s : strings) SysFreeString(s);
    for (VARIANT& v : variants) VariantClear(&v);
  }
  template <class T> T Make();
};
// In arguments are null, zero or VT_EMPTY, and out arguments are fresh zeroed storage, so no out
// pointer is null.
template <> BSTR SlotArguments::Make<BSTR>() { return nullptr; }
template <> LONG SlotArguments::Make<LONG>() { return 0; }
template <> VARIANT SlotArguments::Make<VARIANT>() { VARIANT v; VariantInit(&v); return v; }
template <> LONG* SlotArguments::Make<LONG*>() { return &longs.emplace_back(0); }
template <> double* SlotArguments::Make<double*>() { return &doubles.emplace_back(0); }
template <> BSTR* SlotArguments::Make<BSTR*>() { return &strings.emplace_back(nullptr); }
template <> VARIANT* SlotArguments::Make<VARIANT*>() {
  VARIANT& v = variants.emplace_back();
  VariantInit(&v);
  return &v;
}

// Calls vtable slot `slot` of `object` as a method with the signature of
// `method`: proves that the method sits at that slot, whatever its name.
template <class... A>
HRESULT CallSlot(IVostelObject* object, int slot, HRESULT (STDMETHODCALLTYPE IVostelObject::*)(A...)) {
  using Function = HRESULT (*)(IVostelObject*, A...);
  // The first pointer-sized word of a COM object is its vtable pointer.
  void** vtable = *reinterpret_cast<void***>(object);
  auto function = reinterpret_cast<Function>(vtable[slot]);
  SlotArguments args;
  // args lives until the call returns, so every out pointer stays valid throughout.
  return function(object, args.Make<A>()...);
}

// IUnknown has three methods and IDispatch four, so operation position 1 is vtable slot 7 and
// position n is slot 6 + n.
TEST(InterfaceLayout, EveryPositionSitsAtSlotSevenPlusPositionMinusOne) {
  struct Slot {
    int position;
    HRESULT (*call)(IVostelObject*);
  };
  static const Slot slots[] = {
#define VOSTEL_SLOT(position, name, ...) \
  {position, [](IVostelObject* o) { return CallSlot(o, kFirstOperationSlot + position - 1, &IVostelObject::name); }},
#define VOSTEL_RESERVED_SLOT(position) \
  {position, [](IVostelObject* o) { return CallSlot(o, kFirstOperationSlot + position - 1, &IVostelObject::Reserved##position); }},
      VOSTEL_OPERATIONS(VOSTEL_SLOT, VOSTEL_RESERVED_SLOT)
#undef VOSTEL_SLOT
#undef VOSTEL_RESERVED_SLOT
  };
  // One entry for each operation and each reserved position that the operation list generates.
  ASSERT_EQ(std::size(slots), 171u);
  auto recorder = MakeRecorder();
  for (const Slot& s : slots) {
    // With non-null outs and the default answer, each slot must succeed and record exactly its own
    // position.
    EXPECT_EQ(s.call(recorder.Get()), S_OK);
    ASSERT_FALSE(recorder->positions.empty());
    EXPECT_EQ(recorder->positions.back(), s.position);
  }
  EXPECT_EQ(recorder->positions.size(), 171u);
}

TEST(InterfaceLayout, IUnknownAndIDispatchComeFirst) {
  auto recorder = MakeRecorder();
  IVostelObject* object = recorder.Get();
  void** vtable = *reinterpret_cast<void***>(object);
  using AddRefFn = ULONG (*)(IUnknown*);
  using ReleaseFn = ULONG (*)(IUnknown*);
  using CountFn = HRESULT (*)(IDispatch*, UINT*);
  // The count goes from 1 to 2 and back to 1. Slot 3 is GetTypeInfoCount, and count starts at 7 so
  // that its write of 0 can be seen.
  EXPECT_EQ(reinterpret_cast<AddRefFn>(vtable[1])(object), 2u);
  EXPECT_EQ(reinterpret_cast<ReleaseFn>(vtable[2])(object), 1u);
  UINT count = 7;
  EXPECT_EQ(reinterpret_cast<CountFn>(vtable[3])(object, &count), S_OK);
  EXPECT_EQ(count, 0u);
}

TEST(FrameObject, AnswersQueryInterfaceForItsThreeInterfacesOnly) {
  auto recorder = MakeRecorder();
  // Each successful QueryInterface adds a reference, released at once so the count returns to one.
  for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &IID_IVostelObject}) {
    void* p = nullptr;
    EXPECT_EQ(recorder->QueryInterface(*iid, &p), S_OK);
    EXPECT_EQ(p, static_cast<IVostelObject*>(recorder.Get()));
    recorder->Release();
  }
  // p starts non-null to show that a refused interface writes nullptr.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(recorder->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
}

TEST(FrameObject, NullOutPointerIsRefusedBeforeTheHandlerRuns) {
  auto recorder = MakeRecorder();
  // A null out pointer is refused in Forward before a frame is built, so these calls never reach
  // HandleCall.
  EXPECT_EQ(recorder->GetErori(nullptr), E_POINTER);
  LONG status = 0;
  EXPECT_EQ(recorder->SetNumeFirma(nullptr, nullptr), E_POINTER);
  // A null BSTR in value is allowed, because IsNullOut never treats a BSTR as an out pointer. This
  // is the only call recorded, at position 3.
  EXPECT_EQ(recorder->SetNumeFirma(nullptr, &status), S_OK);
  EXPECT_EQ(recorder->positions, std::vector<int>{3});
}

// A frame object in front of another, joined by CallThrough: the shape of
// every proxy, stub and decorator. Values must cross both ways intact.
// A list passed in is the caller's array, not a copy of it: a large upload
// is not held once more for the call. The caller's array is untouched after.
TEST(FrameObject, AForwardedListIsTheCallersArrayNotACopy) {
  auto recorder = MakeRecorder();
  com::Variant lines = com::MakeStringArray(std::vector<std::string>{"one", "two"});
  SAFEARRAY* seen = nullptr;
  std::vector<std::string> read;
  recorder->answer = [&](CallFrame& frame) {
    seen = frame[0].parray;
    read = com::ReadTextList(frame[0]);
    return S_OK;
  };
  ASSERT_EQ(recorder->SendDocFile(lines.Get()), S_OK);
  // The same SAFEARRAY pointer shows that Borrow passed the caller's array through without copying
  // it.
  EXPECT_EQ(seen, lines.Get().parray);
  EXPECT_EQ(read, (std::vector<std::string>{"one", "two"}));
  // The caller's array still reads the same after the call, so the frame did not free it.
  EXPECT_EQ(com::ReadTextList(lines.Get()), (std::vector<std::string>{"one", "two"}));
}

class Relay final : public FrameObject {
 public:
  explicit Relay(com::ComPtr<IVostelObject> target) : target_(std::move(target)) {}

 protected:
  // Each call crosses two frames: the relay's frame is unpacked by CallThrough into a call on the
  // target, whose own frame answers.
  HRESULT HandleCall(CallFrame& frame) override { return CallThrough(target_.Get(), frame); }

 private:
  com::ComPtr<IVostelObject> target_;
};

TEST(CallThrough, CarriesEveryParameterKindBothWays) {
  auto recorder = MakeRecorder();
  std::vector<std::string> received;
  recorder->answer = [&](CallFrame& f) {
    const OperationInfo& op = f.op();
    if (op.name == "GetLuni") {
      received.push_back(f.Text(0));
      // The second month contains an embedded NUL, which checks that copies keep the full BSTR
      // length.
      com::Variant months = com::MakeStringArray({"2024.01", std::string("a\0b", 3)});
      f.SetVariant(1, &months.Get());
    } else if (op.name == "GetVersiuni") {
      f.SetDouble(0, 4.6);
      f.SetDouble(1, -0.4);
      f.SetLong(2, 1);
    } else if (op.name == "GETRECEIVINGSTATUS") {
      received.push_back(f.Text(0) + "|" + f.Text(1) + "|" + f.Text(2));
      f.SetText(3, "stare ăâ");
    } else if (op.name == "SetCantReceptii") {
      received.push_back(std::to_string(f.Long(0)) + f.Text(1) + std::to_string(f.Long(2)));
      for (const std::string& line : com::ReadTextList(f[3])) received.push_back(line);
      f.SetLong(4, 1);
    }
    return S_OK;
  };
  com::ComPtr<IVostelObject> relay;
  relay.Attach(new Relay(recorder));

  com::Variant months;
  com::Bstr company(std::string_view("Firma \"A\""));
  ASSERT_EQ(relay->GetLuni(company.Get(), months.Out()), S_OK);
  EXPECT_EQ(com::ReadTextList(months.Get()),
            (std::vector<std::string>{"2024.01", std::string("a\0b", 3)}));

  double vm = 0, vs = 0;
  LONG status = 0;
  ASSERT_EQ(relay->GetVersiuni(&vm, &vs, &status), S_OK);
  EXPECT_EQ(vm, 4.6);
  EXPECT_EQ(vs, -0.4);
  EXPECT_EQ(status, 1);

  com::Bstr state;
  com::Bstr a(std::string_view("R717359")), b(std::string_view("XL5")), c(std::string_view("a1589"));
  ASSERT_EQ(relay->GETRECEIVINGSTATUS(a.Get(), b.Get(), c.Get(), state.Out()), S_OK);
  EXPECT_EQ(state.ToUtf8(), "stare ăâ");

  com::Variant records = com::MakeStringArray({"1;1;23"});
  com::Bstr nir(std::string_view("NIR"));
  status = 0;
  ASSERT_EQ(relay->SetCantReceptii(798, nir.Get(), 305, records.Get(), &status), S_OK);
  EXPECT_EQ(status, 1);

  EXPECT_EQ(received, (std::vector<std::string>{"Firma \"A\"", "R717359|XL5|a1589", "798NIR305",
                                                "1;1;23"}));
  // Positions of GetLuni, GetVersiuni, GETRECEIVINGSTATUS and SetCantReceptii in the order they
  // were called.
  EXPECT_EQ(recorder->positions, (std::vector<int>{2, 38, 90, 148}));
}

TEST(CallThrough, AFailedCallAnswersEmptyOuts) {
  auto recorder = MakeRecorder();
  recorder->answer = [](CallFrame& f) {
    f.SetLong(0, 5);
    com::Variant list = com::MakeStringArray({"x"});
    f.SetVariant(1, &list.Get());
    return E_FAIL;
  };
  com::ComPtr<IVostelObject> relay;
  relay.Attach(new Relay(recorder));
  // status starts at 9 and must come back as 0. Both the recorder's frame and the relay's
  // CallThrough reset outs on failure, so the 5 and the list written before E_FAIL never reach the
  // caller.
  LONG status = 9;
  com::Variant list;
  EXPECT_EQ(relay->GetParteneri(&status, list.Out()), E_FAIL);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(list.Get().vt, VT_EMPTY);
}

TEST(CallTrace, ShowsInsBeforeAndOutsAfterTheCall) {
  auto recorder = MakeRecorder();
  recorder->answer = [](CallFrame& f) {
    if (f.op().name == "GetLuni") {
      com::Variant months = com::MakeStringArray({"2024.01", "2024.02"});
      f.SetVariant(1, &months.Get());
      return S_OK;
    }
    return E_FAIL;
  };
  std::vector<std::string> lines;
  auto traced = MakeTracingObject(
      recorder, [&](const CallFrame& frame, HRESULT hr, std::chrono::nanoseconds) { lines.push_back(FormatCall(frame, hr)); });

  com::Variant months;
  com::Bstr company(std::string_view("Firma\tA\r\n\\"));
  ASSERT_EQ(traced->GetLuni(company.Get(), months.Out()), S_OK);
  LONG status = 0;
  EXPECT_EQ(traced->SetLunaLucru(2024, -1, &status), E_FAIL);

  ASSERT_EQ(lines.size(), 2u);
  // In values are shown before the arrow, with control characters escaped; out values follow the
  // HRESULT, named by parameter.
  EXPECT_EQ(lines[0], R"(call 2 GetLuni("Firma\tA\r\n\\") -> 0x00000000 Luni=[0..1] BSTR{"2024.01", "2024.02"})");
  // A failed call shows no out values, only its HRESULT.
  EXPECT_EQ(lines[1], "call 4 SetLunaLucru(2024, -1) -> 0x80004005");
}

// An empty array shows bounds 0..-1, because the upper bound is the lower bound plus the count
// minus one.
TEST(CallTrace, FormatsEveryValueShape) {
  struct Case {
    std::function<com::Variant()> make;
    std::string text;
  } cases[] = {
      {[] { return com::Variant(); }, "empty"},
      {[] { com::Variant v; v.Get().vt = VT_NULL; return v; }, "null"},
      {[] { return com::Variant(LONG{-12}); }, "-12"},
      {[] { return com::Variant(2.5); }, "2.5"},
      {[] { return com::MakeStringArray({}); }, "[0..-1] BSTR{}"},
      {[] { return com::MakeStringArray({"a", "b", "c"}); }, R"([0..2] BSTR{"a", "b", "c"})"},
  };
  for (const Case& c : cases) {
    com::Variant v = c.make();
    EXPECT_EQ(FormatValue(v.Get()), c.text);
  }
  com::Variant many = com::MakeStringArray({"1", "2", "3", "4"});
  // Limit 2 keeps one element from the head and one from the tail; the middle two are counted as
  // left out.
  EXPECT_EQ(FormatValue(many.Get(), ArrayDetail{2}), R"([0..3] BSTR{"1", ... 2 left out ..., "4"})");
}

}  // namespace
}  // namespace vostel
