// The reference server's store for the fuzz targets that check input against
// master data: seeded once per run (seeding takes longer than an input may),
// and the sample company every input is checked for.
#pragma once

#include <cstdint>

#include "server/store/store.h"

namespace fuzz {

inline server::Store& SeededStore() {
  static server::Store store(":memory:");
  return store;
}

inline int64_t SampleCompany() {
  static const int64_t company =
      *server::sql::QueryInt(SeededStore().db(), "SELECT id FROM companies WHERE name='Agromec Banat SA'");
  return company;
}

}  // namespace fuzz
