#include "server/object/vostel_object.h"

#include <tuple>
#include <type_traits>

#include "com/errorinfo.h"
#include "com/textlist.h"
#include "server/object/arguments.h"

namespace server {

namespace {

using vostel::CallFrame;
using vostel::ParamKind;

constexpr std::string_view kSource = "VostelServer";

// A list argument that cannot be read; operations with an outcome refuse
// with it, the others fail with E_INVALIDARG.
struct BadListArgument {
  std::string message;
};

// --- reading in parameters -------------------------------------------------

template <class T>
struct Arg;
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
    TextListArg list = ReadTextListArg(f[i]);
    if (!list.ok) throw BadListArgument{list.error};
    return std::move(list.items);
  }
};

// --- writing out parameters ------------------------------------------------

void SetList(CallFrame& f, int i, const std::vector<std::string>& rows) {
  VARIANT v = com::MakeStringArray(rows).Detach();
  f.SetVariant(i, &v);
}

template <class R>
struct Result;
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
template <class R, class... A>
struct Traits<R (Session::*)(A...)> {
  using Return = R;
  using Args = std::tuple<std::decay_t<A>...>;
};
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
  Args args;
  try {
    args = ReadArgs<Args>(f, std::make_index_sequence<std::tuple_size_v<Args>>());
  } catch (const BadListArgument& bad) {
    if constexpr (std::is_same_v<typename T::Return, int32_t>) {
      // Every list operation with an outcome reads 0 as refused.
      s.Refuse(bad.message);
      f.SetLong(f.OutIndex(0), 0);
      return S_OK;
    } else {
      return com::ReportError(E_INVALIDARG, bad.message, kSource);
    }
  }
  auto call = [&](auto&... a) {
    if constexpr (std::is_member_function_pointer_v<decltype(Fn)>) return (s.*Fn)(a...);
    else return Fn(s, a...);
  };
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
  std::apply([&](auto... a) { (kinds.push_back(Arg<decltype(a)>::kind), ...); }, typename T::Args{});
  for (ParamKind k : Result<typename T::Return>::Kinds()) kinds.push_back(k);
  return kinds;
}

// Operations whose handlers differ only in data.
template <DocKind K>
int32_t Check(Session& s) {
  return s.Verif(K);
}
template <DocKind K>
int32_t ImportKind(Session& s) {
  return s.Import(K);
}

struct Handler {
  int position;
  HRESULT (*call)(Session&, CallFrame&);
  std::vector<ParamKind> (*kinds)();
};

template <auto Fn>
constexpr Handler On(int position) {
  return {position, &Handle<Fn>, &Kinds<Fn>};
}

// The plain list queries take no input and are named like their operation.
HRESULT HandleNamedList(Session& s, CallFrame& f) {
  Result<ListResult>::Write(f, s.List(f.op().name));
  return S_OK;
}
std::vector<ParamKind> NamedListKinds() { return Result<ListResult>::Kinds(); }
constexpr Handler NamedList(int position) { return {position, &HandleNamedList, &NamedListKinds}; }

// GetErori is answered by the object (a scripted message list may stand in
// for the session's); its entry only marks the position as handled.
HRESULT HandleMessages(Session& s, CallFrame& f) {
  Result<std::vector<std::string>>::Write(f, s.GetErori());
  return S_OK;
}
std::vector<ParamKind> MessagesKinds() { return {ParamKind::OutVariant}; }

using S = Session;
constexpr Handler kHandlers[] = {
    On<&S::GetFirme>(1),
    On<&S::GetLuni>(2),
    On<&S::SetNumeFirma>(3),
    On<&S::SetLunaLucru>(4),
    On<&S::SendDocFile>(5),
    On<&Check<DocKind::Facturi>>(6),
    {7, &HandleMessages, &MessagesKinds},
    On<&ImportKind<DocKind::Facturi>>(8),
    NamedList(9),  // GetParteneri
    On<&S::GetSoldPart>(12),
    NamedList(13),  // GetListaPers
    On<&S::GetDetaliisold>(14),
    NamedList(15),  // GetListaGest
    On<&S::GenCodart>(19),
    On<&S::GetPretArt>(20),
    NamedList(21),  // Getclaseart
    NamedList(22),  // getcatpret
    NamedList(23),  // getlistartcatpret
    NamedList(25),  // GetArticole
    NamedList(27),  // getlistacarnete
    On<&S::getlistaincasari>(29),
    On<&S::addpart>(30),
    On<&ImportKind<DocKind::Comenzi>>(31),
    On<&Check<DocKind::Comenzi>>(32),
    On<&S::SetCautareNPART>(36),
    On<&S::SetCautareNART>(37),
    On<&S::GetVersiuni>(38),
    On<&S::GetArticoleVandute>(45),
    On<&S::GetLastArticoleVandute>(46),
    On<&S::GetDocFromFile>(47),
    On<&S::GetNextPartID>(48),
    On<&S::GetIstoricvanzari>(49),
    On<&S::GetNextIstoricvanzari>(50),
    On<&S::GetComenziNefacturate>(51),
    NamedList(52),  // GetInfoComenzi
    On<&S::getsolduri>(53),
    NamedList(55),  // GetVanzari
    NamedList(56),  // getintr
    NamedList(57),  // getlistalocalitati
    On<&S::SETCLASA>(58),
    NamedList(59),  // GETOFERTE
    On<&S::GetInfoBon>(60),
    On<&S::GetInfoBonExt>(61),
    On<&S::GetInfoIesiri>(62),
    On<&S::GetInfoIesiriExt>(63),
    On<&Check<DocKind::BonuriConsum>>(66),
    On<&ImportKind<DocKind::BonuriConsum>>(67),
    NamedList(68),  // GetListadelegati
    On<&S::SETIMPLICITACCEPTAT>(69),
    NamedList(70),  // GetListaOferte
    On<&S::CheckDoc>(77),
    NamedList(78),  // GetListaBanci
    On<&Check<DocKind::Incasari>>(79),
    On<&ImportKind<DocKind::Incasari>>(80),
    On<&S::GetTranzactiiInCurs>(81),
    On<&Check<DocKind::Transferuri>>(82),
    On<&ImportKind<DocKind::Transferuri>>(83),
    On<&Check<DocKind::Intrari>>(84),
    On<&ImportKind<DocKind::Intrari>>(85),
    NamedList(87),  // GETCMDFURN
    On<&S::AddProduct0>(88),
    On<&S::SETRECEIVINGLIST>(89),
    On<&S::GETRECEIVINGSTATUS>(90),
    On<&S::GETINVENTORYORDERS>(91),
    On<&S::SETINVENTORYORDERS>(92),
    On<&S::GetDispozitiiDeLivrare>(93),
    On<&S::setPickedList>(94),
    On<&Check<DocKind::Monetare>>(96),
    On<&ImportKind<DocKind::Monetare>>(97),
    NamedList(98),   // GetStocart
    NamedList(102),  // GetDeliveryOrders
    On<&S::SetDeliveryOrders>(103),
    NamedList(104),  // GetListaCarneteExt
    NamedList(105),  // GetInfoCmdNefacturate
    NamedList(106),  // GetNomLocalitati
    NamedList(107),  // GetMonede
    On<&Check<DocKind::NoteContabile>>(108),
    On<&ImportKind<DocKind::NoteContabile>>(109),
    On<&S::GETPRODUCTS>(110),
    On<&S::ModificaPart>(111),
    NamedList(112),  // GetInfoCmdSub
    On<&S::ActualizAcceptat>(114),
    NamedList(115),  // GetReceptii
    On<&S::GetInfocmdBon>(116),
    On<&S::GetInfoCmdBonuri>(117),
    On<&S::getincasarifactura>(118),
    On<&Check<DocKind::Plati>>(119),
    On<&ImportKind<DocKind::Plati>>(120),
    NamedList(121),  // GetNirAtr
    On<&S::modiproduct>(123),
    On<&S::GetStocInitialAmbalaj>(127),
    On<&S::GetMiscarriAmbalaje>(128),
    On<&S::SetCantReceptii>(148),
    On<&S::SetDataReferinta>(166),
    On<&S::SetParamComenziNefacturate>(168),
    NamedList(169),  // GetUM
};

const Handler* FindHandler(int position) {
  for (const Handler& h : kHandlers)
    if (h.position == position) return &h;
  return nullptr;
}

constexpr int kGetErori = 7;

}  // namespace

std::vector<HandlerInfo> HandledOperations() {
  std::vector<HandlerInfo> out;
  for (const Handler& h : kHandlers) out.push_back({h.position, h.kinds()});
  return out;
}

HRESULT VostelObject::Create(const Settings& settings, ModuleUsage* usage, com::ComPtr<IVostelObject>* out) {
  if (!out) return E_POINTER;
  out->Reset();
  try {
    std::optional<Scenario> scenario;
    if (!settings.scenario_file.empty()) scenario = Scenario::Load(settings.scenario_file);
    *out = com::ComPtr<IVostelObject>::Adopt(new VostelObject(settings, std::move(scenario), usage));
    return S_OK;
  } catch (const ScenarioError& e) {
    return com::ReportError(E_INVALIDARG, e.what(), kSource);
  } catch (const std::bad_alloc&) {
    return com::ReportError(E_OUTOFMEMORY, "Memorie insuficienta", kSource);
  } catch (const std::exception& e) {
    return com::ReportError(E_FAIL, e.what(), kSource);
  }
}

VostelObject::VostelObject(const Settings& settings, std::optional<Scenario> scenario, ModuleUsage* usage)
    : store_(settings.database), session_(store_, settings.folders), scenario_(std::move(scenario)), usage_(usage) {
  if (usage_) usage_->Add();
}

VostelObject::~VostelObject() {
  if (usage_) usage_->Remove();
}

HRESULT VostelObject::HandleCall(CallFrame& frame) {
  std::lock_guard lock(mutex_);
  try {
    return Dispatch(frame);
  } catch (const InvalidArgument& e) {
    return com::ReportError(E_INVALIDARG, e.what(), kSource);
  } catch (const std::bad_alloc&) {
    return com::ReportError(E_OUTOFMEMORY, "Memorie insuficienta", kSource);
  } catch (const std::exception& e) {
    return com::ReportError(E_FAIL, std::string(frame.op().name) + ": " + e.what(), kSource);
  }
}

HRESULT VostelObject::Dispatch(CallFrame& frame) {
  const vostel::OperationInfo& op = frame.op();
  const Handler* handler = FindHandler(op.position);
  if (!handler)
    return com::ReportError(E_NOTIMPL,
                            "Operatia de pe pozitia " + std::to_string(op.position) + " nu este implementata", kSource);
  if (scenario_) {
    if (const ScriptedAnswer* answer = scenario_->Next(op.name)) return Answer(*answer, frame);
  }
  if (op.position == kGetErori) {
    if (scripted_messages_) {
      VARIANT v = scripted_messages_->Copy().Detach();
      frame.SetVariant(frame.OutIndex(0), &v);
      return S_OK;
    }
    return handler->call(session_, frame);
  }
  scripted_messages_.reset();
  return handler->call(session_, frame);
}

HRESULT VostelObject::Answer(const ScriptedAnswer& answer, CallFrame& frame) {
  if (frame.op().position != kGetErori) {
    scripted_messages_ = answer.messages ? Scenario::ToVariant(*answer.messages) : com::MakeStringArray({});
  }
  Scenario::FillOuts(answer, frame);
  HRESULT hr = answer.hresult.value_or(S_OK);
  if (FAILED(hr))
    return com::ReportError(hr, answer.error.empty() ? std::string(frame.op().name) + " a esuat" : answer.error,
                            kSource);
  return hr;
}

}  // namespace server
