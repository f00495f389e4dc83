// The sample data of a new store: three companies with their working months,
// the nomenclatures, and documents of every kind, so that every operation
// answers with rows for the console's sample inputs (see docs/server.md).
#pragma once

#include "server/store/sqlite.h"

namespace server {

// Fills an empty schema; runs inside the caller's transaction.
void SeedStore(sql::Database& db);

}  // namespace server
