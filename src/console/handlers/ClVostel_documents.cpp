// Document exchange: handing document files to the server, running its
// check-and-import per document kind, and submitting the warehouse record
// lists. Buttons that differ only in data share one routine and one table.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/form/ClVostel.h"
#include "console/files/documents_file.h"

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
  const com::Variant argument = com::MakeStringArray(lines);
  // The array holds the lines now; a large file is not kept twice during the call.
  std::vector<std::string>().swap(lines);
  form.Call(&IVostelObject::SendDocFile, argument.Get());
}

// The eight uploads of a file at a built-in path: the [Paths] key naming it.
enum Upload { kUploadComenzi, kUploadIncasari, kUploadBonuriConsum, kUploadTransferuri, kUploadIntrari,
              kUploadMonetare, kUploadNoteContabile, kUploadPlati };
constexpr std::string_view kUploadPathKeys[] = {
    "Comenzi", "Incasari", "BonuriConsum", "Transferuri", "Intrari", "Monetare", "NoteContabile", "Plati",
};

// Reads the file that `platformPath` names (drive letters mapped to their
// folders) and sends its lines; a file that cannot be read sends nothing.
void UploadFile(const TForm1& form, const std::string& platformPath) {
  const Settings& config = form.Config();
  SendLines(form, ReadDocumentFile(config.MapPath(platformPath), config.AnsiCodePage()));
}

void UploadBuiltIn(const TForm1& form, Upload upload) {
  UploadFile(form, form.Config().Get(kPaths, kUploadPathKeys[upload]));
}

// ---------------------------------------------------------------------------
// Import runs

using StatusOperation = HRESULT (STDMETHODCALLTYPE IVostelObject::*)(LONG*);

struct ImportRun {
  StatusOperation check;   // 0: the data are not valid
  StatusOperation import;  // the number of documents imported
  std::string_view countPrefix;
};

enum Run { kRunFacturi, kRunComenzi, kRunIncasari, kRunBonuriConsum, kRunTransferuri, kRunIntrari,
           kRunMonetare, kRunNoteContabile, kRunPlati };
const ImportRun kImportRuns[] = {
    {&IVostelObject::VerifFacturi, &IVostelObject::ImportFacturi, "Facturi importate : "},
    {&IVostelObject::VerifComenzi, &IVostelObject::ImportComenzi, "Comenzi importate : "},
    {&IVostelObject::VerifIncasari, &IVostelObject::ImportIncasari, "documente importate : "},
    // The consumption vouchers report under the invoices' text.
    {&IVostelObject::VerifBonuriConsum, &IVostelObject::ImportBonuriConsum, "Facturi importate : "},
    {&IVostelObject::VerifTransferuri, &IVostelObject::ImportTransferuri, "Transferuri importate : "},
    {&IVostelObject::VerifIntrari, &IVostelObject::ImportIntrari, "Facturi intrare importate : "},
    {&IVostelObject::VerifMonetare, &IVostelObject::ImportMonetare, "Monetare importate : "},
    {&IVostelObject::VerifNoteContabile, &IVostelObject::ImportNoteContabile, "Note contebile importate : "},
    {&IVostelObject::VerifPlati, &IVostelObject::ImportPlati, "documente importate : "},
};

// Creates the server when none is held, clears the panel, and checks; only
// a check result other than 0 leads to "Date valide", the import and its
// count line. The server's messages close the panel either way.
void RunImport(TForm1& form, Run run) {
  const ImportRun& row = kImportRuns[run];
  form.CreateLocalIfEmpty();
  form.Erori->Clear();
  LONG valid = 0;
  form.Call(row.check, &valid);
  if (valid == 0) {
    form.ShowMessageList(*form.Erori);
    return;
  }
  form.Erori->Append("Date valide");
  LONG count = 0;
  form.Call(row.import, &count);
  form.Erori->Append(std::string(row.countPrefix) + std::to_string(count));
  form.ShowMessageList(*form.Erori);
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
  ListOperation operation;  // result 0: refused
  std::string_view recordsKey;
};

enum Submission { kSetReceivingList, kSetInventoryOrders, kSetPickedList, kSetDeliveryOrders, kActualizAcceptat };
const ListSubmission kListSubmissions[] = {
    {&IVostelObject::SETRECEIVINGLIST, "SETRECEIVINGLIST.Records"},
    {&IVostelObject::SETINVENTORYORDERS, "SETINVENTORYORDERS.Records"},
    {&IVostelObject::setPickedList, "setPickedList.Records"},
    {&IVostelObject::SetDeliveryOrders, "SetDeliveryOrders.Records"},
    {&IVostelObject::ActualizAcceptat, "ActualizAcceptat.Records"},
};

// Sends the row's records as one string array; a refusal appends the server's
// messages below the panel's content, an acceptance shows "Import OK".
void SubmitList(const TForm1& form, Submission submission) {
  const ListSubmission& row = kListSubmissions[submission];
  const com::Variant records = com::MakeStringArray(Records(form.Config(), row.recordsKey));
  LONG result = 0;
  form.Call(row.operation, records.Get(), &result);
  if (result == 0)
    form.ShowMessageList(*form.Erori);
  else
    form.ShowMessage("Import OK");
}

}  // namespace

// --- Document file upload ----------------------------------------------------

// "SendDocFile": the file picked in the dialog; a cancelled dialog still
// sends, with no lines.
void TForm1::SenDocFileClick() {
  std::vector<std::string> lines;
  if (OpenDialog1->Execute()) lines = ReadDocumentFile(Config().MapPath(OpenDialog1->FileName()), Config().AnsiCodePage());
  SendLines(*this, std::move(lines));
}

void TForm1::SendDocComandaClick() { UploadBuiltIn(*this, kUploadComenzi); }
void TForm1::Button16Click() { UploadBuiltIn(*this, kUploadIncasari); }
void TForm1::Button32Click() { UploadBuiltIn(*this, kUploadBonuriConsum); }
void TForm1::SENDTRANSFClick() { UploadBuiltIn(*this, kUploadTransferuri); }
void TForm1::sasasasClick() { UploadBuiltIn(*this, kUploadIntrari); }
void TForm1::SendMonetarClick() { UploadBuiltIn(*this, kUploadMonetare); }
void TForm1::sncClick() { UploadBuiltIn(*this, kUploadNoteContabile); }
void TForm1::sendplatiClick() { UploadBuiltIn(*this, kUploadPlati); }

// --- Import runs ---------------------------------------------------------------

void TForm1::Button3Click() { RunImport(*this, kRunFacturi); }
void TForm1::Button8Click() { RunImport(*this, kRunComenzi); }
void TForm1::Button17Click() { RunImport(*this, kRunIncasari); }
void TForm1::Button33Click() { RunImport(*this, kRunBonuriConsum); }
void TForm1::IMPTRANSFClick() { RunImport(*this, kRunTransferuri); }
void TForm1::sdgsgsdClick() { RunImport(*this, kRunIntrari); }
void TForm1::BStartImpMonetarClick() { RunImport(*this, kRunMonetare); }
void TForm1::bncClick() { RunImport(*this, kRunNoteContabile); }
void TForm1::ImportPlatiClick() { RunImport(*this, kRunPlati); }

// --- Warehouse record submissions --------------------------------------------

void TForm1::SETRECEIVINGLISTClick() { SubmitList(*this, kSetReceivingList); }
void TForm1::SetInvetoryORDERSClick() { SubmitList(*this, kSetInventoryOrders); }
void TForm1::setPickedListClick() { SubmitList(*this, kSetPickedList); }
void TForm1::SetDeliveryOrdersClick() { SubmitList(*this, kSetDeliveryOrders); }
void TForm1::ActualizAcceptatClick() { SubmitList(*this, kActualizAcceptat); }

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
    ShowMessageList(*Erori);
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
    ShowMessageList(*Erori);
  else
    ShowMessage(status.ToUtf8());
}

// "GetDocFromFile": passes the path text only; the server opens the file.
// An accepted read shows nothing.
void TForm1::Button20Click() {
  const com::Bstr path(Config().Get(kDocuments, "GetDocFromFile.Cale"));
  LONG result = 0;
  Call(&IVostelObject::GetDocFromFile, path.Get(), &result);
  if (result == 0) ShowMessageList(*Erori);
}

}  // namespace console
