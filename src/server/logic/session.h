// What one server object (one console connection) works with: the company,
// working month and reference date it acts on, its search keys and defaults,
// the uploaded document lines, the sales-history cursor, and the message list
// of its last operation. One method per operation of IVostelObject, in plain
// types; every method except GetErori replaces the message list.
//
// Outcomes keep the senses the console expects (docs/server.md lists them):
// list queries 0 = rows; SetNumeFirma/SetLunaLucru 0 = refused; checks 0 =
// invalid; addpart/ModificaPart 0 = not stored; AddProduct0/modiproduct
// 1 = refused, 0 = done; warehouse lists 0 = refused; SetCantReceptii
// 1 = accepted; GETRECEIVINGSTATUS "0" = refused; GetVersiuni 0 = failure;
// GetNextPartID and CheckDoc 0 = answered.
//
// Operations without an outcome throw InvalidArgument for a value they
// cannot take; store failures throw sql::Error. Not thread-safe: the owner
// serialises calls.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/logic/doc_file.h"
#include "server/logic/documents.h"
#include "server/logic/lookup.h"
#include "server/store/store.h"
#include "server/logic/text.h"
#include "server/logic/warehouse.h"

namespace server {

// A value that an operation without an outcome cannot take.
class InvalidArgument : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ListResult {
  int32_t status = 0;  // 0: rows valid
  std::vector<std::string> rows;
};
struct PartIdResult {
  int32_t status = 0;
  std::string id;
};
struct VersionsResult {
  double server = 0;
  double store = 0;
  int32_t status = 0;  // non-zero: both valid
};
struct CheckDocResult {
  int32_t status = 0;
  int32_t exists = 0;
};
struct HistoryStart {
  int32_t status = 0;
  int32_t count = 0;
};
struct HistoryLine {
  int32_t end = 0;  // non-zero on the last line
  std::string line;
};

class Session {
 public:
  // The version GetVersiuni reports as the first number.
  static constexpr double kServerVersion = 1.0;
  // Most lines and bytes one upload may hold.
  static constexpr size_t kMaxUploadLines = 200000;
  static constexpr size_t kMaxUploadBytes = 64u * 1024 * 1024;

  Session(Store& store, DocumentFolders folders);

  // Message list of the last operation; does not replace it.
  std::vector<std::string> GetErori() const { return messages_; }
  // Replaces the message list with one refusal (for arguments the caller's
  // adapter could not read) and returns it.
  void Refuse(std::string message);

  // Company, month, reference date.
  std::vector<std::string> GetFirme();
  std::vector<std::string> GetLuni(const std::string& company);
  int32_t SetNumeFirma(const std::string& company);
  int32_t SetLunaLucru(int32_t year, int32_t month);
  void SetDataReferinta(const std::string& date);

  // Documents.
  void SendDocFile(std::vector<std::string> lines);
  int32_t Verif(DocKind kind);
  int32_t Import(DocKind kind);
  int32_t GetDocFromFile(const std::string& path);

  // List queries that take no input: the query named like the operation.
  // Throws std::logic_error for a query that needs more than the company.
  ListResult List(std::string_view operation);
  ListResult GetSoldPart(const std::string& fiscal_code);
  ListResult GetDetaliisold(const std::string& fiscal_code);
  ListResult getsolduri();
  ListResult GetPretArt(const std::string& article, const std::string& category);
  ListResult getlistaincasari(int32_t year_from, int32_t month_from, int32_t year_to, int32_t month_to,
                              int32_t partner);
  ListResult GetArticoleVandute(const std::string& partner, int32_t warehouse, int32_t year, int32_t month);
  ListResult GetLastArticoleVandute(const std::string& count, const std::string& partner, int32_t warehouse,
                                    int32_t months);
  void SetParamComenziNefacturate(int32_t partner);
  ListResult GetComenziNefacturate();
  ListResult GetInfoBon(int32_t voucher);
  ListResult GetInfoBonExt(int32_t voucher, int32_t warehouse);
  ListResult GetInfoIesiri(int32_t document);
  ListResult GetInfoIesiriExt(int32_t type, int32_t document);
  ListResult GetTranzactiiInCurs();
  ListResult GETINVENTORYORDERS(const std::string& unit);
  ListResult GetDispozitiiDeLivrare(const std::string& warehouse);
  ListResult GETPRODUCTS(const std::string& since);
  ListResult GetInfocmdBon(int32_t order);
  ListResult GetInfoCmdBonuri(int32_t order);
  std::vector<std::string> getincasarifactura(int32_t year, int32_t month, int32_t day, int32_t type,
                                              const std::string& invoice);
  ListResult GetStocInitialAmbalaj(int32_t year, int32_t month);
  ListResult GetMiscarriAmbalaje(int32_t year_from, int32_t month_from, int32_t year_to, int32_t month_to);
  HistoryStart GetIstoricvanzari(int32_t partner, int32_t year, int32_t month);
  HistoryLine GetNextIstoricvanzari();

  // Warehouse submissions.
  int32_t SETRECEIVINGLIST(const std::vector<std::string>& records);
  int32_t SetDeliveryOrders(const std::vector<std::string>& records);
  int32_t SETINVENTORYORDERS(const std::vector<std::string>& records);
  int32_t setPickedList(const std::vector<std::string>& records);
  int32_t ActualizAcceptat(const std::vector<std::string>& records);
  int32_t SetCantReceptii(int32_t document, const std::string& type, int32_t warehouse,
                          const std::vector<std::string>& records);
  std::string GETRECEIVINGSTATUS(const std::string& receiving, const std::string& zone,
                                 const std::string& operator_code);

  // Master data.
  int32_t addpart(const std::string& record);
  int32_t ModificaPart(const std::string& record);
  int32_t AddProduct0(const std::string& record);
  int32_t modiproduct(const std::string& record);

  // Codes, versions, switches.
  int32_t GenCodart();
  PartIdResult GetNextPartID();
  VersionsResult GetVersiuni();
  void SetCautareNART(const std::string& key);
  void SetCautareNPART(const std::string& key);
  void SETCLASA(const std::string& product_class);
  void SETIMPLICITACCEPTAT(int32_t accepted);
  CheckDocResult CheckDoc(const std::string& type, const std::string& series, int32_t number);

  // State, for tests and diagnostics.
  int64_t company_id() const { return company_; }
  std::optional<YearMonth> month() const { return month_; }
  const std::vector<std::string>& upload() const { return upload_; }

 private:
  void Begin() { messages_.clear(); }
  void Say(std::string message) { messages_.push_back(std::move(message)); }
  void Say(const std::vector<std::string>& messages);
  bool NeedCompany();
  // A check or import needs a company, a working month and uploaded lines;
  // says which is missing.
  bool ReadyForDocuments();
  // Runs one warehouse list submission for the current company: 1 accepted, 0 refused.
  int32_t Submit(SubmitOutcome (*submit)(sql::Database&, int64_t, const Records&),
                 const std::vector<std::string>& records);
  ListResult Fail(std::string message);
  ListResult Run(std::string_view query, std::vector<std::pair<std::string_view, sql::Value>> params = {});
  DocContext Context();
  // The end of the period that date-relative queries look back from: the
  // reference date, else the end of the working month, else today.
  Date PeriodEnd() const;
  std::optional<std::pair<Date, Date>> Period(int32_t year_from, int32_t month_from, int32_t year_to,
                                              int32_t month_to);
  std::optional<int64_t> PartnerByCode(int64_t code);

  Store& store_;
  sql::Database& db_;
  DocumentFolders folders_;
  int64_t company_ = 0;
  std::string companyName_;
  std::optional<YearMonth> month_;
  std::optional<Date> referenceDate_;
  PartnerKey partnerKey_ = PartnerKey::CodIntern;
  ArticleKey articleKey_ = ArticleKey::CodExtern;
  std::string productClass_;
  int defaultAccepted_ = 1;
  int64_t unbilledPartner_ = 0;  // 0: every partner
  std::vector<std::string> upload_;
  std::deque<std::string> history_;
  std::vector<std::string> messages_;
};

}  // namespace server
