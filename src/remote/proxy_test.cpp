// The proxy and the stub together, over an in-memory connection on the test
// thread's loop: what a caller sees through the marshaller is what the
// object did, for every value form and for failures.
#include "remote/proxy.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "remote/client_connection.h"
#include "remote/marshal.h"
#include "remote/server.h"
#include "remote/stub.h"
#include "remote/testing/variant_cases.h"

namespace vostel::remote {
namespace {

using testing::AllVariantForms;
using testing::SameVariant;
using testing::VariantCase;

// Keeps what SendDocFile gets and hands it back from GetErori; answers
// SetLunaLucru with An * 100 + Luna, GetVersiuni with two doubles,
// GetNextPartID with a text, and fails SetNumeFirma with error information.
class EchoObject final : public FrameObject {
 public:
  // Counts EchoObject instances alive, so the release tests can see whether the proxy's release or
  // a lost connection destroyed the object on the serving side.
  static int live;
  EchoObject() { ++live; }
  ~EchoObject() override { --live; }

 protected:
  // Parameter indexes are positions in the operation's own parameter list, ins and outs together.
  // SetLunaLucru reads indexes 0 and 1 and writes its out at index 2.
  HRESULT HandleCall(CallFrame& frame) override {
    std::string_view name = frame.op().name;
    // kept_ holds the last value sent until the next SendDocFile replaces it.
    if (name == "SendDocFile") return VariantCopy(kept_.Out(), &frame[0]);
    if (name == "GetErori") {
      // GetErori hands out a copy, so kept_ is unchanged and can be read again.
      com::Variant copy = kept_.Copy();
      VARIANT v = copy.Detach();
      frame.SetVariant(0, &v);
      return S_OK;
    }
    if (name == "SetLunaLucru") {
      // For example, 2024 and 7 give 2024 * 100 + 7 = 202407.
      frame.SetLong(2, frame.Long(0) * 100 + frame.Long(1));
      return S_OK;
    }
    if (name == "GetVersiuni") {
      frame.SetDouble(0, 1.25);
      frame.SetDouble(1, -7.5);
      frame.SetLong(2, 1);
      return S_OK;
    }
    if (name == "GetNextPartID") {
      frame.SetLong(0, 1);
      frame.SetText(1, "P-0042 ăș");
      return S_OK;
    }
    if (name == "SetNumeFirma") {
      frame.SetLong(1, 99);  // must not reach the caller: the call fails
      return com::ReportError(E_INVALIDARG, "Firma necunoscuta: " + frame.Text(0), "EchoObject");
    }
    // Every operation not named above, GenCodart among them, gets E_NOTIMPL, which the proxy must
    // pass back unchanged.
    return E_NOTIMPL;
  }

 private:
  com::Variant kept_;
};
int EchoObject::live = 0;

// An object that answers only IID_IUnknown, so the activation reports no IVostelObject and the
// proxy must offer nothing more.
class PlainUnknown final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!IsEqualIID(riid, IID_IUnknown)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (!left) delete this;
    return left;
  }

 private:
  // Starts at 1: the reference the factory hands to its caller.
  ULONG references_ = 1;
};

const CLSID kEcho = com::MakeGuid("{11111111-2222-3333-4444-555555555555}");
const CLSID kPlain = com::MakeGuid("{11111111-2222-3333-4444-666666666666}");

// Serves only the two classes above. Any other class id gets REGDB_E_CLASSNOTREG, which the client
// must receive unchanged.
HRESULT Factory(REFCLSID clsid, IUnknown** out) {
  if (IsEqualCLSID(clsid, kEcho)) {
    *out = static_cast<IUnknown*>(new EchoObject());
    return S_OK;
  }
  if (IsEqualCLSID(clsid, kPlain)) {
    *out = new PlainUnknown();
    return S_OK;
  }
  return REGDB_E_CLASSNOTREG;
}

// A connected pair on the test thread's loop: the stub side serves the
// pipe's far end while the proxy's calls wait on the near end.
class MarshallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop_ = ThreadLoop::ForThisThread();
    auto pipe = loop_->provider().newTwoWayPipe();
    // Eager evaluation makes the serving side run whenever the loop turns, even though no test
    // waits on this promise.
    serving_ = std::make_unique<kj::Promise<void>>(
        ServeConnection(kj::mv(pipe.ends[1]),
                        MakeActivator(Factory, "test peer", [this](const std::string& l) { log_.push_back(l); }))
            .eagerlyEvaluate(nullptr));
    // The proxy's near end, moved out by Create or by a test that builds its own connection, so
    // each test can activate over it only once.
    near_ = std::make_unique<kj::Own<kj::AsyncIoStream>>(kj::mv(pipe.ends[0]));
  }
  void TearDown() override {
    // Destroying the serving promise before the fixture ends closes the far end and releases
    // whatever the peer still held.
    serving_.reset();
  }

  HRESULT Create(REFCLSID clsid, com::ComPtr<IUnknown>* out) {
    return ActivateOverStream(loop_, kj::mv(*near_), clsid, std::chrono::seconds(10), RPC_E_DISCONNECTED, out->Put());
  }

  com::ComPtr<IVostelObject> CreateEcho() {
    com::ComPtr<IUnknown> unknown;
    EXPECT_EQ(Create(kEcho, &unknown), S_OK);
    com::ComPtr<IVostelObject> server;
    // Both expectations fail the test without stopping it, so a failed activation returns a null
    // pointer.
    EXPECT_EQ(unknown.As(&server, IID_IVostelObject), S_OK);
    return server;
  }

  // Lets the loop deliver what is queued (releases, disconnects).
  void Settle() {
    // Twenty polls give a release or a disconnect enough loop turns to cross the pipe and reach
    // the other side.
    for (int i = 0; i < 20; ++i) loop_->waitScope().poll();
  }

  std::shared_ptr<ThreadLoop> loop_;
  // (Held by pointer: kj's types may throw from their destructors, which a
  // test fixture's may not.)
  std::unique_ptr<kj::Own<kj::AsyncIoStream>> near_;
  std::unique_ptr<kj::Promise<void>> serving_;
  std::vector<std::string> log_;
};

class EveryFormBothWays : public MarshallerTest, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(EveryFormBothWays, ComesBackAsItWasSent) {
  com::ComPtr<IVostelObject> server = CreateEcho();
  // Each parameter builds one value form. SendDocFile stores it and GetErori returns it.
  com::Variant sent = GetParam().make();
  ASSERT_EQ(server->SendDocFile(sent.Get()), S_OK);
  com::Variant back;
  ASSERT_EQ(server->GetErori(back.Out()), S_OK);
  // The wire keeps a null BSTR apart from an empty one (see marshal_test);
  // the call frames on either side copy values with VariantCopy, which may not.
  EXPECT_TRUE(SameVariant(sent.Get(), back.Get(), /*null_bstr_is_empty=*/true));
}

// Names each instance after its case, so a failure shows which value form did not survive the
// round trip.
INSTANTIATE_TEST_SUITE_P(Proxy, EveryFormBothWays, ::testing::ValuesIn(AllVariantForms()),
                         [](const auto& info) { return info.param.name; });

TEST_F(MarshallerTest, NumbersAndTextsComeBackThroughTheirOutParameters) {
  com::ComPtr<IVostelObject> server = CreateEcho();
  LONG status = 0;
  ASSERT_EQ(server->SetLunaLucru(2024, 7, &status), S_OK);
  // 2024 * 100 + 7 = 202407, read back through the third, out-only parameter.
  EXPECT_EQ(status, 202407);
  double major = 0, minor = 0;
  ASSERT_EQ(server->GetVersiuni(&major, &minor, &status), S_OK);
  EXPECT_EQ(major, 1.25);
  EXPECT_EQ(minor, -7.5);
  com::Bstr id;
  ASSERT_EQ(server->GetNextPartID(&status, id.Out()), S_OK);
  // The text includes non-ASCII letters, so the UTF-8 and BSTR conversions must keep them.
  EXPECT_EQ(id.ToUtf8(), "P-0042 ăș");
}

TEST_F(MarshallerTest, AFailureCarriesItsCodeAndErrorInformationAndNoOuts) {
  com::ComPtr<IVostelObject> server = CreateEcho();
  LONG status = 5;
  com::Bstr name("Nimeni");
  // Clears any earlier error information, so what GetErrorInfo finds below was set by this call.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(server->SetNumeFirma(name.Get(), &status), E_INVALIDARG);
  // status started at 5 and the object wrote 99. Reading 0 shows that a failed call neither keeps
  // the caller's value nor delivers the object's outs.
  EXPECT_EQ(status, 0);
  com::ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  com::Bstr description, source;
  info->GetDescription(description.Out());
  info->GetSource(source.Out());
  EXPECT_EQ(description.ToUtf8(), "Firma necunoscuta: Nimeni");
  EXPECT_EQ(source.ToUtf8(), "EchoObject");
}

TEST_F(MarshallerTest, AValueThatCannotTravelFailsItsCallWithTheReasonAndTheObjectStaysUsable) {
  com::ComPtr<IVostelObject> server = CreateEcho();
  struct Case {
    const char* name;
    VARTYPE vt;
    UINT dims;
    HRESULT expected;
  };
  // Interface references cannot travel, so they fail with DISP_E_BADVARTYPE. A three-dimensional
  // array fails with E_INVALIDARG.
  const Case cases[] = {
      {"InterfaceReference", VT_UNKNOWN, 0, DISP_E_BADVARTYPE},
      {"ArrayOfInterfaceReferences", VT_ARRAY | VT_UNKNOWN, 1, DISP_E_BADVARTYPE},
      {"ArrayOfThreeDimensions", VT_ARRAY | VT_I4, 3, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    VARIANT v;
    VariantInit(&v);
    v.vt = c.vt;
    if (c.dims) {
      // One element per dimension with lower bound 0. Only the first c.dims entries are used.
      SAFEARRAYBOUND bounds[3] = {{1, 0}, {1, 0}, {1, 0}};
      // The array's element type is the variant type with its VT_ARRAY flag masked off.
      v.parray = SafeArrayCreate(static_cast<VARTYPE>(c.vt & VT_TYPEMASK), c.dims, bounds);
    } else {
      v.punkVal = nullptr;
    }
    // The Variant takes ownership, so the array is destroyed at the end of each case.
    com::Variant value = com::Variant::Adopt(v);
    EXPECT_EQ(server->SendDocFile(value.Get()), c.expected) << c.name;
  }
  com::Variant text("still there");
  // A plain text after three refusals shows the proxy and the object still work.
  ASSERT_EQ(server->SendDocFile(text.Get()), S_OK);
  com::Variant back;
  ASSERT_EQ(server->GetErori(back.Out()), S_OK);
  EXPECT_TRUE(SameVariant(text.Get(), back.Get()));
}

TEST_F(MarshallerTest, AnOperationTheObjectLacksAnswersItsCode) {
  com::ComPtr<IVostelObject> server = CreateEcho();
  LONG status = 0;
  // GenCodart is not handled by EchoObject, so the object's own E_NOTIMPL comes back.
  EXPECT_EQ(server->GenCodart(&status), E_NOTIMPL);
}

TEST_F(MarshallerTest, AnObjectWithoutTheInterfaceIsOnlyAnUnknown) {
  com::ComPtr<IUnknown> unknown;
  ASSERT_EQ(Create(kPlain, &unknown), S_OK);
  com::ComPtr<IVostelObject> server;
  // IDispatch is refused too: the proxy for a plain object answers only IUnknown.
  EXPECT_EQ(unknown.As(&server, IID_IVostelObject), E_NOINTERFACE);
  com::ComPtr<IDispatch> dispatch;
  EXPECT_EQ(unknown.As(&dispatch, IID_IDispatch), E_NOINTERFACE);
}

TEST_F(MarshallerTest, AnUnknownClassIsRefusedWithTheServersCode) {
  com::ComPtr<IUnknown> unknown;
  EXPECT_EQ(Create(com::MakeGuid("{00000000-0000-0000-0000-00000000ABCD}"), &unknown), REGDB_E_CLASSNOTREG);
  // On failure no interface is handed back.
  EXPECT_FALSE(unknown);
}

TEST_F(MarshallerTest, ReleasingTheProxyReleasesTheObject) {
  {
    com::ComPtr<IVostelObject> server = CreateEcho();
    // Settle lets the activation finish on the serving side before the count is checked.
    Settle();
    EXPECT_EQ(EchoObject::live, 1);
  }
  // The proxy was released when the block ended, and Settle lets that release reach the stub.
  Settle();
  EXPECT_EQ(EchoObject::live, 0);
  ASSERT_GE(log_.size(), 2u);
  EXPECT_NE(log_.front().find("activated"), std::string::npos);
  // The activator logs through the fixture's sink: the activation first and the release last.
  EXPECT_NE(log_.back().find("released"), std::string::npos);
}

TEST_F(MarshallerTest, ALostConnectionFailsEveryLaterCallAndReleasesTheObject) {
  com::ComPtr<IVostelObject> server = CreateEcho();
  Settle();
  // Resetting the serving side closes the connection without the proxy being told directly.
  serving_.reset();  // the serving side goes away with everything it held
  Settle();
  EXPECT_EQ(EchoObject::live, 0);
  LONG status = 0;
  EXPECT_EQ(server->SetLunaLucru(2024, 1, &status), RPC_E_DISCONNECTED);
  // The same code again, which shows the disconnected state lasts for later calls.
  EXPECT_EQ(server->SetLunaLucru(2024, 1, &status), RPC_E_DISCONNECTED);
  EXPECT_EQ(com::SystemErrorText(RPC_E_DISCONNECTED), "The object invoked has disconnected from its clients.");
}

TEST_F(MarshallerTest, ACallFromAnotherThreadIsRefused) {
  com::ComPtr<IVostelObject> server = CreateEcho();
  HRESULT hr = S_OK;
  std::thread other([&] {
    LONG status = 0;
    hr = server->SetLunaLucru(1, 2, &status);
  });
  // hr is read only after join, so the other thread's write is complete.
  other.join();
  EXPECT_EQ(hr, RPC_E_WRONG_THREAD);
}

// --- a peer that answers badly ------------------------------------------------

// An object server that answers every call with outs of the wrong shape.
class LyingObject final : public wire::Object::Server {
 protected:
  // Answers every position the same way, with S_OK and one out of the wrong type, so the proxy's
  // validation is all that stands between this answer and the caller.
  kj::Promise<void> call(CallContext context) override {
    auto results = context.getResults(capnp::MessageSize{8, 1});
    results.setHr(S_OK);
    auto outs = results.initOuts(1);
    outs[0].setVt(VT_BSTR);  // a LONG was due
    return kj::READY_NOW;
  }
};

class LyingActivator final : public wire::Activator::Server {
 protected:
  // Ignores the class id and reports a vostel object, so the proxy offers IVostelObject over the
  // lying object.
  kj::Promise<void> create(CreateContext context) override {
    auto results = context.getResults(capnp::MessageSize{8, 1});
    results.setHr(S_OK);
    results.setObject(kj::heap<LyingObject>());
    results.setVostel(true);
    return kj::READY_NOW;
  }
};

TEST(ProxyAgainstABadPeer, AnAnswerOfTheWrongShapeFailsTheCallNotTheCaller) {
  auto loop = ThreadLoop::ForThisThread();
  auto pipe = loop->provider().newTwoWayPipe();
  auto serving = ServeConnection(kj::mv(pipe.ends[1]), kj::heap<LyingActivator>()).eagerlyEvaluate(nullptr);
  com::ComPtr<IUnknown> unknown;
  ASSERT_EQ(ActivateOverStream(loop, kj::mv(pipe.ends[0]), kEcho, std::chrono::seconds(10), RPC_E_DISCONNECTED,
                               unknown.Put()),
            S_OK);
  com::ComPtr<IVostelObject> server;
  ASSERT_EQ(unknown.As(&server, IID_IVostelObject), S_OK);
  LONG status = 0;
  EXPECT_EQ(server->GenCodart(&status), kBadStubData);
  // A second call failing the same way, rather than with a disconnect, shows that one bad answer
  // does not close the connection.
  EXPECT_EQ(server->GenCodart(&status), kBadStubData);  // and the connection still works
}

// A client that sends calls of the wrong shape straight to a stub.
TEST_F(MarshallerTest, MalformedCallsAreRefusedAndTheObjectStaysUsable) {
  // Talks to the stub directly over near_, so calls can have shapes the proxy would never produce.
  // Create is not used in this test.
  ClientConnection connection(loop_, kj::mv(*near_));
  auto create = connection.Activator().createRequest();
  // The class id is sent as the raw 16 bytes of the GUID structure.
  create.setClsid(kj::arrayPtr(reinterpret_cast<const kj::byte*>(&kEcho), sizeof kEcho));
  auto created = create.send().wait(loop_->waitScope());
  ASSERT_EQ(created.getHr(), S_OK);
  wire::Object::Client object = created.getObject();

  struct BadCall {
    uint16_t position;
    std::function<void(capnp::List<wire::Variant>::Builder)> fill;
    unsigned count;
  };
  // Each case gives a position, fills its ins, and sets their count for initIns. Position 4 is
  // SetLunaLucru, as the good call below shows.
  const BadCall bad_calls[] = {
      {0, [](auto) {}, 0},                                  // no such position
      {172, [](auto) {}, 0},                                // beyond the interface
      {4, [](auto ins) { ins[0].setVt(VT_I4); }, 1},        // SetLunaLucru needs two
      {4, [](auto ins) { ins[0].setVt(VT_BSTR); ins[1].setVt(VT_I4); }, 2},  // a text for a LONG
      {5, [](auto ins) { ins[0].setVt(VT_ARRAY | VT_BSTR); ins[0].initArray().setElementType(VT_I4); }, 1},
  };
  for (const BadCall& bad : bad_calls) {
    auto request = object.callRequest();
    request.setPosition(bad.position);
    bad.fill(request.initIns(bad.count));
    // The stub answers kBadStubData rather than closing the connection, so the next case can run
    // on the same object.
    EXPECT_EQ(request.send().wait(loop_->waitScope()).getHr(), kBadStubData) << "position " << bad.position;
  }
  auto bad_create = connection.Activator().createRequest();
  // A class id that is not 16 bytes long.
  bad_create.setClsid(kj::arrayPtr(reinterpret_cast<const kj::byte*>("short"), 5));
  EXPECT_EQ(bad_create.send().wait(loop_->waitScope()).getHr(), kBadStubData);

  auto good = object.callRequest();
  good.setPosition(4);
  auto ins = good.initIns(2);
  ins[0].setVt(VT_I4);
  // Integers travel in the bits field.
  ins[0].setBits(2025);
  ins[1].setVt(VT_I4);
  ins[1].setBits(3);
  auto answer = good.send().wait(loop_->waitScope());
  ASSERT_EQ(answer.getHr(), S_OK);
  // 2025 * 100 + 3 = 202503, which shows the object is still served normally after every refusal.
  EXPECT_EQ(answer.getOuts()[0].getBits(), 202503u);
}

}  // namespace
}  // namespace vostel::remote
