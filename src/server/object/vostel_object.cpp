/*
 * Implements the connection object. HandleCall takes the object's mutex, and Dispatch then picks a
 * handler by the operation's interface position from a compile-time table built from kEntries,
 * unless a loaded scenario answers first. Most handlers come from Handle<Fn>. It takes the
 * in-parameter types from a Session member's or free function's signature and reads them from the
 * frame through the Arg specializations. It then calls the session and writes the return value
 * into the outs through a Result specialization. Each handler also reports its parameter kinds
 * through HandledOperations, and a static_assert checks that each called operation has exactly one
 * entry.
 */
#include "server/object/vostel_object.h"

#include <array>
#include <tuple>
#include <type_traits>

#include "com/errorinfo.h"
#include "com/textlist.h"
#include "server/object/arguments.h"

namespace server {

namespace {

using vostel::CallFrame;
using vostel::Op;
using vostel::PositionOf;
using vostel::ParamKind;

// The source name attached to every error this file reports through com::ReportError.
constexpr std::string_view kSource = "VostelServer";

// A list argument that cannot be read; operations with an outcome refuse
// with it, the others fail with E_INVALIDARG.
struct BadListArgument {
  // The refusal text from ListRefusal. Depending on the operation's return type in Handle, it
  // becomes either the session's refusal message or the error description.
  std::string message;
};

// --- reading in parameters -------------------------------------------------

template <class T>
struct Arg;
// Each Arg specialization pairs a parameter type with the ParamKind it takes in the frame and the
// CallFrame accessor that reads it. A session method with any other parameter type has no Arg, so
// the table entry using it does not compile.
template <>
struct Arg<std::string> {
  static constexpr ParamKind kind = ParamKind::InBstr;
  static std::string Read(CallFrame& f, size_t i) { return f.Text(i); }
};
template <>
struct Arg<int32_t> {
  static constexpr ParamKind kind = ParamKind::InLong;
  static int32_t Read(CallFrame& f, size_t i) { return f.Long(i); }
};
template <>
struct Arg<std::vector<std::string>> {
  static constexpr ParamKind kind = ParamKind::InVariant;
  static std::vector<std::string> Read(CallFrame& f, size_t i) {
    com::TextListRead list = com::ReadTexts(f[i]);
    // A failed read throws instead of returning, so Handle can decide per operation whether to
    // refuse with a zero outcome or fail the call.
    if (!list.ok()) throw BadListArgument{ListRefusal(list)};
    // The items are moved out of the read result, so a large uploaded list is not copied again.
    return std::move(list.items);
  }
};

// --- writing out parameters ------------------------------------------------

void SetList(CallFrame& f, int i, const std::vector<std::string>& rows) {
  // Detach takes the array out of the temporary wrapper before that wrapper is destroyed. The raw
  // VARIANT then goes to the out slot at frame index i.
  VARIANT v = com::MakeStringArray(rows).Detach();
  f.SetVariant(i, &v);
}

// Each Result specialization lists, in order, the out-parameter kinds a return type fills and
// writes the value into them. OutIndex(n) is the frame index of the n-th out, so writing does not
// depend on how many ins come first.
template <class R>
struct Result;
// A void return has no outs and no Write. Handle never calls Write for void, and Kinds contributes
// nothing to the parameter layout.
template <>
struct Result<void> {
  static std::vector<ParamKind> Kinds() { return {}; }
};
template <>
struct Result<int32_t> {
  static std::vector<ParamKind> Kinds() { return {ParamKind::OutLong}; }
  static void Write(CallFrame& f, int32_t r) { f.SetLong(f.OutIndex(0), r); }
};
template <>
struct Result<std::string> {
  static std::vector<ParamKind> Kinds() { return {ParamKind::OutBstr}; }
  static void Write(CallFrame& f, const std::string& r) { f.SetText(f.OutIndex(0), r); }
};
template <>
struct Result<std::vector<std::string>> {
  static std::vector<ParamKind> Kinds() { return {ParamKind::OutVariant}; }
  static void Write(CallFrame& f, const std::vector<std::string>& r) { SetList(f, f.OutIndex(0), r); }
};
template <>
struct Result<ListResult> {
  // The status long comes first and the row array second. The order in Kinds must match the order
  // Write uses, because the handler test compares Kinds with the operation table.
  static std::vector<ParamKind> Kinds() { return {ParamKind::OutLong, ParamKind::OutVariant}; }
  static void Write(CallFrame& f, const ListResult& r) {
    f.SetLong(f.OutIndex(0), r.status);
    SetList(f, f.OutIndex(1), r.rows);
  }
};
template <>
struct Result<PartIdResult> {
  static std::vector<ParamKind> Kinds() { return {ParamKind::OutLong, ParamKind::OutBstr}; }
  static void Write(CallFrame& f, const PartIdResult& r) {
    f.SetLong(f.OutIndex(0), r.status);
    f.SetText(f.OutIndex(1), r.id);
  }
};
template <>
struct Result<VersionsResult> {
  // Three outs: the server version, then the store version, then the status last. Callers reading
  // the status must use out 2, not out 0.
  static std::vector<ParamKind> Kinds() { return {ParamKind::OutDouble, ParamKind::OutDouble, ParamKind::OutLong}; }
  static void Write(CallFrame& f, const VersionsResult& r) {
    f.SetDouble(f.OutIndex(0), r.server);
    f.SetDouble(f.OutIndex(1), r.store);
    f.SetLong(f.OutIndex(2), r.status);
  }
};
template <>
struct Result<CheckDocResult> {
  static std::vector<ParamKind> Kinds() { return {ParamKind::OutLong, ParamKind::OutLong}; }
  static void Write(CallFrame& f, const CheckDocResult& r) {
    f.SetLong(f.OutIndex(0), r.status);
    f.SetLong(f.OutIndex(1), r.exists);
  }
};
template <>
struct Result<HistoryStart> {
  static std::vector<ParamKind> Kinds() { return {ParamKind::OutLong, ParamKind::OutLong}; }
  static void Write(CallFrame& f, const HistoryStart& r) {
    f.SetLong(f.OutIndex(0), r.status);
    f.SetLong(f.OutIndex(1), r.count);
  }
};
template <>
struct Result<HistoryLine> {
  static std::vector<ParamKind> Kinds() { return {ParamKind::OutLong, ParamKind::OutBstr}; }
  static void Write(CallFrame& f, const HistoryLine& r) {
    // Here the long out carries r.end, not a status, so a caller stepping through the history
    // reads out 0 as the end flag.
    f.SetLong(f.OutIndex(0), r.end);
    f.SetText(f.OutIndex(1), r.line);
  }
};

// --- adapters from a session function to a frame handler --------------------

// The handler of one operation: `Fn` is a Session member function, or a free
// function taking Session& first. In parameters are read in order, the
// result is written to the outs.
template <class F>
struct Traits;
// decay_t strips references and const. A method taking const std::string& therefore reads into a
// plain std::string held by value in the tuple, which Handle can later move from.
template <class R, class... A>
struct Traits<R (Session::*)(A...)> {
  using Return = R;
  using Args = std::tuple<std::decay_t<A>...>;
};
// The leading Session& is left out of Args because Handle passes the session itself. Only the
// remaining parameters are read from the frame.
template <class R, class... A>
struct Traits<R (*)(Session&, A...)> {
  using Return = R;
  using Args = std::tuple<std::decay_t<A>...>;
};

template <class Tuple, size_t... I>
Tuple ReadArgs(CallFrame& f, std::index_sequence<I...>) {
  return Tuple{Arg<std::tuple_element_t<I, Tuple>>::Read(f, I)...};
}

template <auto Fn>
HRESULT Handle(Session& s, CallFrame& f) {
  using T = Traits<decltype(Fn)>;
  using Args = typename T::Args;
  // Declared outside the try so the arguments outlive it and reach the call. This needs every
  // argument type to be default-constructible.
  Args args;
  try {
    args = ReadArgs<Args>(f, std::make_index_sequence<std::tuple_size_v<Args>>());
  } catch (const BadListArgument& bad) {
    // The branch is chosen at compile time from the return type. Only functions returning int32_t
    // report a bad list as a refusal with S_OK; all others, void included, fail the call.
    if constexpr (std::is_same_v<typename T::Return, int32_t>) {
      // Every list operation with an outcome reads 0 as refused.
      s.Refuse(bad.message);
      // The session keeps the refusal text through Refuse, so a later GetErori call can return it.
      f.SetLong(f.OutIndex(0), 0);
      return S_OK;
    } else {
      return com::ReportError(E_INVALIDARG, bad.message, kSource);
    }
  }
  // The arguments are this handler's own: they move into the session (an
  // uploaded document is not copied on its way).
  auto call = [&](auto&... a) {
    // is_member_function_pointer_v selects at compile time between calling a Session member on s
    // and calling a free function with s as its first argument.
    if constexpr (std::is_member_function_pointer_v<decltype(Fn)>) return (s.*Fn)(std::move(a)...);
    else return Fn(s, std::move(a)...);
  };
  // A void function leaves the outs untouched. Otherwise the returned value is packed by the
  // Result specialization for that exact type.
  if constexpr (std::is_void_v<typename T::Return>) {
    std::apply(call, args);
  } else {
    Result<typename T::Return>::Write(f, std::apply(call, args));
  }
  return S_OK;
}

template <auto Fn>
std::vector<ParamKind> Kinds() {
  using T = Traits<decltype(Fn)>;
  std::vector<ParamKind> kinds;
  // The default-constructed tuple is used only for its element types. Each in-parameter's kind is
  // pushed in order and the out kinds are appended after them, which gives the layout the
  // operation table lists.
  std::apply([&](auto... a) { (kinds.push_back(Arg<decltype(a)>::kind), ...); }, typename T::Args{});
  for (ParamKind k : Result<typename T::Return>::Kinds()) kinds.push_back(k);
  return kinds;
}

// Operations whose handlers differ only in data.
template <DocKind K>
int32_t Check(Session& s) {
  // Check<K> and ImportKind<K> fix a document kind at compile time, so a single Session method
  // serves the Verif or Import operation of every kind.
  return s.Verif(K);
}
template <DocKind K>
int32_t ImportKind(Session& s) {
  return s.Import(K);
}

// A handler: runs one operation on the session and reports the parameter
// kinds it reads and writes (for the test that holds them against the
// operation table).
struct Handler {
  // A null call marks a position with no handler. Dispatch answers E_NOTIMPL there, and
  // HandledOperations skips it.
  HRESULT (*call)(Session&, CallFrame&) = nullptr;
  std::vector<ParamKind> (*kinds)() = nullptr;
};

struct Entry {
  Op op;
  Handler handler;
};

template <Op O, auto Fn>
constexpr Entry On() {
  // This instantiates both Handle<Fn> and Kinds<Fn>. A signature that the Arg or Result
  // specializations cannot handle therefore fails to compile at this entry.
  return {O, {&Handle<Fn>, &Kinds<Fn>}};
}

// The plain list queries take no input and are named like their operation.
HRESULT HandleNamedList(Session& s, CallFrame& f) {
  // The frame's own operation name is passed to Session::List, so this one handler serves every
  // NamedList entry.
  Result<ListResult>::Write(f, s.List(f.op().name));
  return S_OK;
}
std::vector<ParamKind> NamedListKinds() { return Result<ListResult>::Kinds(); }
template <Op O>
constexpr Entry NamedList() {
  return {O, {&HandleNamedList, &NamedListKinds}};
}

// GetErori is answered by the object (a scripted message list may stand in
// for the session's); its handler gives the session's own list.
HRESULT HandleMessages(Session& s, CallFrame& f) {
  // Reached only when no scripted message list is pending; Dispatch answers from scriptedMessages_
  // otherwise.
  Result<std::vector<std::string>>::Write(f, s.GetErori());
  return S_OK;
}
std::vector<ParamKind> MessagesKinds() { return {ParamKind::OutVariant}; }

// One handler per operation, in interface order.
using S = Session;
// An entry's place in this array is not its interface position; kHandlers below places each entry
// by PositionOf. A new operation needs one entry here, and the static_assert requires it to be one
// of vostel::kCalledOperations.
constexpr Entry kEntries[] = {
    On<Op::GetFirme, &S::GetFirme>(),
    On<Op::GetLuni, &S::GetLuni>(),
    On<Op::SetNumeFirma, &S::SetNumeFirma>(),
    On<Op::SetLunaLucru, &S::SetLunaLucru>(),
    On<Op::SendDocFile, &S::SendDocFile>(),
    On<Op::VerifFacturi, &Check<DocKind::Facturi>>(),
    Entry{Op::GetErori, {&HandleMessages, &MessagesKinds}},
    On<Op::ImportFacturi, &ImportKind<DocKind::Facturi>>(),
    NamedList<Op::GetParteneri>(),
    On<Op::GetSoldPart, &S::GetSoldPart>(),
    NamedList<Op::GetListaPers>(),
    On<Op::GetDetaliisold, &S::GetDetaliisold>(),
    NamedList<Op::GetListaGest>(),
    On<Op::GenCodart, &S::GenCodart>(),
    On<Op::GetPretArt, &S::GetPretArt>(),
    NamedList<Op::Getclaseart>(),
    NamedList<Op::getcatpret>(),
    NamedList<Op::getlistartcatpret>(),
    NamedList<Op::GetArticole>(),
    NamedList<Op::getlistacarnete>(),
    On<Op::getlistaincasari, &S::getlistaincasari>(),
    On<Op::addpart, &S::addpart>(),
    On<Op::ImportComenzi, &ImportKind<DocKind::Comenzi>>(),
    On<Op::VerifComenzi, &Check<DocKind::Comenzi>>(),
    On<Op::SetCautareNPART, &S::SetCautareNPART>(),
    On<Op::SetCautareNART, &S::SetCautareNART>(),
    On<Op::GetVersiuni, &S::GetVersiuni>(),
    On<Op::GetArticoleVandute, &S::GetArticoleVandute>(),
    On<Op::GetLastArticoleVandute, &S::GetLastArticoleVandute>(),
    On<Op::GetDocFromFile, &S::GetDocFromFile>(),
    On<Op::GetNextPartID, &S::GetNextPartID>(),
    On<Op::GetIstoricvanzari, &S::GetIstoricvanzari>(),
    On<Op::GetNextIstoricvanzari, &S::GetNextIstoricvanzari>(),
    On<Op::GetComenziNefacturate, &S::GetComenziNefacturate>(),
    NamedList<Op::GetInfoComenzi>(),
    On<Op::getsolduri, &S::getsolduri>(),
    NamedList<Op::GetVanzari>(),
    NamedList<Op::getintr>(),
    NamedList<Op::getlistalocalitati>(),
    On<Op::SETCLASA, &S::SETCLASA>(),
    NamedList<Op::GETOFERTE>(),
    On<Op::GetInfoBon, &S::GetInfoBon>(),
    On<Op::GetInfoBonExt, &S::GetInfoBonExt>(),
    On<Op::GetInfoIesiri, &S::GetInfoIesiri>(),
    On<Op::GetInfoIesiriExt, &S::GetInfoIesiriExt>(),
    On<Op::VerifBonuriConsum, &Check<DocKind::BonuriConsum>>(),
    On<Op::ImportBonuriConsum, &ImportKind<DocKind::BonuriConsum>>(),
    NamedList<Op::GetListadelegati>(),
    On<Op::SETIMPLICITACCEPTAT, &S::SETIMPLICITACCEPTAT>(),
    NamedList<Op::GetListaOferte>(),
    On<Op::CheckDoc, &S::CheckDoc>(),
    NamedList<Op::GetListaBanci>(),
    On<Op::VerifIncasari, &Check<DocKind::Incasari>>(),
    On<Op::ImportIncasari, &ImportKind<DocKind::Incasari>>(),
    On<Op::GetTranzactiiInCurs, &S::GetTranzactiiInCurs>(),
    On<Op::VerifTransferuri, &Check<DocKind::Transferuri>>(),
    On<Op::ImportTransferuri, &ImportKind<DocKind::Transferuri>>(),
    On<Op::VerifIntrari, &Check<DocKind::Intrari>>(),
    On<Op::ImportIntrari, &ImportKind<DocKind::Intrari>>(),
    NamedList<Op::GETCMDFURN>(),
    On<Op::AddProduct0, &S::AddProduct0>(),
    On<Op::SETRECEIVINGLIST, &S::SETRECEIVINGLIST>(),
    On<Op::GETRECEIVINGSTATUS, &S::GETRECEIVINGSTATUS>(),
    On<Op::GETINVENTORYORDERS, &S::GETINVENTORYORDERS>(),
    On<Op::SETINVENTORYORDERS, &S::SETINVENTORYORDERS>(),
    On<Op::GetDispozitiiDeLivrare, &S::GetDispozitiiDeLivrare>(),
    On<Op::setPickedList, &S::setPickedList>(),
    On<Op::VerifMonetare, &Check<DocKind::Monetare>>(),
    On<Op::ImportMonetare, &ImportKind<DocKind::Monetare>>(),
    NamedList<Op::GetStocart>(),
    NamedList<Op::GetDeliveryOrders>(),
    On<Op::SetDeliveryOrders, &S::SetDeliveryOrders>(),
    NamedList<Op::GetListaCarneteExt>(),
    NamedList<Op::GetInfoCmdNefacturate>(),
    NamedList<Op::GetNomLocalitati>(),
    NamedList<Op::GetMonede>(),
    On<Op::VerifNoteContabile, &Check<DocKind::NoteContabile>>(),
    On<Op::ImportNoteContabile, &ImportKind<DocKind::NoteContabile>>(),
    On<Op::GETPRODUCTS, &S::GETPRODUCTS>(),
    On<Op::ModificaPart, &S::ModificaPart>(),
    NamedList<Op::GetInfoCmdSub>(),
    On<Op::ActualizAcceptat, &S::ActualizAcceptat>(),
    NamedList<Op::GetReceptii>(),
    On<Op::GetInfocmdBon, &S::GetInfocmdBon>(),
    On<Op::GetInfoCmdBonuri, &S::GetInfoCmdBonuri>(),
    On<Op::getincasarifactura, &S::getincasarifactura>(),
    On<Op::VerifPlati, &Check<DocKind::Plati>>(),
    On<Op::ImportPlati, &ImportKind<DocKind::Plati>>(),
    NamedList<Op::GetNirAtr>(),
    On<Op::modiproduct, &S::modiproduct>(),
    On<Op::GetStocInitialAmbalaj, &S::GetStocInitialAmbalaj>(),
    On<Op::GetMiscarriAmbalaje, &S::GetMiscarriAmbalaje>(),
    On<Op::SetCantReceptii, &S::SetCantReceptii>(),
    On<Op::SetDataReferinta, &S::SetDataReferinta>(),
    On<Op::SetParamComenziNefacturate, &S::SetParamComenziNefacturate>(),
    NamedList<Op::GetUM>(),
};

// The handlers indexed by interface position; positions without one are empty.
constexpr std::array<Handler, vostel::kOperationCount + 1> kHandlers = [] {
  // The array has kOperationCount + 1 slots, so positions 1 to kOperationCount index it directly.
  // Slot 0 and every position without an entry keep a default Handler with null pointers.
  std::array<Handler, vostel::kOperationCount + 1> byPosition{};
  // A duplicate entry would silently overwrite the earlier one here; the check below stops
  // compilation in that case.
  for (const Entry& entry : kEntries) byPosition[PositionOf(entry.op)] = entry.handler;
  return byPosition;
}();

constexpr bool EveryCalledOperationIsHandledOnce() {
  // Each called operation must appear exactly once. The final size comparison then means no entry
  // names an operation outside kCalledOperations. For example, with called operations A and B and
  // entries A, B, B, the count for B is 2 and the check fails.
  for (Op op : vostel::kCalledOperations) {
    int handlers = 0;
    for (const Entry& entry : kEntries) handlers += entry.op == op ? 1 : 0;
    if (handlers != 1) return false;
  }
  return std::size(kEntries) == std::size(vostel::kCalledOperations);
}
static_assert(EveryCalledOperationIsHandledOnce(),
              "every operation the console calls needs exactly one handler, and no reserved position has one");

}  // namespace

std::vector<HandlerInfo> HandledOperations() {
  std::vector<HandlerInfo> out;
  // Positions start at 1 to match the kHandlers layout. Only slots with a call pointer are
  // reported, in ascending position order.
  for (int position = 1; position <= vostel::kOperationCount; ++position)
    if (kHandlers[position].call) out.push_back({position, kHandlers[position].kinds()});
  return out;
}

HRESULT VostelObject::Create(const Settings& settings, ModuleUsage* usage, com::ComPtr<IVostelObject>* out,
                             std::shared_ptr<Automation> automation) {
  if (!out) return E_POINTER;
  // Cleared before anything can fail, so after any failure return the caller holds no object.
  out->Reset();
  try {
    std::optional<Scenario> scenario;
    // An empty scenario_file means no scenario mode. Load may throw ScenarioError, which is
    // reported below as E_INVALIDARG.
    if (!settings.scenario_file.empty()) scenario = Scenario::Load(settings.scenario_file);
    *out = com::ComPtr<IVostelObject>::Adopt(new VostelObject(settings, std::move(scenario), usage, std::move(automation)));
    return S_OK;
  } catch (const ScenarioError& e) {
    return com::ReportError(E_INVALIDARG, e.what(), kSource);
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so it has to be caught first to be reported as
    // E_OUTOFMEMORY and not E_FAIL.
    return com::ReportError(E_OUTOFMEMORY, "Memorie insuficienta", kSource);
  } catch (const std::exception& e) {
    return com::ReportError(E_FAIL, e.what(), kSource);
  }
}

// Members initialize in declaration order, so store_ exists before session_ is built on it.
VostelObject::VostelObject(const Settings& settings, std::optional<Scenario> scenario, ModuleUsage* usage,
                           std::shared_ptr<Automation> automation)
    : store_(settings.database),
      session_(store_, settings.folders),
      scenario_(std::move(scenario)),
      usage_(usage),
      automation_(std::move(automation)) {
  // usage may be null. When it is set, this Add is balanced by Remove in the destructor.
  if (usage_) usage_->Add();
}

HRESULT VostelObject::QueryInterface(REFIID riid, void** object) {
  // Only ISupportErrorInfo is answered here, and the static_cast gives the pointer adjusted to
  // that base; every other interface is resolved by FrameObject. The reference is added before
  // returning, as QueryInterface requires.
  if (object && IsEqualGUID(riid, IID_ISupportErrorInfo)) {
    *object = static_cast<ISupportErrorInfo*>(this);
    AddRef();
    return S_OK;
  }
  return FrameObject::QueryInterface(riid, object);
}

HRESULT VostelObject::InterfaceSupportsErrorInfo(REFIID riid) {
  // Only IVostelObject promises error information; any other identifier, IDispatch included, gets
  // S_FALSE.
  return IsEqualGUID(riid, IID_IVostelObject) ? S_OK : S_FALSE;
}

HRESULT VostelObject::GetTypeInfoCount(UINT* count) {
  // Without automation the FrameObject answers; the tests expect a count of 0 in that case.
  return automation_ ? automation_->GetTypeInfoCount(count) : FrameObject::GetTypeInfoCount(count);
}

HRESULT VostelObject::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) {
  return automation_ ? automation_->GetTypeInfo(index, lcid, info) : FrameObject::GetTypeInfo(index, lcid, info);
}

HRESULT VostelObject::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) {
  if (!automation_) return FrameObject::GetIDsOfNames(riid, names, count, lcid, ids);
  // With automation, only IID_NULL is accepted. Any other identifier is refused before the
  // automation sees the call.
  if (!IsEqualGUID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  return automation_->GetIDsOfNames(names, count, lcid, ids);
}

HRESULT VostelObject::Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* exception, UINT* argError) {
  if (!automation_) return FrameObject::Invoke(id, riid, lcid, flags, params, result, exception, argError);
  if (!IsEqualGUID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  // The object passes itself, so the automation acts on this same object rather than on a separate
  // one.
  return automation_->Invoke(this, id, flags, params, result, exception, argError);
}

VostelObject::~VostelObject() {
  if (usage_) usage_->Remove();
}

HRESULT VostelObject::HandleCall(CallFrame& frame) {
  // One lock for the whole call. Session, scenario and scriptedMessages_ are touched by only one
  // call at a time on this object.
  std::lock_guard lock(mutex_);
  try {
    return Dispatch(frame);
  } catch (const InvalidArgument& e) {
    return com::ReportError(E_INVALIDARG, e.what(), kSource);
  } catch (const std::bad_alloc&) {
    return com::ReportError(E_OUTOFMEMORY, "Memorie insuficienta", kSource);
  } catch (const std::exception& e) {
    // The operation's name is put in front of the message, so the description says which call
    // failed.
    return com::ReportError(E_FAIL, std::string(frame.op().name) + ": " + e.what(), kSource);
  }
}

HRESULT VostelObject::Dispatch(CallFrame& frame) {
  const vostel::OperationInfo& op = frame.op();
  // The frame's position is used directly as an index into the kOperationCount + 1 slots.
  const Handler& handler = kHandlers[op.position];
  // Checked before the scenario, so a scripted answer can never stand for an operation that has no
  // handler.
  if (!handler.call)
    return com::ReportError(E_NOTIMPL,
                            "Operatia de pe pozitia " + std::to_string(op.position) + " nu este implementata", kSource);
  if (scenario_) {
    // In scenario mode, the next scripted answer for this operation's name, if there is one, is
    // used instead of the session.
    if (const ScriptedAnswer* answer = scenario_->Next(op.name)) return Answer(*answer, frame);
  }
  if (op.position == PositionOf(Op::GetErori)) {
    if (scriptedMessages_) {
      VARIANT v = scriptedMessages_->Copy().Detach();
      // A copy is handed out, so repeated GetErori calls return the same scripted list until
      // another operation runs.
      frame.SetVariant(frame.OutIndex(0), &v);
      return S_OK;
    }
    return handler.call(session_, frame);
  }
  // An operation the session answers drops the scripted list, so the next GetErori shows the
  // session's own messages.
  scriptedMessages_.reset();
  return handler.call(session_, frame);
}

HRESULT VostelObject::Answer(const ScriptedAnswer& answer, CallFrame& frame) {
  if (frame.op().position != PositionOf(Op::GetErori)) {
    // A scripted answer to any operation except GetErori replaces the pending list. An answer
    // without messages leaves an empty array, not the session's list.
    scriptedMessages_ = answer.messages ? Scenario::ToVariant(*answer.messages) : com::MakeStringArray({});
  }
  Scenario::FillOuts(answer, frame);
  // An answer without an hresult succeeds with S_OK. A failing one with an empty error text
  // reports the operation's name followed by a fixed suffix.
  HRESULT hr = answer.hresult.value_or(S_OK);
  if (FAILED(hr))
    return com::ReportError(hr, answer.error.empty() ? std::string(frame.op().name) + " a esuat" : answer.error,
                            kSource);
  return hr;
}

}  // namespace server
