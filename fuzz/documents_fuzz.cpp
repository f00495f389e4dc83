// The reference server's document-line parsers: an upload's lines checked as
// every document kind against a seeded store (reads only), and the same
// bytes read as a document file's text (GetDocFromFile's decoding).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "seeded_store.h"
#include "server/logic/doc_file.h"
#include "server/logic/documents.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SampleCompany();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  server::Store& store = fuzz::SeededStore();
  const int64_t company = fuzz::SampleCompany();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = server::SplitLines(server::DecodeText(bytes));
  server::DocContext context{store.db(), company, server::YearMonth{2024, 12}};
  for (server::DocKind kind : server::kAllDocKinds) server::CheckDocuments(context, kind, lines);
  return 0;
}
