// Record lists of the warehouse flows: receiving lists and delivery orders
// (one layout), inventory orders, picked lists, acceptances of receptions and
// reception quantities; and the status of a receiving. Each list is checked
// whole (every problem named "Inregistrarea N: campul K (...)") and stored in
// one transaction only when every record is good. Layouts: docs/server.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/store/sqlite.h"

namespace server {

struct SubmitOutcome {
  bool accepted = false;
  std::vector<std::string> messages;
};

using Records = std::vector<std::string>;

// 11 fields: Linie;Document;CodBare;Lot;Cantitate;UM;Paleti;Colete;Stare;Obs;Obs2
SubmitOutcome SubmitReceivingList(sql::Database& db, int64_t company, const Records& records);
SubmitOutcome SubmitDeliveryOrders(sql::Database& db, int64_t company, const Records& records);
// 8 fields: Referinta;Numar;Moment;Linie;CodBare;Lot;Cantitate;Obs
SubmitOutcome SubmitInventoryOrders(sql::Database& db, int64_t company, const Records& records);
// 7 fields: Dispozitie;Comanda;Articol;Cantitate;UM;Gestiune;Stare
SubmitOutcome SubmitPickedList(sql::Database& db, int64_t company, const Records& records);
// 4 fields: NIR;Data;Operator;Cantitate
SubmitOutcome SubmitAcceptances(sql::Database& db, int64_t company, const Records& records);
// 3 fields: Linie;Colete;Cantitate, for reception `document` of `type` "NIR"
// in the warehouse with numeric code `warehouse`.
SubmitOutcome SubmitReceptionQuantities(sql::Database& db, int64_t company, int64_t document,
                                        const std::string& type, int64_t warehouse, const Records& records);

struct StatusOutcome {
  std::string status;  // "0" when the receiving is unknown
  std::vector<std::string> messages;
};
StatusOutcome ReceivingStatus(sql::Database& db, int64_t company, const std::string& receiving,
                              const std::string& zone, const std::string& operator_code);

// Most records accepted in one list.
inline constexpr size_t kMaxRecords = 100000;

}  // namespace server
