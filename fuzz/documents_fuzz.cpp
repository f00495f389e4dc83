// The reference server's document-line parsers: an upload's lines checked as
// every document kind against a seeded store (reads only), and the same
// bytes read as a document file's text (GetDocFromFile's decoding).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/logic/doc_file.h"
#include "server/logic/documents.h"
#include "server/store/store.h"

namespace {

// One seeded store for the whole run (seeding takes longer than an input may).
server::Store& TheStore() {
  static server::Store store(":memory:");
  return store;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheStore();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  server::Store& store = TheStore();
  static const int64_t company =
      *server::sql::QueryInt(store.db(), "SELECT id FROM companies WHERE name='Agromec Banat SA'");
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = server::SplitLines(server::DecodeText(bytes));
  server::DocContext context{store.db(), company, server::YearMonth{2024, 12}};
  for (server::DocKind kind : server::kAllDocKinds) server::CheckDocuments(context, kind, lines);
  return 0;
}
