// Choosing the company, the working month and the reference date the server
// works with. The choices live in the list boxes and in the server; the
// console keeps none of them.
#include <string>

#include "console/form/ClVostel.h"
#include "console/files/str_to_int.h"

namespace console {

namespace {

// `count` characters of `text` from character `first` (counting from 1), or
// as many as there are; characters are UTF-16 code units, as in the
// platform's strings.
std::string Copy(const std::string& text, size_t first, size_t count) {
  std::u16string wide = com::Utf8ToUtf16(text);
  if (first > wide.size()) return {};
  return com::Utf16ToUtf8(std::u16string_view(wide).substr(first - 1, count));
}

}  // namespace

// "GetFirme": lists the server's companies in LFirme, creating the server on
// the remote machine when none is held.
void TForm1::GetFirmeClick() {
  LFirme->Clear();
  CreateRemoteIfEmpty();
  com::Variant firme;
  Call(&IVostelObject::GetFirme, firme.Out());
  ShowResultList(firme.Get(), *LFirme);
}

// "GetLuni": lists the working months of the selected company in LLuni,
// creating the server on this machine when none is held.
void TForm1::GetLuniClick() {
  LLuni->Clear();
  CreateLocalIfEmpty();
  com::Bstr firma(LFirme->Item(LFirme->ItemIndex()));
  com::Variant luni;
  Call(&IVostelObject::GetLuni, firma.Get(), luni.Out());
  ShowResultList(luni.Get(), *LLuni);
}

// "SetNumeFirma": makes the selected company the server's working company.
void TForm1::SetNumeFirmaClick() {
  Erori->Clear();
  com::Bstr firma(LFirme->Item(LFirme->ItemIndex()));
  LONG status = 0;
  Call(&IVostelObject::SetNumeFirma, firma.Get(), &status);
  if (status == 0) ShowMessageList(Server(), *Erori);
}

// "SetLunaLucru": sends the selected month, read as the year in characters 1
// to 4 and the month in characters 6 and 7 of its text. The panel is cleared
// only once both have been read.
void TForm1::SetLunaLucruClick() {
  const int year = StrToInt(Copy(LLuni->Item(LLuni->ItemIndex()), 1, 4));
  const int month = StrToInt(Copy(LLuni->Item(LLuni->ItemIndex()), 6, 2));
  Erori->Clear();
  LONG status = 0;
  Call(&IVostelObject::SetLunaLucru, static_cast<LONG>(year), static_cast<LONG>(month), &status);
  if (status == 0) ShowMessageList(Server(), *Erori);
}

// "SetDataReferinta": sends the text of Edit1 as typed, then appends the
// server's messages below whatever the panel holds.
void TForm1::Button44Click() {
  com::Bstr date(Edit1->Text());
  Call(&IVostelObject::SetDataReferinta, date.Get());
  ShowMessageList(Server(), *Erori);
}

}  // namespace console
