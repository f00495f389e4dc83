// The store's tables, as one script run inside the creating transaction.
#pragma once

#include <string_view>

namespace server {

// Company data carries company_id; the national nomenclatures (localities,
// currencies, banks, units, chart of accounts) are shared. Dates are ISO text
// (yyyy-mm-dd), amounts and quantities REAL.
std::string_view SchemaSql();

}  // namespace server
