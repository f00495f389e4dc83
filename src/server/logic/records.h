// Partner and product records (addpart, ModificaPart, AddProduct0,
// modiproduct): one `;`-separated line each, some partner fields lists
// joined by `~`. Field tables are in docs/server.md. A record is checked as
// a whole (every problem gets a message naming its field) and stored in one
// transaction only when it is good.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/store/sqlite.h"

namespace server {

struct RecordOutcome {
  bool stored = false;
  std::vector<std::string> messages;
};

// 29 fields; adds a partner with a new internal code.
RecordOutcome AddPartner(sql::Database& db, int64_t company, std::string_view record);
// 26 fields; changes the partner with the external code of field 1, or adds
// one with the next internal code when there is none.
RecordOutcome ChangePartner(sql::Database& db, int64_t company, std::string_view record);
// 7 fields; adds a product of class `product_class` ("" = none).
RecordOutcome AddProduct(sql::Database& db, int64_t company, std::string_view record,
                         std::string_view product_class);
// 5 fields; changes the external code, name, price and unit of a product
// (empty fields leave the value as it is).
RecordOutcome ChangeProduct(sql::Database& db, int64_t company, std::string_view record);

}  // namespace server
