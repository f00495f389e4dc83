// The reference server's record parsers (addpart, ModificaPart, AddProduct0,
// modiproduct): one `;` line checked field by field against a seeded store.
// A record that passes is stored, so the store fills as the run goes on.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "seeded_store.h"
#include "server/logic/record_reader.h"
#include "server/logic/records.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SampleCompany();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  server::Store& store = fuzz::SeededStore();
  const int64_t company = fuzz::SampleCompany();
  if (size < 1) return 0;
  std::string_view record(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
      server::AddPartner(store.db(), company, record);
      break;
    case 1:
      server::ChangePartner(store.db(), company, record);
      break;
    case 2:
      server::AddProduct(store.db(), company, record, "MARFA");
      break;
    case 3:
      server::ChangeProduct(store.db(), company, record);
      break;
    default: {
      // Every typed read of the field reader over a record of any shape.
      server::RecordReader reader(record, 8);
      reader.Text(1, "Text", true);
      reader.Int(2, "Int", true, INT32_MIN, INT32_MAX);
      reader.Decimal(3, "Decimal", false, -1e15, 1e15);
      reader.Flag(4, "Flag", false);
      reader.Digits(5, "Digits", false, 2, 13);
      reader.Code(6, "Code", false, 20, "-_.");
      reader.Phone(7, "Phone");
      reader.Kind(8, "Kind", false);
      reader.County(8, "County");
      reader.List(1);
    }
  }
  return 0;
}
