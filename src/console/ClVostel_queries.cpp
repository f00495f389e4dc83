// Queries: list queries and long-running list queries.
#include "console/ClVostel.h"

namespace console {

// Returns an empty span, so the query group contributes no setting keys.
std::span<const SettingKey> QuerySettingKeys() { return {}; }

// Every handler in this file throws com::Error as its first and only step. The message is the
// operation label followed by ": not available yet". No query is issued and no form state is
// touched, so a call has no effect other than the exception.
void TForm1::GetParteneriClick() { throw com::Error("GetParteneri: not available yet"); }
void TForm1::GetArticoleClick() { throw com::Error("GetArticole: not available yet"); }
void TForm1::GetSoldPartClick() { throw com::Error("GetSoldPart: not available yet"); }
void TForm1::GetListaPersClick() { throw com::Error("GetListaPers: not available yet"); }
void TForm1::GetDetaliisoldClick() { throw com::Error("GetDetaliisold: not available yet"); }
void TForm1::GetListaGestClick() { throw com::Error("GetListaGest: not available yet"); }
// The numbered buttons throw in the same way. Their message label is the only place that names the
// operation; for example, Button2Click's message starts with GetPretArt.
void TForm1::Button2Click() { throw com::Error("GetPretArt: not available yet"); }
void TForm1::Button4Click() { throw com::Error("Getclaseart: not available yet"); }
void TForm1::Button5Click() { throw com::Error("getcatpret: not available yet"); }
void TForm1::Button6Click() { throw com::Error("getlistartcatpret: not available yet"); }
void TForm1::getlistalocalitatiClick() { throw com::Error("getlistalocalitati: not available yet"); }
void TForm1::getsolduriClick() { throw com::Error("getsolduri: not available yet"); }
void TForm1::getlistacarneteClick() { throw com::Error("getlistacarnete: not available yet"); }
void TForm1::getnextnumarClick() { throw com::Error("getnextnumar: not available yet"); }
void TForm1::Button7Click() { throw com::Error("getlistaincasari: not available yet"); }
void TForm1::Button23Click() { throw com::Error("GetComenziNefacturate: not available yet"); }
void TForm1::Button24Click() { throw com::Error("GetInfoComenzi: not available yet"); }
void TForm1::Button25Click() { throw com::Error("GetVanzari: not available yet"); }
void TForm1::Button26Click() { throw com::Error("getintr: not available yet"); }
void TForm1::Button28Click() { throw com::Error("GETOFERTE: not available yet"); }
void TForm1::Button29Click() { throw com::Error("GetInfoBon: not available yet"); }
void TForm1::Button30Click() { throw com::Error("GetInfoBonExt: not available yet"); }
void TForm1::Button31Click() { throw com::Error("GetInfoIesiri: not available yet"); }
void TForm1::GetInfoIesiriExtClick() { throw com::Error("GetInfoIesiriExt: not available yet"); }
void TForm1::Button34Click() { throw com::Error("GetListadelegati: not available yet"); }
void TForm1::Button37Click() { throw com::Error("GetListaOferte: not available yet"); }
void TForm1::Button40Click() { throw com::Error("GetListaBanci: not available yet"); }
void TForm1::Button41Click() { throw com::Error("GetTranzactiiInCurs: not available yet"); }
// The handlers with upper-case names below follow the same rule: they throw and have no side
// effects.
void TForm1::GETPRODUCTSClick() { throw com::Error("GETPRODUCTS: not available yet"); }
void TForm1::GETCMDFURNClick() { throw com::Error("GETCMDFURN: not available yet"); }
void TForm1::GETINVENTORYORDERSClick() { throw com::Error("GETINVENTORYORDERS: not available yet"); }
void TForm1::bgetdeliveryordersClick() { throw com::Error("GetDeliveryOrders: not available yet"); }
void TForm1::GetListaCarneteExtClick() { throw com::Error("GetListaCarneteExt: not available yet"); }
void TForm1::GetInfoCmdNefacturateClick() { throw com::Error("GetInfoCmdNefacturate: not available yet"); }
void TForm1::GetNomLocalitatiClick() { throw com::Error("GetNomLocalitati: not available yet"); }
void TForm1::GetMonedeClick() { throw com::Error("GetMonede: not available yet"); }
void TForm1::Button10Click() { throw com::Error("GetInfoCmdSub: not available yet"); }
// getInfoCmdBonClick and GetInfoCmdBonuriClick are separate members whose names differ in case and
// suffix. Because C++ names are case-sensitive, renaming either one must keep them distinct.
void TForm1::getInfoCmdBonClick() { throw com::Error("GetInfocmdBon: not available yet"); }
void TForm1::GetInfoCmdBonuriClick() { throw com::Error("GetInfoCmdBonuri: not available yet"); }
void TForm1::getincasarifacturaClick() { throw com::Error("getincasarifactura: not available yet"); }
void TForm1::getniratrClick() { throw com::Error("GetNirAtr: not available yet"); }
void TForm1::getstociniambClick() { throw com::Error("GetStocInitialAmbalaj: not available yet"); }
void TForm1::GetMisdacriAmbalajeClick() { throw com::Error("GetMiscarriAmbalaje: not available yet"); }
void TForm1::Button18Click() { throw com::Error("GetUM: not available yet"); }
void TForm1::getstocartClick() { throw com::Error("GetStocart: not available yet"); }
void TForm1::getnomarticoleClick() { throw com::Error("getnomarticole: not available yet"); }
// JAQClick and Button19Click throw different labels, "Get articole vandute" and "Get last articole
// vandute". That text is the only way to tell the two apart in a caught error.
void TForm1::JAQClick() { throw com::Error("Get articole vandute: not available yet"); }
void TForm1::Button19Click() { throw com::Error("Get last articole vandute: not available yet"); }
void TForm1::Button22Click() { throw com::Error("GetIstoricvanzari: not available yet"); }
void TForm1::GetDispozitiiDeLivrareClick() { throw com::Error("GetDispozitiiDeLivrare: not available yet"); }
// This is the last handler of the group. Like the others it exits only by throwing, so any code
// after a call to it in the same try block never runs.
void TForm1::GetReceptiiClick() { throw com::Error("GetReceptii: not available yet"); }

}  // namespace console
