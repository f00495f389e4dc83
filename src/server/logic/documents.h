// The nine kinds of documents that the console uploads with SendDocFile and
// imports with the Verif.../Import... pairs: their line formats (one table
// row per kind, see docs/documents.md), the check of uploaded lines against
// the store, and the import that writes them.
//
// A document line is `MARKER;field;field;...`; the marker names the kind, so
// one upload may hold several kinds and each check takes only its own lines.
// Lines that are empty or start with '#' are comments.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/logic/lookup.h"
#include "server/store/sqlite.h"
#include "server/logic/text.h"

namespace server {

enum class DocKind { Facturi, Comenzi, Incasari, BonuriConsum, Transferuri, Intrari, Monetare, NoteContabile, Plati };

inline constexpr DocKind kAllDocKinds[] = {
    DocKind::Facturi,     DocKind::Comenzi,  DocKind::Incasari,      DocKind::BonuriConsum, DocKind::Transferuri,
    DocKind::Intrari,     DocKind::Monetare, DocKind::NoteContabile, DocKind::Plati};

// "FACT", "CMD", "INC", "BC", "TRF", "INTR", "MON", "NC", "PLT".
std::string_view Marker(DocKind kind);
// The line layout as documented, e.g. "FACT;Serie;Numar;Data;...".
std::string Layout(DocKind kind);

// What a check and an import work against.
struct DocContext {
  sql::Database& db;
  int64_t company = 0;
  // Every date must fall in this month; nullopt accepts any date (seeding).
  std::optional<YearMonth> month;
  PartnerKey partner_key = PartnerKey::CodIntern;
  ArticleKey article_key = ArticleKey::CodExtern;
  // The accepted state that imported purchase entries get.
  int default_accepted = 1;
};

struct DocOutcome {
  bool valid = false;
  int documents = 0;  // documents of the kind found (check) or written (import)
  int lines = 0;      // lines of the kind
  std::vector<std::string> messages;
};

// Checks the lines of `kind` among `upload`: field count, values, known
// partner, article and warehouse codes, dates in the working month,
// consistent headers of multi-line documents, and documents not yet in the
// store. Every problem is a message "Linia N: ..." with N counted from 1 in
// the upload. Reads only.
DocOutcome CheckDocuments(const DocContext& ctx, DocKind kind, const std::vector<std::string>& upload);

// Checks, then writes all documents of the kind in one transaction (all or
// nothing). An invalid upload writes nothing and answers valid = false with
// the check's messages.
DocOutcome ImportDocuments(const DocContext& ctx, DocKind kind, const std::vector<std::string>& upload);

// For filling a new store: checks and writes inside the caller's transaction;
// throws std::logic_error with the messages when the lines are invalid.
int WriteDocumentsInTransaction(const DocContext& ctx, DocKind kind, const std::vector<std::string>& lines);

// The longest document line accepted; longer lines are reported, not read.
inline constexpr size_t kMaxLineLength = 4096;

}  // namespace server
