// Document exchange: handing document files to the server, running its
// check-and-import per document kind, and submitting the warehouse record
// lists. Buttons that differ only in data share one routine and one table.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/files/document_array.h"
#include "console/files/documents_file.h"
#include "console/form/ClVostel.h"
#include "console/handlers/button_row.h"

namespace console {

namespace {

constexpr std::string_view kPaths = "Paths";
constexpr std::string_view kDocuments = "Documents";

// The receiving-list record; SETRECEIVINGLIST and SetDeliveryOrders send it alike.
constexpr std::string_view kReceivingRecord = "1;RO123456;36925845;0908190349;2.0000;Buc;1;1;1;;";

}  // namespace

// The sample arguments of the warehouse buttons. A value of several records
// joins them with '|' (records use ';' between fields and never '|').
std::span<const SettingKey> DocumentSettingKeys() {
  static constexpr SettingKey keys[] = {
      {"Documents", "SETRECEIVINGLIST.Records", kReceivingRecord,
       "receiving-list records sent by SETRECEIVINGLIST, separated by |"},
      {"Documents", "GETRECEIVINGSTATUS.Receptie", "R717359", "reception sent by GETRECEIVINGSTATUS"},
      {"Documents", "GETRECEIVINGSTATUS.Gestiune", "XL5", "warehouse sent by GETRECEIVINGSTATUS"},
      {"Documents", "GETRECEIVINGSTATUS.Operator", "a1589", "operator sent by GETRECEIVINGSTATUS"},
      {"Documents", "SETINVENTORYORDERS.Records", ";1;2009-08-19 04:06:35.06;1;36925845;0908190349;2.0000;",
       "inventory-order records sent by SETINVENTORYORDERS, separated by |"},
      {"Documents", "setPickedList.Records",
       "XL5-2;222;SSS1;1;Buc;DEP;1|XL5-2;222;SSS2;1;Buc;DEP;1|XL5-2;222;SSS4;1;Buc;DEP;1",
       "picked-list records sent by setPickedList, separated by |"},
      {"Documents", "SetDeliveryOrders.Records", kReceivingRecord,
       "receiving-list records sent by SetDeliveryOrders, separated by |"},
      {"Documents", "ActualizAcceptat.Records", "23;06.04.2011;11111;10|24;06.04.2011;22222;11",
       "acceptance records sent by ActualizAcceptat, separated by |"},
      {"Documents", "SetCantReceptii.Document", "798", "document number sent by SetCantReceptii"},
      {"Documents", "SetCantReceptii.Tip", "NIR", "document type sent by SetCantReceptii"},
      {"Documents", "SetCantReceptii.Gestiune", "305", "warehouse number sent by SetCantReceptii"},
      {"Documents", "SetCantReceptii.Records", "1;1;23",
       "reception-quantity records sent by SetCantReceptii, separated by |"},
      {"Documents", "GetDocFromFile.Cale", "c:\\comanda.ini",
       "path sent by GetDocFromFile (the server opens the file, the console never does)"},
  };
  return keys;
}

namespace {

// ---------------------------------------------------------------------------
// Document file upload

// Sends `lines` with SendDocFile as one string array, element k holding line
// k + 1 (bounds 0 and -1 when there are none). Reads no answer, shows nothing.
void SendLines(const TForm1& form, std::vector<std::string> lines) {
  // Each line is freed as its element is made, and the call passes the array
  // on without copying it: the document is held at most twice, here and in
  // the server.
  const com::Variant argument = com::MakeStringArray(std::move(lines));
  form.Call(&IVostelObject::SendDocFile, argument.Get());
}

// The eight uploads of a file at a built-in path: the [Paths] key naming it.
struct UploadRow {
  ui::Button* TForm1::*button;
  std::string_view pathKey;
};

constexpr UploadRow kUploads[] = {
    {&TForm1::SendDocComanda, "Comenzi"},   {&TForm1::Button16, "Incasari"},
    {&TForm1::Button32, "BonuriConsum"},    {&TForm1::SENDTRANSF, "Transferuri"},
    {&TForm1::sasasas, "Intrari"},          {&TForm1::SendMonetar, "Monetare"},
    {&TForm1::snc, "NoteContabile"},        {&TForm1::sendplati, "Plati"},
};

// Reads the file that `platformPath` names (drive letters mapped to their
// folders) and sends its lines; a file that cannot be read sends nothing.
// The file is decoded piece by piece straight into the array's strings, so
// a large document is held once, as the lines the call passes on.
void UploadFile(const TForm1& form, const std::string& platformPath) {
  const Settings& config = form.Config();
  const com::Variant argument = ReadDocumentFileAsArray(config.MapPath(platformPath), config.AnsiCodePage());
  form.Call(&IVostelObject::SendDocFile, argument.Get());
}

void UploadBuiltIn(const TForm1& form, const UploadRow& row) {
  UploadFile(form, form.Config().Get(kPaths, row.pathKey));
}

// ---------------------------------------------------------------------------
// Import runs

using StatusOperation = HRESULT (STDMETHODCALLTYPE IVostelObject::*)(LONG*);

struct ImportRun {
  ui::Button* TForm1::*button;
  StatusOperation check;   // 0: the data are not valid
  StatusOperation import;  // the number of documents imported
  std::string_view countPrefix;
};

constexpr ImportRun kImportRuns[] = {
    {&TForm1::Button3, &IVostelObject::VerifFacturi, &IVostelObject::ImportFacturi, "Facturi importate : "},
    {&TForm1::Button8, &IVostelObject::VerifComenzi, &IVostelObject::ImportComenzi, "Comenzi importate : "},
    {&TForm1::Button17, &IVostelObject::VerifIncasari, &IVostelObject::ImportIncasari, "documente importate : "},
    // The consumption vouchers report under the invoices' text.
    {&TForm1::Button33, &IVostelObject::VerifBonuriConsum, &IVostelObject::ImportBonuriConsum,
     "Facturi importate : "},
    {&TForm1::IMPTRANSF, &IVostelObject::VerifTransferuri, &IVostelObject::ImportTransferuri,
     "Transferuri importate : "},
    {&TForm1::sdgsgsd, &IVostelObject::VerifIntrari, &IVostelObject::ImportIntrari, "Facturi intrare importate : "},
    {&TForm1::BStartImpMonetar, &IVostelObject::VerifMonetare, &IVostelObject::ImportMonetare,
     "Monetare importate : "},
    {&TForm1::bnc, &IVostelObject::VerifNoteContabile, &IVostelObject::ImportNoteContabile,
     "Note contebile importate : "},
    {&TForm1::ImportPlati, &IVostelObject::VerifPlati, &IVostelObject::ImportPlati, "documente importate : "},
};

// Creates the server when none is held, clears the panel, and checks; only
// a check result other than 0 leads to "Date valide", the import and its
// count line. The server's messages close the panel either way.
void RunImport(TForm1& form, const ImportRun& row) {
  form.CreateLocalIfEmpty();
  form.Erori->Clear();
  LONG valid = 0;
  form.Call(row.check, &valid);
  if (valid == 0) {
    ShowMessageList(form.Server(), *form.Erori);
    return;
  }
  form.Erori->Append("Date valide");
  LONG count = 0;
  form.Call(row.import, &count);
  form.Erori->Append(std::string(row.countPrefix) + std::to_string(count));
  ShowMessageList(form.Server(), *form.Erori);
}

// ---------------------------------------------------------------------------
// Warehouse record submissions

// The records of a [Documents] value, in order: split at '|'; an empty value
// holds none.
std::vector<std::string> Records(const Settings& config, std::string_view key) {
  const std::string value = config.Get(kDocuments, key);
  std::vector<std::string> records;
  if (value.empty()) return records;
  size_t start = 0;
  for (size_t bar = value.find('|'); bar != std::string::npos; bar = value.find('|', start)) {
    records.push_back(value.substr(start, bar - start));
    start = bar + 1;
  }
  records.push_back(value.substr(start));
  return records;
}

using ListOperation = HRESULT (STDMETHODCALLTYPE IVostelObject::*)(VARIANT, LONG*);

struct ListSubmission {
  ui::Button* TForm1::*button;
  ListOperation operation;  // result 0: refused
  std::string_view recordsKey;
};

constexpr ListSubmission kListSubmissions[] = {
    {&TForm1::SETRECEIVINGLIST, &IVostelObject::SETRECEIVINGLIST, "SETRECEIVINGLIST.Records"},
    {&TForm1::SetInvetoryORDERS, &IVostelObject::SETINVENTORYORDERS, "SETINVENTORYORDERS.Records"},
    {&TForm1::setPickedList, &IVostelObject::setPickedList, "setPickedList.Records"},
    {&TForm1::SetDeliveryOrders, &IVostelObject::SetDeliveryOrders, "SetDeliveryOrders.Records"},
    {&TForm1::ActualizAcceptat, &IVostelObject::ActualizAcceptat, "ActualizAcceptat.Records"},
};

// Sends the row's records as one string array; a refusal appends the server's
// messages below the panel's content, an acceptance shows "Import OK".
void SubmitList(const TForm1& form, const ListSubmission& row) {
  const com::Variant records = com::MakeStringArray(Records(form.Config(), row.recordsKey));
  LONG result = 0;
  form.Call(row.operation, records.Get(), &result);
  if (result == 0)
    ShowMessageList(form.Server(), *form.Erori);
  else
    form.ShowMessage("Import OK");
}

}  // namespace

// --- Document file upload ----------------------------------------------------

// "SendDocFile": the file picked in the dialog; a cancelled dialog still
// sends, with no lines.
void TForm1::SenDocFileClick() {
  if (OpenDialog1->Execute()) {
    UploadFile(*this, OpenDialog1->FileName());
    return;
  }
  SendLines(*this, {});
}

void TForm1::SendDocComandaClick() { UploadBuiltIn(*this, RowOf<&TForm1::SendDocComanda>(kUploads)); }  // "SendDocComanda"
void TForm1::Button16Click() { UploadBuiltIn(*this, RowOf<&TForm1::Button16>(kUploads)); }  // "senddocincasari"
void TForm1::Button32Click() { UploadBuiltIn(*this, RowOf<&TForm1::Button32>(kUploads)); }  // "SendBonConsum"
void TForm1::SENDTRANSFClick() { UploadBuiltIn(*this, RowOf<&TForm1::SENDTRANSF>(kUploads)); }  // "SendTransferuri"
void TForm1::sasasasClick() { UploadBuiltIn(*this, RowOf<&TForm1::sasasas>(kUploads)); }  // "Send intrari"
void TForm1::SendMonetarClick() { UploadBuiltIn(*this, RowOf<&TForm1::SendMonetar>(kUploads)); }  // "SendMonetar"
void TForm1::sncClick() { UploadBuiltIn(*this, RowOf<&TForm1::snc>(kUploads)); }  // "snc"
void TForm1::sendplatiClick() { UploadBuiltIn(*this, RowOf<&TForm1::sendplati>(kUploads)); }  // "sendplati"

// --- Import runs ---------------------------------------------------------------

void TForm1::Button3Click() { RunImport(*this, RowOf<&TForm1::Button3>(kImportRuns)); }  // "Start import facturi"
void TForm1::Button8Click() { RunImport(*this, RowOf<&TForm1::Button8>(kImportRuns)); }  // "Start import comenzi"
void TForm1::Button17Click() { RunImport(*this, RowOf<&TForm1::Button17>(kImportRuns)); }  // "Start import incasari"
void TForm1::Button33Click() { RunImport(*this, RowOf<&TForm1::Button33>(kImportRuns)); }  // "Start import bonuri consum"
void TForm1::IMPTRANSFClick() { RunImport(*this, RowOf<&TForm1::IMPTRANSF>(kImportRuns)); }  // "Start import transf"
void TForm1::sdgsgsdClick() { RunImport(*this, RowOf<&TForm1::sdgsgsd>(kImportRuns)); }  // "Start import intrari"
void TForm1::BStartImpMonetarClick() { RunImport(*this, RowOf<&TForm1::BStartImpMonetar>(kImportRuns)); }  // "Start Import Monetare"
void TForm1::bncClick() { RunImport(*this, RowOf<&TForm1::bnc>(kImportRuns)); }  // "Start import note contabile"
void TForm1::ImportPlatiClick() { RunImport(*this, RowOf<&TForm1::ImportPlati>(kImportRuns)); }  // "Start  ImportPlati"

// --- Warehouse record submissions --------------------------------------------

void TForm1::SETRECEIVINGLISTClick() { SubmitList(*this, RowOf<&TForm1::SETRECEIVINGLIST>(kListSubmissions)); }  // "SETRECEIVINGLIST"
void TForm1::SetInvetoryORDERSClick() { SubmitList(*this, RowOf<&TForm1::SetInvetoryORDERS>(kListSubmissions)); }  // "SETINVENTORYORDERS"
void TForm1::setPickedListClick() { SubmitList(*this, RowOf<&TForm1::setPickedList>(kListSubmissions)); }  // "setPickedList"
void TForm1::SetDeliveryOrdersClick() { SubmitList(*this, RowOf<&TForm1::SetDeliveryOrders>(kListSubmissions)); }  // "SetDeliveryOrders"
void TForm1::ActualizAcceptatClick() { SubmitList(*this, RowOf<&TForm1::ActualizAcceptat>(kListSubmissions)); }  // "ActualizAcceptat"

// "SetCantReceptii": accepted only when the result is exactly 1 ("gata").
void TForm1::Button39Click() {
  const com::Variant records = com::MakeStringArray(Records(Config(), "SetCantReceptii.Records"));
  const com::Bstr tip(Config().Get(kDocuments, "SetCantReceptii.Tip"));
  const LONG document = Config().GetInt(kDocuments, "SetCantReceptii.Document");
  const LONG gestiune = Config().GetInt(kDocuments, "SetCantReceptii.Gestiune");
  LONG result = 0;
  Call(&IVostelObject::SetCantReceptii, document, tip.Get(), gestiune, records.Get(), &result);
  if (result == 1)
    ShowMessage("gata");
  else
    ShowMessageList(Server(), *Erori);
}

// "GETRECEIVINGSTATUS": only the exact status "0" is a refusal; any other
// text, the empty one included, goes to the message box.
void TForm1::ssClick() {
  const com::Bstr receptie(Config().Get(kDocuments, "GETRECEIVINGSTATUS.Receptie"));
  const com::Bstr gestiune(Config().Get(kDocuments, "GETRECEIVINGSTATUS.Gestiune"));
  const com::Bstr operatorCode(Config().Get(kDocuments, "GETRECEIVINGSTATUS.Operator"));
  com::Bstr status;
  Call(&IVostelObject::GETRECEIVINGSTATUS, receptie.Get(), gestiune.Get(), operatorCode.Get(), status.Out());
  if (status.View() == u"0")
    ShowMessageList(Server(), *Erori);
  else
    ShowMessage(status.ToUtf8());
}

// "GetDocFromFile": passes the path text only; the server opens the file.
// An accepted read shows nothing.
void TForm1::Button20Click() {
  const com::Bstr path(Config().Get(kDocuments, "GetDocFromFile.Cale"));
  LONG result = 0;
  Call(&IVostelObject::GetDocFromFile, path.Get(), &result);
  if (result == 0) ShowMessageList(Server(), *Erori);
}

}  // namespace console
