// The list and report queries: one table row per query (its name and its
// SQL), run by one routine that binds the named parameters and turns every
// row into one line of `;`-separated columns. The columns of each query are
// listed in docs/server.md.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/store/sqlite.h"

namespace server {

using QueryParams = std::vector<std::pair<std::string_view, sql::Value>>;

// Runs the query called `name` (an operation name such as "GetParteneri", or
// "IstoricVanzari" for the sales history). `params` bind the query's named
// parameters (":company", ":partner", ...); a parameter the query does not
// use is ignored. Throws std::logic_error for an unknown name or a parameter
// the query uses but is not given (pass nullptr for NULL), sql::Error for a
// failing query.
std::vector<std::string> RunQuery(sql::Database& db, std::string_view name, const QueryParams& params);

// The named parameters the query takes, ":company" included.
std::vector<std::string> QueryParameters(std::string_view name);
// True when the query reads company data (it takes :company); the national
// nomenclatures (localities, currencies, banks, units) do not.
bool QueryNeedsCompany(std::string_view name);

}  // namespace server
