/*
 * Keeps the state of one client session and turns each remote call into a call on the logic layer.
 * The state is the chosen company, the working month, a reference date, the search keys, the
 * product class, the default acceptance flag, the uploaded document lines, a sales-history cursor
 * and a partner filter for unbilled orders. Every public method calls Begin first. Messages then
 * build up in messages_ through Say, and most failures are reported that way instead of thrown.
 * Calls have an order: SetNumeFirma comes before almost everything else. SetLunaLucru and an
 * upload come before Verif or Import. GetIstoricvanzari comes before GetNextIstoricvanzari. List
 * queries go through Run, which adds the company parameter.
 */
#include "server/logic/session.h"
#include "base/ascii.h"

#include <algorithm>
#include <ctime>

#include "server/logic/queries.h"
#include "server/logic/records.h"
#include "server/logic/warehouse.h"

namespace server {

namespace {

// Shared refusal texts, used when no company or no working month has been chosen.
constexpr std::string_view kNoCompany = "Nu a fost aleasa firma (SetNumeFirma)";
constexpr std::string_view kNoMonth = "Nu a fost aleasa luna de lucru (SetLunaLucru)";

// Gives the local calendar date; PeriodEnd falls back to it when neither a reference date nor a
// month is set.
Date Today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::string MonthText(YearMonth ym) {
  char buffer[16];
  // The month is zero-padded to two digits, then a dot, then the year padded to four. The modulo
  // keeps each part within its width, so even out-of-range values fit the 16-byte buffer.
  std::snprintf(buffer, sizeof buffer, "%02d.%04d", ym.month % 100, ym.year % 10000);
  return buffer;
}

// Accepts years 1900 to 2999 and months 1 to 12. Period, GetStocInitialAmbalaj and
// GetIstoricvanzari rely on this check.
bool ValidMonth(int32_t year, int32_t month) { return year >= 1900 && year <= 2999 && month >= 1 && month <= 12; }

}  // namespace

Session::Session(Store& store, DocumentFolders folders)
    : store_(store), db_(store.db()), folders_(std::move(folders)) {}

// Appends to the messages already collected; nothing is replaced.
void Session::Say(const std::vector<std::string>& messages) {
  messages_.insert(messages_.end(), messages.begin(), messages.end());
}

void Session::Refuse(std::string message) {
  Begin();
  Say(std::move(message));
}

// A company_ of 0 means no company has been chosen yet.
bool Session::NeedCompany() {
  if (company_ != 0) return true;
  Say(std::string(kNoCompany));
  return false;
}

// Records the message and returns 1 with no rows. Run, by contrast, leaves the first member at its
// default.
ListResult Session::Fail(std::string message) {
  Say(std::move(message));
  return {1, {}};
}

ListResult Session::Run(std::string_view query, std::vector<std::pair<std::string_view, sql::Value>> params) {
  // Every query gets the chosen company, even List queries that do not need one; it is 0 when none
  // is set.
  params.emplace_back(":company", company_);
  ListResult result;
  result.rows = RunQuery(db_, query, params);
  return result;
}

// Built fresh on each call, so document checks and imports always see the current month, keys and
// default acceptance.
DocContext Session::Context() {
  return DocContext{db_, company_, month_, partnerKey_, articleKey_, defaultAccepted_};
}

// The reference date comes first, then the last day of the working month, then today.
Date Session::PeriodEnd() const {
  if (referenceDate_) return *referenceDate_;
  if (month_) return month_->Last();
  return Today();
}

// Checks both months, then their order, and returns the first day of the starting month and the
// last day of the ending month. The same month passed twice gives that whole month.
std::optional<std::pair<Date, Date>> Session::Period(int32_t year_from, int32_t month_from, int32_t year_to,
                                                     int32_t month_to) {
  if (!ValidMonth(year_from, month_from) || !ValidMonth(year_to, month_to)) {
    Say("Perioada " + std::to_string(month_from) + "." + std::to_string(year_from) + " - " +
        std::to_string(month_to) + "." + std::to_string(year_to) + " nu este valida");
    return std::nullopt;
  }
  YearMonth from{year_from, month_from}, to{year_to, month_to};
  if (to < from) {
    Say("Perioada se termina (" + MonthText(to) + ") inainte sa inceapa (" + MonthText(from) + ")");
    return std::nullopt;
  }
  return std::make_pair(from.First(), to.Last());
}

// Always searches by internal code, whatever key SetCautareNPART has chosen.
std::optional<int64_t> Session::PartnerByCode(int64_t code) {
  return FindPartner(db_, company_, PartnerKey::CodIntern, std::to_string(code));
}

// --- company, month, reference date -------------------------------------

std::vector<std::string> Session::GetFirme() {
  // Needs no company, so a client can list company names before choosing one.
  Begin();
  sql::Statement s(db_, "SELECT name FROM companies ORDER BY id");
  std::vector<std::string> names;
  while (s.Step()) names.push_back(s.Text(0));
  return names;
}

// Looks the company up by the name passed in, not the chosen one. It returns the label column in
// calendar order.
std::vector<std::string> Session::GetLuni(const std::string& company) {
  Begin();
  auto id = sql::QueryInt(db_, "SELECT id FROM companies WHERE name=?", company);
  if (!id) {
    Say("Firma '" + company + "' nu exista");
    return {};
  }
  sql::Statement s(db_, "SELECT label FROM months WHERE company_id=? ORDER BY year, month");
  s.BindAll(*id);
  std::vector<std::string> months;
  while (s.Step()) months.push_back(s.Text(0));
  return months;
}

int32_t Session::SetNumeFirma(const std::string& company) {
  Begin();
  auto id = sql::QueryInt(db_, "SELECT id FROM companies WHERE name=?", company);
  if (!id) {
    Say("Firma '" + company + "' nu exista");
    return 0;
  }
  // Switching to another company drops the month and the history cursor. Choosing the same company
  // again keeps both.
  if (*id != company_) {
    // The month and the sales-history cursor belong to the company they were chosen for.
    month_.reset();
    history_.clear();
  }
  company_ = *id;
  // Kept only for messages such as the one in SetLunaLucru.
  companyName_ = company;
  Say("Firma de lucru: " + company);
  return 1;
}

int32_t Session::SetLunaLucru(int32_t year, int32_t month) {
  Begin();
  if (!NeedCompany()) return 0;
  // Only months that exist in the months table for this company can be chosen.
  if (!sql::QueryInt(db_, "SELECT 1 FROM months WHERE company_id=? AND year=? AND month=?", company_, year, month)) {
    Say("Firma " + companyName_ + " nu are luna de lucru " + std::to_string(month) + "." + std::to_string(year));
    return 0;
  }
  month_ = YearMonth{year, month};
  Say("Luna de lucru: " + MonthText(*month_));
  return 1;
}

void Session::SetDataReferinta(const std::string& date) {
  Begin();
  // A blank text clears the date. An invalid one keeps the previous value, and the message names
  // it.
  if (base::Trim(date).empty()) {
    referenceDate_.reset();
    Say("Data de referinta a fost stearsa");
    return;
  }
  auto d = ParseDate(date);
  if (!d) {
    Say("Data de referinta '" + date + "' nu este valida (zz.ll.aaaa); ramane " +
        (referenceDate_ ? RoDate(*referenceDate_) : std::string("nestabilita")));
    return;
  }
  referenceDate_ = *d;
  Say("Data de referinta: " + RoDate(*d));
}

// --- documents -------------------------------------------------------------

void Session::SendDocFile(std::vector<std::string> lines) {
  Begin();
  // Limit breaches throw instead of adding a message. upload_ is assigned only after both checks
  // pass, so an oversized upload leaves the previous lines in place. Bytes are counted without
  // line separators.
  if (lines.size() > kMaxUploadLines)
    throw InvalidArgument("Documentul are " + std::to_string(lines.size()) + " linii, cel mult " +
                          std::to_string(kMaxUploadLines) + " sunt acceptate");
  size_t bytes = 0;
  for (const auto& line : lines) bytes += line.size();
  if (bytes > kMaxUploadBytes)
    throw InvalidArgument("Documentul depaseste " + std::to_string(kMaxUploadBytes / (1024 * 1024)) + " MiB");
  // The lines stay until the next upload, so Verif and Import can run on the same document without
  // sending it again.
  upload_ = std::move(lines);
  Say("Au fost primite " + std::to_string(upload_.size()) + " linii");
}

// Checks company, then month, then upload, and reports only the first thing missing.
bool Session::ReadyForDocuments() {
  if (!NeedCompany()) return false;
  if (!month_) {
    Say(std::string(kNoMonth));
    return false;
  }
  if (upload_.empty()) {
    Say("Nu a fost trimis niciun document (SendDocFile)");
    return false;
  }
  return true;
}

int32_t Session::Verif(DocKind kind) {
  Begin();
  if (!ReadyForDocuments()) return 0;
  DocOutcome out = CheckDocuments(Context(), kind, upload_);
  Say(out.messages);
  return out.valid ? 1 : 0;
}

int32_t Session::Import(DocKind kind) {
  Begin();
  if (!ReadyForDocuments()) return 0;
  DocOutcome out = ImportDocuments(Context(), kind, upload_);
  Say(out.messages);
  // Returns the number of imported documents when valid, and 0 otherwise.
  return out.valid ? out.documents : 0;
}

// Unlike SendDocFile, it reports problems as messages. upload_ is replaced only when the file is
// read, is not empty and is within the line limit.
int32_t Session::GetDocFromFile(const std::string& path) {
  Begin();
  FileRead file = ReadDocumentFile(folders_, path);
  if (!file.ok) {
    Say(file.error);
    return 0;
  }
  if (file.lines.empty()) {
    Say("Fisierul " + path + " nu contine nicio linie");
    return 0;
  }
  if (file.lines.size() > kMaxUploadLines) {
    Say("Fisierul " + path + " are prea multe linii");
    return 0;
  }
  upload_ = std::move(file.lines);
  Say("Au fost citite " + std::to_string(upload_.size()) + " linii din " + path);
  return 1;
}

// --- list queries -----------------------------------------------------------

ListResult Session::List(std::string_view operation) {
  Begin();
  // List serves only queries whose sole parameter is :company. Any other parameter means the wrong
  // entry point was used, so it throws logic_error.
  for (const std::string& param : QueryParameters(operation))
    if (param != ":company") throw std::logic_error(std::string(operation) + " needs " + param);
  // The company is required only for queries that report needing it.
  if (QueryNeedsCompany(operation) && !NeedCompany()) return {1, {}};
  return Run(operation);
}

ListResult Session::GetSoldPart(const std::string& fiscal_code) {
  Begin();
  if (!NeedCompany()) return {1, {}};
  // Always searches by fiscal code, whatever the partner search key.
  auto partner = FindPartner(db_, company_, PartnerKey::CodFiscal, fiscal_code);
  if (!partner) return Fail("Nu exista partener cu codul fiscal '" + fiscal_code + "'");
  // Without a reference date, :until is the last day of 2999. The same query as getsolduri is
  // used, limited to one partner.
  return Run("getsolduri", {{":partner", *partner}, {":until", IsoDate(referenceDate_.value_or(Date{2999, 12, 31}))}});
}

ListResult Session::GetDetaliisold(const std::string& fiscal_code) {
  Begin();
  if (!NeedCompany()) return {1, {}};
  auto partner = FindPartner(db_, company_, PartnerKey::CodFiscal, fiscal_code);
  if (!partner) return Fail("Nu exista partener cu codul fiscal '" + fiscal_code + "'");
  return Run("GetDetaliisold",
             {{":partner", *partner}, {":until", IsoDate(referenceDate_.value_or(Date{2999, 12, 31}))}});
}

ListResult Session::getsolduri() {
  Begin();
  if (!NeedCompany()) return {1, {}};
  // Binds a null :partner where GetSoldPart binds one partner id.
  return Run("getsolduri", {{":partner", nullptr}, {":until", IsoDate(referenceDate_.value_or(Date{2999, 12, 31}))}});
}

ListResult Session::GetPretArt(const std::string& article, const std::string& category) {
  Begin();
  if (!NeedCompany()) return {1, {}};
  // Searches with the key set by SetCautareNART, and the message names that key.
  auto id = FindArticle(db_, company_, articleKey_, article);
  if (!id)
    return Fail("Articolul '" + article + "' nu exista (cautare dupa " + std::string(KeyName(articleKey_)) + ")");
  if (!sql::QueryInt(db_, "SELECT 1 FROM price_categories WHERE company_id=? AND code=?", company_, category))
    return Fail("Categoria de pret '" + category + "' nu exista");
  return Run("GetPretArt", {{":article", *id}, {":category", category}});
}

ListResult Session::getlistaincasari(int32_t year_from, int32_t month_from, int32_t year_to, int32_t month_to,
                                     int32_t partner) {
  Begin();
  if (!NeedCompany()) return {1, {}};
  auto period = Period(year_from, month_from, year_to, month_to);
  if (!period) return {1, {}};
  sql::Value who = nullptr;
  // Partner 0 binds null; any other value is an internal code that must exist.
  if (partner != 0) {
    auto id = PartnerByCode(partner);
    if (!id) return Fail("Partenerul " + std::to_string(partner) + " nu exista");
    who = *id;
  }
  return Run("getlistaincasari",
             {{":from", IsoDate(period->first)}, {":to", IsoDate(period->second)}, {":partner", who}});
}

ListResult Session::GetArticoleVandute(const std::string& partner, int32_t warehouse, int32_t year, int32_t month) {
  Begin();
  if (!NeedCompany()) return {1, {}};
  // Unlike GetSoldPart, it searches with the key chosen by SetCautareNPART.
  auto id = FindPartner(db_, company_, partnerKey_, partner);
  if (!id)
    return Fail("Partenerul '" + partner + "' nu exista (cautare dupa " + std::string(KeyName(partnerKey_)) + ")");
  // The warehouse is checked by its number as text, but the query gets the number itself, not the
  // id FindWarehouse returns.
  if (!FindWarehouse(db_, company_, std::to_string(warehouse)))
    return Fail("Gestiunea " + std::to_string(warehouse) + " nu exista");
  // Passing the same month twice covers exactly that month.
  auto period = Period(year, month, year, month);
  if (!period) return {1, {}};
  return Run("GetArticoleVandute", {{":partner", *id},
                                    {":warehouse", int64_t{warehouse}},
                                    {":from", IsoDate(period->first)},
                                    {":to", IsoDate(period->second)}});
}

ListResult Session::GetLastArticoleVandute(const std::string& count, const std::string& partner, int32_t warehouse,
                                           int32_t months) {
  Begin();
  if (!NeedCompany()) return {1, {}};
  // The count arrives as text and must parse to 1 to 10000.
  auto limit = ParseInt(count);
  if (!limit || *limit < 1 || *limit > 10000) return Fail("Numarul de articole '" + count + "' nu este valid (1-10000)");
  auto id = FindPartner(db_, company_, partnerKey_, partner);
  if (!id)
    return Fail("Partenerul '" + partner + "' nu exista (cautare dupa " + std::string(KeyName(partnerKey_)) + ")");
  if (!FindWarehouse(db_, company_, std::to_string(warehouse)))
    return Fail("Gestiunea " + std::to_string(warehouse) + " nu exista");
  if (months < 1 || months > 600) return Fail("Numarul de luni " + std::to_string(months) + " nu este valid (1-600)");
  // The window ends at PeriodEnd and starts `months` months earlier. With months = 3 it spans
  // AddMonths(to, -3) to `to`.
  Date to = PeriodEnd();
  Date from = AddMonths(to, -months);
  return Run("GetLastArticoleVandute", {{":partner", *id},
                                        {":warehouse", int64_t{warehouse}},
                                        {":from", IsoDate(from)},
                                        {":to", IsoDate(to)},
                                        {":limit", *limit}});
}

void Session::SetParamComenziNefacturate(int32_t partner) {
  Begin();
  // Only negative codes are refused here. 0 means all partners, and whether the partner exists is
  // checked later, in GetComenziNefacturate.
  if (partner < 0) throw InvalidArgument("Codul de partener " + std::to_string(partner) + " nu este valid");
  unbilledPartner_ = partner;
  Say(partner == 0 ? std::string("Comenzile nefacturate ale tuturor partenerilor")
                   : "Comenzile nefacturate ale partenerului " + std::to_string(partner));
}

ListResult Session::GetComenziNefacturate() {
  Begin();
  if (!NeedCompany()) return {1, {}};
  sql::Value who = nullptr;
  if (unbilledPartner_ != 0) {
    auto id = PartnerByCode(unbilledPartner_);
    if (!id) return Fail("Partenerul " + std::to_string(unbilledPartner_) + " nu exista (SetParamComenziNefacturate)");
    who = *id;
  }
  return Run("GetComenziNefacturate", {{":partner", who}});
}

ListResult Session::GetInfoBon(int32_t voucher) {
  Begin();
  if (!NeedCompany()) return {1, {}};
  ListResult r = Run("GetInfoBon", {{":number", int64_t{voucher}}});
  // An empty result is reported as a missing voucher, with 1 in the result.
  if (r.rows.empty()) return Fail("Bonul de consum " + std::to_string(voucher) + " nu exista");
  return r;
}

ListResult Session::GetInfoBonExt(int32_t voucher, int32_t warehouse) {
  Begin();
  if (!NeedCompany()) return {1, {}};
  ListResult r = Run("GetInfoBonExt", {{":number", int64_t{voucher}}, {":warehouse", int64_t{warehouse}}});
  if (r.rows.empty())
    return Fail("Bonul de consum " + std::to_string(voucher) + " nu exista in gestiunea " + std::to_string(warehouse));
  return r;
}

ListResult Session::GetInfoIesiri(int32_t document) {
  Begin();
  if (!NeedCompany()) return {1, {}};
  ListResult r = Run("GetInfoIesiri", {{":number", int64_t{document}}});
  if (r.rows.empty()) return Fail("Factura " + std::to_string(document) + " nu exista");
  return r;
}

ListResult Session::GetInfoIesiriExt(int32_t type, int32_t document) {
  Begin();
  if (!NeedCompany()) return {1, {}};
  // Indexed by type - 1, which is valid only after the 1-to-4 check below.
  static constexpr std::string_view kTypes[] = {"factura", "transferul", "bonul de consum", "monetarul"};
  if (type < 1 || type > 4)
    return Fail("Tipul de iesire " + std::to_string(type) +
                " nu este cunoscut (1 facturi, 2 transferuri, 3 bonuri de consum, 4 monetare)");
  ListResult r = Run("GetInfoIesiriExt", {{":type", int64_t{type}}, {":number", int64_t{document}}});
  if (r.rows.empty()) return Fail(std::string(kTypes[type - 1]) + " " + std::to_string(document) + " nu exista");
  return r;
}

ListResult Session::GetTranzactiiInCurs() {
  Begin();
  if (!NeedCompany()) return {1, {}};
  // Needs a working month; the period is that month from its first day to its last.
  if (!month_) return Fail(std::string(kNoMonth));
  return Run("GetTranzactiiInCurs", {{":from", IsoDate(month_->First())}, {":to", IsoDate(month_->Last())}});
}

ListResult Session::GETINVENTORYORDERS(const std::string& unit) {
  Begin();
  if (!NeedCompany()) return {1, {}};
  // Units are checked without the company. A blank unit binds null in place of a code.
  std::string u(base::Trim(unit));
  if (!u.empty() && !sql::QueryInt(db_, "SELECT 1 FROM units WHERE code=?", u))
    return Fail("Unitatea de masura '" + u + "' nu exista");
  return Run("GETINVENTORYORDERS", {{":unit", u.empty() ? sql::Value(nullptr) : sql::Value(u)}});
}

ListResult Session::GetDispozitiiDeLivrare(const std::string& warehouse) {
  Begin();
  if (!NeedCompany()) return {1, {}};
  // Binds the id FindWarehouse returns, not the text the client sent.
  auto id = FindWarehouse(db_, company_, warehouse);
  if (!id) return Fail("Gestiunea '" + warehouse + "' nu exista");
  return Run("GetDispozitiiDeLivrare", {{":warehouse", *id}});
}

ListResult Session::GETPRODUCTS(const std::string& since) {
  Begin();
  if (!NeedCompany()) return {1, {}};
  // A blank `since` binds this lowest timestamp text instead of null; otherwise the parsed moment
  // is bound.
  std::string from = "0000-00-00 00:00:00";
  if (!base::Trim(since).empty()) {
    auto moment = ParseDateTime(since);
    if (!moment) return Fail("Momentul '" + since + "' nu este valid (zz.ll.aaaa hh:mm:ss)");
    from = *moment;
  }
  return Run("GETPRODUCTS", {{":since", from}});
}

ListResult Session::GetInfocmdBon(int32_t order) {
  Begin();
  if (!NeedCompany()) return {1, {}};
  // Both order queries first check for an order with direction 'C' and this number in the company.
  if (!sql::QueryInt(db_, "SELECT 1 FROM orders WHERE company_id=? AND direction='C' AND number=?", company_, order))
    return Fail("Comanda " + std::to_string(order) + " nu exista");
  return Run("GetInfocmdBon", {{":order", int64_t{order}}});
}

ListResult Session::GetInfoCmdBonuri(int32_t order) {
  Begin();
  if (!NeedCompany()) return {1, {}};
  if (!sql::QueryInt(db_, "SELECT 1 FROM orders WHERE company_id=? AND direction='C' AND number=?", company_, order))
    return Fail("Comanda " + std::to_string(order) + " nu exista");
  return Run("GetInfoCmdBonuri", {{":order", int64_t{order}}});
}

// Returns only the rows. Every refusal returns an empty vector with a message, so an empty result
// alone does not show why.
std::vector<std::string> Session::getincasarifactura(int32_t year, int32_t month, int32_t day, int32_t type,
                                                     const std::string& invoice) {
  Begin();
  if (!NeedCompany()) return {};
  Date from{year, month, day};
  // The whole day, month and year must form a real date, which is then bound as :from.
  if (!IsValidDate(from)) {
    Say("Data " + std::to_string(day) + "." + std::to_string(month) + "." + std::to_string(year) + " nu este valida");
    return {};
  }
  if (type != 0 && type != 1) {
    Say("Tipul " + std::to_string(type) + " nu este cunoscut (0 incasari, 1 plati)");
    return {};
  }
  // "111", "FV 111" or "FV111": an optional series, then the number.
  std::string text(base::Trim(invoice));
  // The trailing digits form the number and everything before them is the series, trimmed and
  // uppercased. "fv 111" gives series "FV" and number 111; "111" gives an empty series, which
  // binds null.
  size_t digits = text.size();
  while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9') --digits;
  auto number = ParseInt(std::string_view(text).substr(digits));
  std::string series = base::Upper(base::Trim(std::string_view(text).substr(0, digits)));
  if (!number) {
    Say("Factura '" + invoice + "' nu este valida (serie optionala si numar)");
    return {};
  }
  // Type 0 selects kind INC and type 1 selects PLT.
  return Run("getincasarifactura", {{":kind", std::string(type == 0 ? "INC" : "PLT")},
                                    {":number", *number},
                                    {":series", series.empty() ? sql::Value(nullptr) : sql::Value(series)},
                                    {":from", IsoDate(from)}})
      .rows;
}

ListResult Session::GetStocInitialAmbalaj(int32_t year, int32_t month) {
  Begin();
  if (!NeedCompany()) return {1, {}};
  if (!ValidMonth(year, month))
    return Fail("Luna " + std::to_string(month) + "." + std::to_string(year) + " nu este valida");
  // Binds the first day of the month, so the query gets the stock as it stands before that month.
  return Run("GetStocInitialAmbalaj", {{":before", IsoDate(YearMonth{year, month}.First())}});
}

ListResult Session::GetMiscarriAmbalaje(int32_t year_from, int32_t month_from, int32_t year_to, int32_t month_to) {
  Begin();
  if (!NeedCompany()) return {1, {}};
  auto period = Period(year_from, month_from, year_to, month_to);
  if (!period) return {1, {}};
  return Run("GetMiscarriAmbalaje", {{":from", IsoDate(period->first)}, {":to", IsoDate(period->second)}});
}

HistoryStart Session::GetIstoricvanzari(int32_t partner, int32_t year, int32_t month) {
  Begin();
  // Cleared before any check, so a failed call leaves no lines for GetNextIstoricvanzari.
  history_.clear();
  if (!NeedCompany()) return {1, 0};
  auto id = PartnerByCode(partner);
  if (!id) {
    Say("Partenerul " + std::to_string(partner) + " nu exista");
    return {1, 0};
  }
  if (!ValidMonth(year, month)) {
    Say("Luna " + std::to_string(month) + "." + std::to_string(year) + " nu este valida");
    return {1, 0};
  }
  // Calls RunQuery directly and binds :company itself; the rows are copied into the cursor.
  auto rows = RunQuery(db_, "IstoricVanzari",
                       {{":company", company_}, {":partner", *id}, {":from", IsoDate(YearMonth{year, month}.First())}});
  history_.assign(rows.begin(), rows.end());
  Say("Istoricul vanzarilor are " + std::to_string(history_.size()) + " linii");
  // Returns 0 and the line count, capped at INT32_MAX, or 1 and 0 on failure.
  return {0, static_cast<int32_t>(std::min<size_t>(history_.size(), INT32_MAX))};
}

// Hands out lines in order. end is 1 on the last line, and a call after that returns 1 with empty
// text.
HistoryLine Session::GetNextIstoricvanzari() {
  Begin();
  if (history_.empty()) {
    Say("Nu mai sunt linii in istoricul vanzarilor (GetIstoricvanzari)");
    return {1, ""};
  }
  HistoryLine line{0, std::move(history_.front())};
  history_.pop_front();
  line.end = history_.empty() ? 1 : 0;
  return line;
}

// --- warehouse submissions -----------------------------------------------

int32_t Session::Submit(SubmitOutcome (*submit)(sql::Database&, int64_t, const Records&),
                        const std::vector<std::string>& records) {
  // Shared by the five warehouse submissions with the same signature. It returns 1 only when the
  // submission was accepted.
  Begin();
  if (!NeedCompany()) return 0;
  SubmitOutcome out = submit(db_, company_, records);
  Say(out.messages);
  return out.accepted ? 1 : 0;
}

int32_t Session::SETRECEIVINGLIST(const std::vector<std::string>& records) {
  return Submit(SubmitReceivingList, records);
}

int32_t Session::SetDeliveryOrders(const std::vector<std::string>& records) {
  return Submit(SubmitDeliveryOrders, records);
}

int32_t Session::SETINVENTORYORDERS(const std::vector<std::string>& records) {
  return Submit(SubmitInventoryOrders, records);
}

int32_t Session::setPickedList(const std::vector<std::string>& records) {
  return Submit(SubmitPickedList, records);
}

int32_t Session::ActualizAcceptat(const std::vector<std::string>& records) {
  return Submit(SubmitAcceptances, records);
}

// Takes a document, type and warehouse besides the records, so it cannot go through Submit.
int32_t Session::SetCantReceptii(int32_t document, const std::string& type, int32_t warehouse,
                                 const std::vector<std::string>& records) {
  Begin();
  if (!NeedCompany()) return 0;
  SubmitOutcome out = SubmitReceptionQuantities(db_, company_, document, type, warehouse, records);
  Say(out.messages);
  return out.accepted ? 1 : 0;
}

std::string Session::GETRECEIVINGSTATUS(const std::string& receiving, const std::string& zone,
                                        const std::string& operator_code) {
  Begin();
  // Returns the status text, or "0" when no company is chosen.
  if (!NeedCompany()) return "0";
  StatusOutcome out = ReceivingStatus(db_, company_, receiving, zone, operator_code);
  Say(out.messages);
  return out.status;
}

// --- master data -----------------------------------------------------------

int32_t Session::addpart(const std::string& record) {
  // addpart and ModificaPart return 1 when stored. AddProduct0 and modiproduct use the reverse: 0
  // when stored, 1 otherwise, including when no company is chosen.
  Begin();
  if (!NeedCompany()) return 0;
  RecordOutcome out = AddPartner(db_, company_, record);
  Say(out.messages);
  return out.stored ? 1 : 0;
}

int32_t Session::ModificaPart(const std::string& record) {
  Begin();
  if (!NeedCompany()) return 0;
  RecordOutcome out = ChangePartner(db_, company_, record);
  Say(out.messages);
  return out.stored ? 1 : 0;
}

int32_t Session::AddProduct0(const std::string& record) {
  Begin();
  if (!NeedCompany()) return 1;
  // productClass_ is set by SETCLASA; empty means the new product gets no class.
  RecordOutcome out = AddProduct(db_, company_, record, productClass_);
  Say(out.messages);
  return out.stored ? 0 : 1;
}

int32_t Session::modiproduct(const std::string& record) {
  Begin();
  if (!NeedCompany()) return 1;
  RecordOutcome out = ChangeProduct(db_, company_, record);
  Say(out.messages);
  return out.stored ? 0 : 1;
}

// --- codes, versions, switches --------------------------------------------

int32_t Session::GenCodart() {
  Begin();
  if (!NeedCompany()) return 0;
  // COALESCE gives 1 for a company with no articles. The code is only reported, not reserved.
  auto next = sql::QueryInt(db_, "SELECT COALESCE(MAX(code),0)+1 FROM articles WHERE company_id=?", company_);
  int64_t code = next.value_or(1);
  // Codes above INT32_MAX cannot be returned in the int32 result, so 0 is returned.
  if (code > INT32_MAX) {
    Say("Nu mai exista coduri de articol libere");
    return 0;
  }
  Say("Urmatorul cod de articol liber: " + std::to_string(code));
  return static_cast<int32_t>(code);
}

PartIdResult Session::GetNextPartID() {
  Begin();
  if (!NeedCompany()) return {1, ""};
  // Returned as text with 0 on success, or 1 and empty text without a company. It has no int32
  // cap.
  auto next = sql::QueryInt(db_, "SELECT COALESCE(MAX(code),0)+1 FROM partners WHERE company_id=?", company_);
  return {0, std::to_string(next.value_or(1))};
}

VersionsResult Session::GetVersiuni() {
  Begin();
  Say("Versiunea serverului " + FormatFixed(kServerVersion, 1) + ", versiunea bazei de date " +
      std::to_string(store_.schema_version()));
  // The server version, the schema version as a double, and 1.
  return {kServerVersion, static_cast<double>(store_.schema_version()), 1};
}

void Session::SetCautareNART(const std::string& key) {
  Begin();
  auto parsed = ParseArticleKey(key);
  // Unknown keys throw, and the message lists the accepted names.
  if (!parsed)
    throw InvalidArgument("Cheia de cautare a articolelor '" + key + "' nu este cunoscuta (CodExtern sau CodIntern)");
  articleKey_ = *parsed;
  Say("Articolele se cauta dupa " + std::string(KeyName(articleKey_)));
}

void Session::SetCautareNPART(const std::string& key) {
  Begin();
  auto parsed = ParsePartnerKey(key);
  if (!parsed)
    throw InvalidArgument("Cheia de cautare a partenerilor '" + key +
                          "' nu este cunoscuta (CodExtern, CodIntern sau CodFiscal)");
  partnerKey_ = *parsed;
  Say("Partenerii se cauta dupa " + std::string(KeyName(partnerKey_)));
}

void Session::SETCLASA(const std::string& product_class) {
  Begin();
  std::string code(base::Trim(product_class));
  // A blank class clears the setting and needs no company; a non-blank one does, and throws
  // without one.
  if (code.empty()) {
    productClass_.clear();
    Say("Produsele noi nu primesc nicio clasa");
    return;
  }
  if (company_ == 0) throw InvalidArgument(std::string(kNoCompany));
  sql::Statement s(db_, "SELECT code FROM article_classes WHERE company_id=? AND code=?");
  s.BindAll(company_, code);
  // For an unknown class, the exception lists every class of the company, comma-separated and
  // ordered by code.
  if (!s.Step()) {
    std::string known;
    sql::Statement all(db_, "SELECT code FROM article_classes WHERE company_id=? ORDER BY code");
    all.BindAll(company_);
    while (all.Step()) known += (known.empty() ? "" : ", ") + all.Text(0);
    throw InvalidArgument("Clasa '" + product_class + "' nu exista (clase: " + known + ")");
  }
  // Stores the code as read from article_classes, not the text the client sent.
  productClass_ = s.Text(0);
  Say("Produsele noi primesc clasa " + productClass_);
}

void Session::SETIMPLICITACCEPTAT(int32_t accepted) {
  Begin();
  // Only 0 and 1 are accepted; anything else throws.
  if (accepted != 0 && accepted != 1)
    throw InvalidArgument("Starea acceptata implicita " + std::to_string(accepted) + " nu este 0 sau 1");
  defaultAccepted_ = accepted;
  Say(accepted ? "Receptiile noi sunt acceptate implicit" : "Receptiile noi asteapta acceptarea");
}

CheckDocResult Session::CheckDoc(const std::string& type, const std::string& series, int32_t number) {
  Begin();
  if (!NeedCompany()) return {1, 0};
  struct DocType {
    std::string_view type;
    // Numbered parameters let each query reuse the same three values. Types without a series only
    // test ?2 IS NOT NULL, and for "mon" an empty series matches any series.
    std::string_view sql;  // ?1 company, ?2 series, ?3 number
  };
  static constexpr DocType kTypes[] = {
      {"fact", "SELECT 1 FROM sales WHERE company_id=?1 AND kind='FACT' AND series=?2 AND number=?3"},
      {"mon", "SELECT 1 FROM sales WHERE company_id=?1 AND kind='MON' AND (?2='' OR series=?2) AND number=?3"},
      {"cmd", "SELECT 1 FROM orders WHERE company_id=?1 AND direction='C' AND ?2 IS NOT NULL AND number=?3"},
      {"trez", "SELECT 1 FROM treasury WHERE company_id=?1 AND series=?2 AND number=?3"},
      {"inc", "SELECT 1 FROM treasury WHERE company_id=?1 AND kind='INC' AND series=?2 AND number=?3"},
      {"plt", "SELECT 1 FROM treasury WHERE company_id=?1 AND kind='PLT' AND series=?2 AND number=?3"},
      {"bc", "SELECT 1 FROM vouchers WHERE company_id=?1 AND ?2 IS NOT NULL AND number=?3"},
      {"trf", "SELECT 1 FROM transfers WHERE company_id=?1 AND ?2 IS NOT NULL AND number=?3"},
      {"intr", "SELECT 1 FROM purchases WHERE company_id=?1 AND series=?2 AND number=?3"},
      {"nir", "SELECT 1 FROM purchases WHERE company_id=?1 AND ?2 IS NOT NULL AND nir=?3"},
      {"nc", "SELECT 1 FROM notes WHERE company_id=?1 AND ?2 IS NOT NULL AND number=?3"},
  };
  // Type and series are trimmed and compared in upper case, so "Fact" finds "fact".
  std::string wanted = base::Upper(base::Trim(type));
  for (const DocType& t : kTypes) {
    if (base::Upper(t.type) != wanted) continue;
    std::string s = base::Upper(base::Trim(series));
    sql::Statement q(db_, t.sql);
    q.BindAll(company_, s, int64_t{number});
    bool exists = q.Step();
    Say("Documentul " + std::string(t.type) + " " + s + " " + std::to_string(number) +
        (exists ? " exista" : " nu exista"));
    // A known type returns 0 and whether the document exists. An unknown type returns 1 and 0,
    // with the list of known types.
    return {0, exists ? 1 : 0};
  }
  std::string known;
  for (const DocType& t : kTypes) known += (known.empty() ? "" : ", ") + std::string(t.type);
  Say("Tipul de document '" + type + "' nu este cunoscut (" + known + ")");
  return {1, 0};
}

}  // namespace server
