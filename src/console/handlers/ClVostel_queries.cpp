// Queries: the server's list and report operations, shown row by row in the
// message panel, and the long-running ones that show the wait cursor while
// the server works and in part collect their rows before showing them.
//
// Every list query has the same shape (inputs, then a 32-bit status where 0
// means success, then the result list), so the buttons that differ only in
// the operation and its inputs are rows of one table, run by one routine.
// The inputs are sample values from the [Queries] settings; the call is made
// through a call frame of the operation, which carries any input list to any
// operation without code of its own.
#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/form/ClVostel.h"
#include "console/handlers/button_row.h"
#include "ui/line_store.h"
#include "vostel/call_frame.h"
#include "vostel/operations.h"

namespace console {

namespace {

constexpr std::string_view kSection = "Queries";

}  // namespace

// The sample inputs of the query buttons, grouped by button in the order of
// the form. The fiscal code is one value for the two partner-balance queries.
std::span<const SettingKey> QuerySettingKeys() {
  static constexpr SettingKey keys[] = {
      {"Queries", "CodFiscal", "RO 1234567",
       "fiscal code of the sample partner sent by GetSoldPart and GetDetaliisold (RO, a blank, seven digits)"},
      {"Queries", "GetPretArt.Articol", "ART1", "article code sent by GetPretArt"},
      {"Queries", "GetPretArt.CatPret", "CLI", "price category sent by GetPretArt"},
      {"Queries", "getlistaincasari.AnStart", "2001", "first year sent by getlistaincasari"},
      {"Queries", "getlistaincasari.LunaStart", "1", "first month sent by getlistaincasari"},
      {"Queries", "getlistaincasari.AnStop", "2004", "last year sent by getlistaincasari"},
      {"Queries", "getlistaincasari.LunaStop", "2", "last month sent by getlistaincasari"},
      {"Queries", "getlistaincasari.Partener", "0", "partner sent by getlistaincasari (0: all)"},
      {"Queries", "SetParamComenziNefacturate.Partener", "165843",
       "partner set by GetComenziNefacturate before it lists the orders"},
      {"Queries", "GetInfoBon.Bon", "10", "voucher sent by GetInfoBon"},
      {"Queries", "GetInfoBonExt.Bon", "17", "voucher sent by GetInfoBonExt"},
      {"Queries", "GetInfoBonExt.Gestiune", "10", "warehouse sent by GetInfoBonExt"},
      {"Queries", "GetInfoIesiri.Document", "23", "document sent by GetInfoIesiri"},
      {"Queries", "GetInfoIesiriExt.Tip", "2", "document kind sent by GetInfoIesiriExt"},
      {"Queries", "GetInfoIesiriExt.Document", "11", "document sent by GetInfoIesiriExt"},
      {"Queries", "GETINVENTORYORDERS.UM", "BUC", "unit of measure sent by GETINVENTORYORDERS"},
      {"Queries", "GETPRODUCTS.DataModificare", "11.07.2010 14:30:36",
       "date and time of day sent by GETPRODUCTS (products changed since)"},
      {"Queries", "GetInfocmdBon.Comanda", "6231", "order sent by GetInfocmdBon"},
      {"Queries", "GetInfoCmdBonuri.Comanda", "16", "order sent by GetInfoCmdBonuri"},
      {"Queries", "getincasarifactura.An", "2011", "year sent by getincasarifactura"},
      {"Queries", "getincasarifactura.Luna", "7", "month sent by getincasarifactura"},
      {"Queries", "getincasarifactura.Zi", "1", "day sent by getincasarifactura"},
      {"Queries", "getincasarifactura.Tip", "0", "kind sent by getincasarifactura"},
      {"Queries", "getincasarifactura.Factura", "111", "invoice sent by getincasarifactura"},
      {"Queries", "GetStocInitialAmbalaj.An", "2013", "year sent by GetStocInitialAmbalaj"},
      {"Queries", "GetStocInitialAmbalaj.Luna", "2", "month sent by GetStocInitialAmbalaj"},
      {"Queries", "GetMiscarriAmbalaje.AnStart", "2013", "first year sent by GetMiscarriAmbalaje"},
      {"Queries", "GetMiscarriAmbalaje.LunaStart", "1", "first month sent by GetMiscarriAmbalaje"},
      {"Queries", "GetMiscarriAmbalaje.AnStop", "2013", "last year sent by GetMiscarriAmbalaje"},
      {"Queries", "GetMiscarriAmbalaje.LunaStop", "1", "last month sent by GetMiscarriAmbalaje"},
      {"Queries", "GetArticoleVandute.Partener", "1529", "partner sent by Get articole vandute"},
      {"Queries", "GetArticoleVandute.Gestiune", "3333", "warehouse sent by Get articole vandute"},
      {"Queries", "GetArticoleVandute.An", "2004", "year sent by Get articole vandute"},
      {"Queries", "GetArticoleVandute.Luna", "2", "month sent by Get articole vandute"},
      {"Queries", "GetLastArticoleVandute.Numar", "3", "number of sales sent by Get last articole vandute"},
      {"Queries", "GetLastArticoleVandute.Partener", "1529", "partner sent by Get last articole vandute"},
      {"Queries", "GetLastArticoleVandute.Gestiune", "3333", "warehouse sent by Get last articole vandute"},
      {"Queries", "GetLastArticoleVandute.Luni", "4", "number of months sent by Get last articole vandute"},
      {"Queries", "GetIstoricvanzari.Partener", "502", "partner sent by GetIstoricvanzari"},
      {"Queries", "GetIstoricvanzari.An", "2004", "year sent by GetIstoricvanzari"},
      {"Queries", "GetIstoricvanzari.Luna", "2", "month sent by GetIstoricvanzari"},
      {"Queries", "GetDispozitiiDeLivrare.Gestiune", "DEP", "warehouse sent by GetDispozitiiDeLivrare"},
  };
  return keys;
}

namespace {

using vostel::Op;

// --- Calling an operation with its sample inputs ----------------------------

enum class InputType : unsigned char { Text, Long };

// One input of a query: its type on the interface and the [Queries] key
// that holds its value.
struct SampleInput {
  InputType type;
  std::string_view key;
};

constexpr int kMaxInputs = 5;

// An operation and its inputs in order; unused input places have an empty key.
struct SampleCall {
  vostel::Op op;
  std::array<SampleInput, kMaxInputs> inputs{};
};

constexpr SampleInput Text(std::string_view key) { return {InputType::Text, key}; }
constexpr SampleInput Long(std::string_view key) { return {InputType::Long, key}; }

bool Matches(InputType type, vostel::ParamKind kind) {
  return type == InputType::Text ? kind == vostel::ParamKind::InBstr : kind == vostel::ParamKind::InLong;
}

// Calls the operation of `call` through F: its in parameters from the
// settings in order (texts as wide strings, numbers as 32-bit integers), its
// outs starting at 0 and empty. The frame returned holds the answers.
// Throws as Call does for a failure HRESULT and an empty F, SettingsError for
// a number setting that is no number, and std::logic_error when the inputs
// do not fit the operation (a fault of the tables below).
vostel::CallFrame CallWithSamples(const TForm1& form, const SampleCall& call) {
  const vostel::OperationInfo* op = &vostel::OperationOf(call.op);
  if (!op->used) throw std::logic_error("query: no operation at position " + std::to_string(op->position));
  vostel::CallFrame frame(*op);
  size_t next = 0;
  for (size_t i = 0; i < frame.size(); ++i) {
    if (vostel::IsOut(frame.kind(i))) continue;
    if (next == kMaxInputs || call.inputs[next].key.empty() || !Matches(call.inputs[next].type, frame.kind(i)))
      throw std::logic_error("query: the inputs do not fit " + std::string(op->name));
    const SampleInput& input = call.inputs[next++];
    if (input.type == InputType::Text)
      frame.SetText(i, form.Config().Get(kSection, input.key));
    else
      frame.SetLong(i, static_cast<LONG>(form.Config().GetInt(kSection, input.key)));
  }
  if (next < kMaxInputs && !call.inputs[next].key.empty())
    throw std::logic_error("query: the inputs do not fit " + std::string(op->name));
  form.Call(frame);
  return frame;
}

// What a list query answered: its status (0 when it reports none) and its
// result list.
struct ListAnswer {
  LONG status = 0;
  com::Variant list;
};

// Calls a list query (inputs, then an out status if it has one, then the out
// result list) and takes its answer out of the frame.
ListAnswer CallListQuery(const TForm1& form, const SampleCall& call) {
  vostel::CallFrame frame = CallWithSamples(form, call);
  ListAnswer answer;
  for (size_t i = 0; i < frame.size(); ++i) {
    if (frame.kind(i) == vostel::ParamKind::OutLong) frame.Store(i, &answer.status);
    if (frame.kind(i) == vostel::ParamKind::OutVariant) frame.Store(i, answer.list.Out());
  }
  return answer;
}

// The server's messages into `target` in place of the rows of a failing
// answer: the rows are dropped (and their memory freed) before GetErori is
// asked.
template <class Target>
void ShowMessagesInstead(const TForm1& form, ListAnswer& answer, Target& target) {
  answer.list.Clear();
  ShowMessageList(form.Server(), target);
}

// Status 0: the rows; any other status: the server's messages in their place.
void ShowAnswer(TForm1& form, ListAnswer& answer) {
  if (answer.status == 0)
    ShowResultList(answer.list.Get(), *form.Erori);
  else
    ShowMessagesInstead(form, answer, *form.Erori);
}

// --- List queries -----------------------------------------------------------

struct ListQueryRow {
  ui::Button* TForm1::*button;
  SampleCall call;
};

// The forty-one buttons that follow the list query routine exactly, in the
// order of the interface; a handler finds its row with RowOf.
// GetComenziNefacturate (Button23), getincasarifactura and getnextnumar
// differ from it and have handlers of their own below.
constexpr ListQueryRow kListQueries[] = {
    {&TForm1::GetParteneri, {Op::GetParteneri}},
    {&TForm1::GetSoldPart, {Op::GetSoldPart, {Text("CodFiscal")}}},
    {&TForm1::GetListaPers, {Op::GetListaPers}},
    {&TForm1::GetDetaliisold, {Op::GetDetaliisold, {Text("CodFiscal")}}},
    {&TForm1::GetListaGest, {Op::GetListaGest}},
    {&TForm1::Button2, {Op::GetPretArt, {Text("GetPretArt.Articol"), Text("GetPretArt.CatPret")}}},
    {&TForm1::Button4, {Op::Getclaseart}},
    {&TForm1::Button5, {Op::getcatpret}},
    {&TForm1::Button6, {Op::getlistartcatpret}},
    {&TForm1::GetArticole, {Op::GetArticole}},
    {&TForm1::getlistacarnete, {Op::getlistacarnete}},
    {&TForm1::Button7,
     {Op::getlistaincasari,
      {Long("getlistaincasari.AnStart"), Long("getlistaincasari.LunaStart"), Long("getlistaincasari.AnStop"),
       Long("getlistaincasari.LunaStop"), Long("getlistaincasari.Partener")}}},
    {&TForm1::Button24, {Op::GetInfoComenzi}},
    {&TForm1::getsolduri, {Op::getsolduri}},
    {&TForm1::Button25, {Op::GetVanzari}},
    {&TForm1::Button26, {Op::getintr}},
    {&TForm1::getlistalocalitati, {Op::getlistalocalitati}},
    {&TForm1::Button28, {Op::GETOFERTE}},
    {&TForm1::Button29, {Op::GetInfoBon, {Long("GetInfoBon.Bon")}}},
    {&TForm1::Button30, {Op::GetInfoBonExt, {Long("GetInfoBonExt.Bon"), Long("GetInfoBonExt.Gestiune")}}},
    {&TForm1::Button31, {Op::GetInfoIesiri, {Long("GetInfoIesiri.Document")}}},
    {&TForm1::GetInfoIesiriExt, {Op::GetInfoIesiriExt, {Long("GetInfoIesiriExt.Tip"), Long("GetInfoIesiriExt.Document")}}},
    {&TForm1::Button34, {Op::GetListadelegati}},
    {&TForm1::Button37, {Op::GetListaOferte}},
    {&TForm1::Button40, {Op::GetListaBanci}},
    {&TForm1::Button41, {Op::GetTranzactiiInCurs}},
    {&TForm1::GETCMDFURN, {Op::GETCMDFURN}},
    {&TForm1::GETINVENTORYORDERS, {Op::GETINVENTORYORDERS, {Text("GETINVENTORYORDERS.UM")}}},
    {&TForm1::bgetdeliveryorders, {Op::GetDeliveryOrders}},
    {&TForm1::GetListaCarneteExt, {Op::GetListaCarneteExt}},
    {&TForm1::GetInfoCmdNefacturate, {Op::GetInfoCmdNefacturate}},
    {&TForm1::GetNomLocalitati, {Op::GetNomLocalitati}},
    {&TForm1::GetMonede, {Op::GetMonede}},
    {&TForm1::GETPRODUCTS, {Op::GETPRODUCTS, {Text("GETPRODUCTS.DataModificare")}}},
    {&TForm1::Button10, {Op::GetInfoCmdSub}},
    {&TForm1::getInfoCmdBon, {Op::GetInfocmdBon, {Long("GetInfocmdBon.Comanda")}}},
    {&TForm1::GetInfoCmdBonuri, {Op::GetInfoCmdBonuri, {Long("GetInfoCmdBonuri.Comanda")}}},
    {&TForm1::getniratr, {Op::GetNirAtr}},
    {&TForm1::getstociniamb, {Op::GetStocInitialAmbalaj, {Long("GetStocInitialAmbalaj.An"), Long("GetStocInitialAmbalaj.Luna")}}},
    {&TForm1::GetMisdacriAmbalaje,
     {Op::GetMiscarriAmbalaje,
      {Long("GetMiscarriAmbalaje.AnStart"), Long("GetMiscarriAmbalaje.LunaStart"),
       Long("GetMiscarriAmbalaje.AnStop"), Long("GetMiscarriAmbalaje.LunaStop")}}},
    {&TForm1::Button18, {Op::GetUM}},
};
static_assert(std::size(kListQueries) == 41);

constexpr SampleCall kSetParamComenziNefacturate{Op::SetParamComenziNefacturate, {Long("SetParamComenziNefacturate.Partener")}};
constexpr SampleCall kGetComenziNefacturate{Op::GetComenziNefacturate};
constexpr SampleCall kGetincasarifactura{
    Op::getincasarifactura,
    {Long("getincasarifactura.An"), Long("getincasarifactura.Luna"), Long("getincasarifactura.Zi"),
     Long("getincasarifactura.Tip"), Text("getincasarifactura.Factura")}};

// Everything of a list query after the panel is cleared: the call with the
// status at 0 and the list empty, then exactly one of the two lists. A failure
// HRESULT ends it before anything is shown.
void ListQuery(TForm1& form, const SampleCall& call) {
  ListAnswer answer = CallListQuery(form, call);
  ShowAnswer(form, answer);
}

void RunListQuery(TForm1& form, const ListQueryRow& row) {
  form.Erori->Clear();
  ListQuery(form, row.call);
}

// --- Long-running list queries ----------------------------------------------

// The hourglass while the server works on a long call: set when the guard is
// made (the backend shows it at once, without processing events), back to
// crDefault when it goes, also when an exception passes. `finalSteps` run
// just before the cursor returns (the buffered queries drop their row buffer
// there). The cursor shown before is not remembered.
class WaitCursor {
 public:
  explicit WaitCursor(ui::Backend& app, std::function<void()> finalSteps = {})
      : app_(app), finalSteps_(std::move(finalSteps)) {
    app_.SetCursor(ui::crHourGlass);
  }
  ~WaitCursor() {
    if (finalSteps_) finalSteps_();
    app_.SetCursor(ui::crDefault);
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  ui::Backend& app_;
  std::function<void()> finalSteps_;
};

enum class Waiting : unsigned char {
  DuringTheCall,  // rows appended to the panel after the cursor is back
  Buffered,       // rows or messages collected, then put into the panel at once
  RowsBuffered,   // rows collected and put in at once; messages straight to the panel
};

struct LongQueryRow {
  ui::Button* TForm1::*button;
  SampleCall call;
  Waiting waiting;
};

constexpr LongQueryRow kLongQueries[] = {
    {&TForm1::getstocart, {Op::GetStocart}, Waiting::Buffered},
    {&TForm1::getnomarticole, {Op::GetArticole}, Waiting::RowsBuffered},
    {&TForm1::JAQ,
     {Op::GetArticoleVandute,
      {Text("GetArticoleVandute.Partener"), Long("GetArticoleVandute.Gestiune"), Long("GetArticoleVandute.An"),
       Long("GetArticoleVandute.Luna")}},
     Waiting::DuringTheCall},
    {&TForm1::Button19,
     {Op::GetLastArticoleVandute,
      {Text("GetLastArticoleVandute.Numar"), Text("GetLastArticoleVandute.Partener"),
       Long("GetLastArticoleVandute.Gestiune"), Long("GetLastArticoleVandute.Luni")}},
     Waiting::DuringTheCall},
    {&TForm1::GetDispozitiiDeLivrare, {Op::GetDispozitiiDeLivrare, {Text("GetDispozitiiDeLivrare.Gestiune")}}, Waiting::DuringTheCall},
    {&TForm1::GetReceptii, {Op::GetReceptii}, Waiting::Buffered},
};

// Sales history lines handed to the panel per update.
constexpr size_t kHistoryBatch = 1 << 16;

constexpr SampleCall kGetIstoricvanzari{
    Op::GetIstoricvanzari, {Long("GetIstoricvanzari.Partener"), Long("GetIstoricvanzari.An"), Long("GetIstoricvanzari.Luna")}};

void WaitDuringTheCall(TForm1& form, const SampleCall& call) {
  form.Erori->Clear();
  ListAnswer answer;
  {
    WaitCursor wait(form.App());
    answer = CallListQuery(form, call);
  }
  ShowAnswer(form, answer);
}

void Buffered(TForm1& form, const SampleCall& call) {
  std::optional<ui::LineStore> buffer(std::in_place);
  WaitCursor wait(form.App(), [&buffer] { buffer.reset(); });
  form.Erori->Clear();
  ListAnswer answer = CallListQuery(form, call);
  if (answer.status == 0)
    ShowResultList(answer.list.Get(), *buffer);
  else
    ShowMessagesInstead(form, answer, *buffer);
  answer.list.Clear();  // the buffer holds its texts now; a large list need not live on beside the panel's copy
  form.Erori->Assign(std::move(*buffer));
}

void RowsBuffered(TForm1& form, const SampleCall& call) {
  std::optional<ui::LineStore> buffer(std::in_place);
  WaitCursor wait(form.App(), [&buffer] { buffer.reset(); });
  form.Erori->Clear();
  ListAnswer answer = CallListQuery(form, call);
  if (answer.status == 0) {
    ShowResultList(answer.list.Get(), *buffer);
    answer.list.Clear();
    form.Erori->Assign(std::move(*buffer));
  } else {
    ShowMessagesInstead(form, answer, *form.Erori);
  }
}

void RunLongQuery(TForm1& form, const LongQueryRow& row) {
  switch (row.waiting) {
    case Waiting::DuringTheCall:
      return WaitDuringTheCall(form, row.call);
    case Waiting::Buffered:
      return Buffered(form, row.call);
    case Waiting::RowsBuffered:
      return RowsBuffered(form, row.call);
  }
}

}  // namespace

// --- The list query buttons -----------------------------------------------------

void TForm1::GetParteneriClick() { RunListQuery(*this, RowOf<&TForm1::GetParteneri>(kListQueries)); }  // "GetParteneri"
void TForm1::GetArticoleClick() { RunListQuery(*this, RowOf<&TForm1::GetArticole>(kListQueries)); }  // "GetArticole"
void TForm1::GetSoldPartClick() { RunListQuery(*this, RowOf<&TForm1::GetSoldPart>(kListQueries)); }  // "GetSoldPart"
void TForm1::GetListaPersClick() { RunListQuery(*this, RowOf<&TForm1::GetListaPers>(kListQueries)); }  // "GetListaPers"
void TForm1::GetDetaliisoldClick() { RunListQuery(*this, RowOf<&TForm1::GetDetaliisold>(kListQueries)); }  // "GetDetaliisold"
void TForm1::GetListaGestClick() { RunListQuery(*this, RowOf<&TForm1::GetListaGest>(kListQueries)); }  // "GetListaGest"
void TForm1::Button2Click() { RunListQuery(*this, RowOf<&TForm1::Button2>(kListQueries)); }  // "GetPretArt"
void TForm1::Button4Click() { RunListQuery(*this, RowOf<&TForm1::Button4>(kListQueries)); }  // "Getclaseart"
void TForm1::Button5Click() { RunListQuery(*this, RowOf<&TForm1::Button5>(kListQueries)); }  // "getcatpret"
void TForm1::Button6Click() { RunListQuery(*this, RowOf<&TForm1::Button6>(kListQueries)); }  // "getlistartcatpret"
void TForm1::getlistalocalitatiClick() { RunListQuery(*this, RowOf<&TForm1::getlistalocalitati>(kListQueries)); }  // "getlistalocalitati"
void TForm1::getsolduriClick() { RunListQuery(*this, RowOf<&TForm1::getsolduri>(kListQueries)); }  // "getsolduri"
void TForm1::getlistacarneteClick() { RunListQuery(*this, RowOf<&TForm1::getlistacarnete>(kListQueries)); }  // "getlistacarnete"
void TForm1::Button7Click() { RunListQuery(*this, RowOf<&TForm1::Button7>(kListQueries)); }  // "getlistaincasari"
void TForm1::Button24Click() { RunListQuery(*this, RowOf<&TForm1::Button24>(kListQueries)); }  // "GetInfoComenzi"
void TForm1::Button25Click() { RunListQuery(*this, RowOf<&TForm1::Button25>(kListQueries)); }  // "GetVanzari"
void TForm1::Button26Click() { RunListQuery(*this, RowOf<&TForm1::Button26>(kListQueries)); }  // "getintr"
void TForm1::Button28Click() { RunListQuery(*this, RowOf<&TForm1::Button28>(kListQueries)); }  // "GETOFERTE"
void TForm1::Button29Click() { RunListQuery(*this, RowOf<&TForm1::Button29>(kListQueries)); }  // "GetInfoBon"
void TForm1::Button30Click() { RunListQuery(*this, RowOf<&TForm1::Button30>(kListQueries)); }  // "GetInfoBonExt"
void TForm1::Button31Click() { RunListQuery(*this, RowOf<&TForm1::Button31>(kListQueries)); }  // "GetInfoIesiri"
void TForm1::GetInfoIesiriExtClick() { RunListQuery(*this, RowOf<&TForm1::GetInfoIesiriExt>(kListQueries)); }  // "GetInfoIesiriExt"
void TForm1::Button34Click() { RunListQuery(*this, RowOf<&TForm1::Button34>(kListQueries)); }  // "GetListadelegati"
void TForm1::Button37Click() { RunListQuery(*this, RowOf<&TForm1::Button37>(kListQueries)); }  // "GetListaOferte"
void TForm1::Button40Click() { RunListQuery(*this, RowOf<&TForm1::Button40>(kListQueries)); }  // "GetListaBanci"
void TForm1::Button41Click() { RunListQuery(*this, RowOf<&TForm1::Button41>(kListQueries)); }  // "GetTranzactiiInCurs"
void TForm1::GETPRODUCTSClick() { RunListQuery(*this, RowOf<&TForm1::GETPRODUCTS>(kListQueries)); }  // "GETPRODUCTS"
void TForm1::GETCMDFURNClick() { RunListQuery(*this, RowOf<&TForm1::GETCMDFURN>(kListQueries)); }  // "GETCMDFURN"
void TForm1::GETINVENTORYORDERSClick() { RunListQuery(*this, RowOf<&TForm1::GETINVENTORYORDERS>(kListQueries)); }  // "GETINVENTORYORDERS"
void TForm1::bgetdeliveryordersClick() { RunListQuery(*this, RowOf<&TForm1::bgetdeliveryorders>(kListQueries)); }  // "GetDeliveryOrders"
void TForm1::GetListaCarneteExtClick() { RunListQuery(*this, RowOf<&TForm1::GetListaCarneteExt>(kListQueries)); }  // "GetListaCarneteExt"
void TForm1::GetInfoCmdNefacturateClick() { RunListQuery(*this, RowOf<&TForm1::GetInfoCmdNefacturate>(kListQueries)); }  // "GetInfoCmdNefacturate"
void TForm1::GetNomLocalitatiClick() { RunListQuery(*this, RowOf<&TForm1::GetNomLocalitati>(kListQueries)); }  // "GetNomLocalitati"
void TForm1::GetMonedeClick() { RunListQuery(*this, RowOf<&TForm1::GetMonede>(kListQueries)); }  // "GetMonede"
void TForm1::Button10Click() { RunListQuery(*this, RowOf<&TForm1::Button10>(kListQueries)); }  // "GetInfoCmdSub"
void TForm1::getInfoCmdBonClick() { RunListQuery(*this, RowOf<&TForm1::getInfoCmdBon>(kListQueries)); }  // "GetInfocmdBon"
void TForm1::GetInfoCmdBonuriClick() { RunListQuery(*this, RowOf<&TForm1::GetInfoCmdBonuri>(kListQueries)); }  // "GetInfoCmdBonuri"
void TForm1::getniratrClick() { RunListQuery(*this, RowOf<&TForm1::getniratr>(kListQueries)); }  // "GetNirAtr"
void TForm1::getstociniambClick() { RunListQuery(*this, RowOf<&TForm1::getstociniamb>(kListQueries)); }  // "GetStocInitialAmbalaj"
void TForm1::GetMisdacriAmbalajeClick() { RunListQuery(*this, RowOf<&TForm1::GetMisdacriAmbalaje>(kListQueries)); }  // "GetMiscarriAmbalaje"
void TForm1::Button18Click() { RunListQuery(*this, RowOf<&TForm1::Button18>(kListQueries)); }  // "GetUM"

// "GetComenziNefacturate": sets the partner whose orders are listed, then
// lists them. When setting the partner fails, the list is not asked for.
void TForm1::Button23Click() {
  Erori->Clear();
  CallWithSamples(*this, kSetParamComenziNefacturate);
  ListQuery(*this, kGetComenziNefacturate);
}

// "getincasarifactura": the operation answers no status, so its rows are
// always shown and the server's messages never asked for.
void TForm1::getincasarifacturaClick() {
  Erori->Clear();
  ListAnswer answer = CallListQuery(*this, kGetincasarifactura);
  ShowResultList(answer.list.Get(), *Erori);
}

// "getnextnumar": only clears the panel; it asks the server nothing.
void TForm1::getnextnumarClick() { Erori->Clear(); }

// --- The long-running list query buttons -----------------------------------

void TForm1::getstocartClick() { RunLongQuery(*this, RowOf<&TForm1::getstocart>(kLongQueries)); }  // "GetStocart"
void TForm1::getnomarticoleClick() { RunLongQuery(*this, RowOf<&TForm1::getnomarticole>(kLongQueries)); }  // "getnomarticole"
void TForm1::JAQClick() { RunLongQuery(*this, RowOf<&TForm1::JAQ>(kLongQueries)); }  // "Get articole vandute"
void TForm1::Button19Click() { RunLongQuery(*this, RowOf<&TForm1::Button19>(kLongQueries)); }  // "Get last articole vandute"
void TForm1::GetDispozitiiDeLivrareClick() { RunLongQuery(*this, RowOf<&TForm1::GetDispozitiiDeLivrare>(kLongQueries)); }  // "GetDispozitiiDeLivrare"
void TForm1::GetReceptiiClick() { RunLongQuery(*this, RowOf<&TForm1::GetReceptii>(kLongQueries)); }  // "GetReceptii"

// "GetIstoricvanzari": asks for the sales history under the wait cursor, then
// reads it one line per call until the server says the last line has come.
// The line count only tells whether there is anything to read; the loop is
// bounded by the end flag alone, and the line that comes with the end flag
// still counts. Empty lines are skipped.
void TForm1::Button22Click() {
  Erori->Clear();
  LONG status = 0;
  LONG count = 0;
  {
    WaitCursor wait(App());
    vostel::CallFrame frame = CallWithSamples(*this, kGetIstoricvanzari);
    frame.Store(static_cast<size_t>(frame.OutIndex(0)), &status);
    frame.Store(static_cast<size_t>(frame.OutIndex(1)), &count);
  }
  if (status != 0) {
    ShowMessageList(Server(), *Erori);
    return;
  }
  if (count <= 0) return;
  // The lines go to the panel in batches: the window is not repainted while
  // the handler runs, so this shows the same as one append per line, at a
  // fraction of the panel's cost. Whatever ends the loop, the lines read so
  // far are in the panel.
  ui::LineStore pending;
  auto flush = [&] { Erori->Append(std::move(pending)); };
  LONG last = 0;
  com::Bstr line;
  try {
    do {
      Call(&IVostelObject::GetNextIstoricvanzari, &last, line.Out());
      std::string text = line.ToUtf8();
      if (!text.empty()) {
        pending.Add(text);
        if (pending.Count() >= kHistoryBatch) flush();
      }
    } while (last == 0);
  } catch (...) {
    flush();
    throw;
  }
  flush();
}

}  // namespace console
