// Master data and settings: generated codes, the next partner identifier and
// the server's versions; the search keys and defaults the server works with
// and the document check; adding and changing partners and products.
//
// Buttons that differ only in data are one routine over one table each (the
// seven switches, the four record buttons); a handler finds its row by its
// button with RowOf, and a button without a row does not compile.
#include <cstddef>
#include <string>
#include <string_view>

#include "console/form/ClVostel.h"
#include "console/handlers/button_row.h"
#include "console/handlers/master_number_format.h"

namespace console {

namespace {

constexpr std::string_view kSection = "Master";

// The sample partner added by "addpart": 29 fields, the last two empty.
// Only fields 1, 2, 4, 5, 6, 8, 17, 23, 25, 26 and 27 hold values.
constexpr std::string_view kAddPartnerRecord =
    "4712;"                                 // 1  numeric code
    "Maria Ionescu;"                        // 2  partner name
    ";"                                     // 3
    "BRASOV;"                               // 4  locality
    "Str. Lunga nr. 10 bl. A2 sc. 1 ap. 5;" // 5  street address
    "0722123456;"                           // 6  phone number
    ";"                                     // 7
    "PF;"                                   // 8  partner kind: natural person
    ";;;;;;;;"                              // 9 to 16
    "0;"                                    // 17 one-digit flag
    ";;;;;"                                 // 18 to 22
    "50000;"                                // 23 number
    ";"                                     // 24
    "BV;"                                   // 25 county code of the locality
    "PF;"                                   // 26 partner kind, again
    "0;"                                    // 27 one-digit flag
    ";";                                    // 28 and 29

// The sample partner changed by "ModificaPart": 26 fields. Fields 13 to 16
// are parallel lists (one element per delegate), and so are fields 18 to 22
// with 24 (one element per shop); each list holds three elements.
constexpr std::string_view kChangePartnerRecord =
    "TM;"                                                      // 1  code
    "Casa Verde;"                                              // 2  partner name
    "R123456;"                                                 // 3  fiscal code
    "Arad;"                                                    // 4  locality
    "Str. Mures nr. 12;"                                       // 5  street address
    "256123;"                                                  // 6  phone number
    "Ion Popa;"                                                // 7  a person's name
    ";;"                                                       // 8, 9
    "1;"                                                       // 10 one-digit flag
    "J02-15-98;"                                               // 11 trade-register number
    "client din 2005;"                                         // 12 remark
    "DEL~DEL~DEL;"                                             // 13 first group
    "Ana~Dan~Ion;"                                             // 14 first group
    "Arad~Arad~Arad;"                                          // 15 first group: locality of field 4
    "101~102~103;"                                             // 16 first group
    "30;"                                                      // 17 number
    "Mag. Centru~Mag. Gara~Mag. Piata;"                        // 18 shop names
    "Str. Unirii nr. 1~Str. Garii nr. 5~Str. Pietei nr. 9;"    // 19 shop street addresses
    "31001~3102~3103;"                                         // 20 shop numbers
    "Arad~Lipova~Ineu;"                                        // 21 shop localities
    "1~1~1;"                                                   // 22 shop flags
    "VEST;"                                                    // 23
    "AR~AR~AR;"                                                // 24 shop county codes
    "AR;"                                                      // 25
    "PF";                                                      // 26 partner kind

// The partner line of "addpart", also appended by "AddProduct0".
constexpr std::string_view kPartnerAdded = "Partenerul a fost adaugat cu succes !";
constexpr std::string_view kPartnerChanged = "Partenerul a fost modificat cu succes !";

// --- Lookup and behaviour switches ---------------------------------------

// One switch: exactly one call with one value, and nothing shown. The value
// is the key word `text`, the text of Edit2 as typed, or `number`.
struct SwitchButton {
  ui::Button* TForm1::*button;
  HRESULT (STDMETHODCALLTYPE IVostelObject::*sendText)(BSTR) = nullptr;
  std::string_view text{};
  bool sendsEdit2 = false;
  HRESULT (STDMETHODCALLTYPE IVostelObject::*sendNumber)(LONG) = nullptr;
  LONG number = 0;
};

constexpr SwitchButton kSwitches[] = {
    {.button = &TForm1::Button11, .sendText = &IVostelObject::SetCautareNART, .text = "CodExtern"},
    {.button = &TForm1::Button12, .sendText = &IVostelObject::SetCautareNART, .text = "CodIntern"},
    {.button = &TForm1::Button13, .sendText = &IVostelObject::SetCautareNPART, .text = "CodExtern"},
    {.button = &TForm1::Button14, .sendText = &IVostelObject::SetCautareNPART, .text = "CodIntern"},
    {.button = &TForm1::Button35, .sendText = &IVostelObject::SetCautareNPART, .text = "CodFiscal"},
    {.button = &TForm1::Button36, .sendNumber = &IVostelObject::SETIMPLICITACCEPTAT, .number = 0},
    {.button = &TForm1::Button27, .sendText = &IVostelObject::SETCLASA, .sendsEdit2 = true},
};

void SendSwitch(const TForm1& form, const SwitchButton& row) {
  if (row.sendNumber) {
    form.Call(row.sendNumber, row.number);
    return;
  }
  com::Bstr value(row.sendsEdit2 ? form.Edit2->Text() : std::string(row.text));
  form.Call(row.sendText, value.Get());
}

// --- Partner and product records -----------------------------------------

// One record button: clears the panel, sends the record of setting
// `recordKey` and shows the server's messages when the status is
// `messageListStatus`, else appends `doneLine` (if any).
struct RecordButton {
  ui::Button* TForm1::*button;
  HRESULT (STDMETHODCALLTYPE IVostelObject::*send)(BSTR, LONG*);
  std::string_view recordKey;
  LONG messageListStatus;
  std::string_view doneLine;
};

constexpr RecordButton kRecords[] = {
    {&TForm1::addpart, &IVostelObject::addpart, "addpart.Record", 0, kPartnerAdded},
    {&TForm1::xxx, &IVostelObject::ModificaPart, "ModificaPart.Record", 0, kPartnerChanged},
    {&TForm1::AddProduct0, &IVostelObject::AddProduct0, "AddProduct0.Record", 1, kPartnerAdded},
    {&TForm1::modiproduct, &IVostelObject::modiproduct, "modiproduct.Record", 1, {}},
};

void SendRecord(TForm1& form, const RecordButton& row) {
  form.Erori->Clear();
  com::Bstr record(form.Config().Get(kSection, row.recordKey));
  LONG status = 0;
  form.Call(row.send, record.Get(), &status);
  if (status == row.messageListStatus)
    ShowMessageList(form.Server(), *form.Erori);
  else if (!row.doneLine.empty())
    form.Erori->Append(row.doneLine);
}

}  // namespace

std::span<const SettingKey> MasterSettingKeys() {
  static constexpr SettingKey keys[] = {
      {kSection, "gencodpart.Name", "Popescu",
       "sample name gencodpart shows for the code 0, with one blank before it and two after it"},
      {kSection, "CheckDoc.Tip", "trez", "first code of the document CheckDoc asks about"},
      {kSection, "CheckDoc.Serie", "C", "second code of the document CheckDoc asks about"},
      {kSection, "CheckDoc.Numar", "445", "number of the document CheckDoc asks about"},
      {kSection, "addpart.Record", kAddPartnerRecord, "partner record addpart sends (29 fields)"},
      {kSection, "ModificaPart.Record", kChangePartnerRecord, "partner record ModificaPart sends (26 fields)"},
      {kSection, "AddProduct0.Record", "3781;1;;0;BUC;1;9", "product record AddProduct0 sends (7 fields)"},
      {kSection, "modiproduct.Record", "111;222;;;", "product record modiproduct sends (5 fields)"},
  };
  return keys;
}

// --- Code, number and version queries --------------------------------------

// "GenCodart": the generated code in decimal.
void TForm1::Button1Click() {
  LONG code = 0;
  Call(&IVostelObject::GenCodart, &code);
  ShowMessage(std::to_string(code));
}

// "gencodpart": the padded sample name when the server gives 0, " OK " for
// any other code.
void TForm1::Button9Click() {
  LONG code = 0;
  Call(&IVostelObject::GenCodart, &code);
  if (code == 0)
    ShowMessage(" " + Config().Get(kSection, "gencodpart.Name") + "  ");
  else
    ShowMessage(" OK ");
}

// "GetNextPartID": the identifier exactly as it comes; on failure the
// server's messages below what the panel already holds.
void TForm1::Button21Click() {
  com::Bstr id;
  LONG status = 0;
  Call(&IVostelObject::GetNextPartID, &status, id.Out());
  if (status == 0)
    ShowMessage(id.ToUtf8());
  else
    ShowMessageList(Server(), *Erori);
}

// "get versiuni": both versions as whole numbers in one box, on two lines
// separated by a lone carriage return.
void TForm1::Button15Click() {
  Erori->Clear();
  double first = 0;
  double second = 0;
  LONG status = 0;
  Call(&IVostelObject::GetVersiuni, &first, &second, &status);
  if (status == 0) {
    ShowMessageList(Server(), *Erori);
    return;
  }
  ShowMessage("VM = " + FormatWholeNumber(first) + "\r" + "VS = " + FormatWholeNumber(second));
}

// --- Lookup and behaviour switches ---------------------------------------

void TForm1::Button11Click() { SendSwitch(*this, RowOf<&TForm1::Button11>(kSwitches)); }  // "NART : setez cautare pe codextern"
void TForm1::Button12Click() { SendSwitch(*this, RowOf<&TForm1::Button12>(kSwitches)); }  // "NART : setez cautare pe codIntern"
void TForm1::Button13Click() { SendSwitch(*this, RowOf<&TForm1::Button13>(kSwitches)); }  // "NPART : setez cautare pe codextern"
void TForm1::Button14Click() { SendSwitch(*this, RowOf<&TForm1::Button14>(kSwitches)); }  // "NPART : setez cautare pe codIntern"
void TForm1::Button35Click() { SendSwitch(*this, RowOf<&TForm1::Button35>(kSwitches)); }  // "NPART : setez cautare pe codFiscal"
void TForm1::Button36Click() { SendSwitch(*this, RowOf<&TForm1::Button36>(kSwitches)); }  // "SETIMPLICITACCEPTAT"
void TForm1::Button27Click() { SendSwitch(*this, RowOf<&TForm1::Button27>(kSwitches)); }  // "SET CLASA"

// "CheckDoc": whether the sample document exists, in a box; the server's
// messages instead when it could not check.
void TForm1::Button38Click() {
  Erori->Clear();
  com::Bstr tip(Config().Get(kSection, "CheckDoc.Tip"));
  com::Bstr serie(Config().Get(kSection, "CheckDoc.Serie"));
  const LONG numar = Config().GetInt(kSection, "CheckDoc.Numar");
  LONG status = 0;
  LONG exists = 0;
  Call(&IVostelObject::CheckDoc, tip.Get(), serie.Get(), numar, &status, &exists);
  if (status != 0)
    ShowMessageList(Server(), *Erori);
  else
    ShowMessage(exists != 0 ? "BA EXISTA" : "NU EXISTA");
}

// --- Partner and product records -----------------------------------------

void TForm1::addpartClick() { SendRecord(*this, RowOf<&TForm1::addpart>(kRecords)); }  // "addpart"
void TForm1::xxxClick() { SendRecord(*this, RowOf<&TForm1::xxx>(kRecords)); }  // "ModificaPart"
void TForm1::AddProduct0Click() { SendRecord(*this, RowOf<&TForm1::AddProduct0>(kRecords)); }  // "AddProduct0"
void TForm1::modiproductClick() { SendRecord(*this, RowOf<&TForm1::modiproduct>(kRecords)); }  // "modiproduct"

}  // namespace console
