/*
 * Turns search-key words into PartnerKey/ArticleKey values and back, and resolves partner, article
 * and warehouse codes to row ids within one company. Every lookup trims the code first and answers
 * nullopt for an empty code or when no row matches. A numeric internal code must parse as an
 * integer before any query runs.
 */
#include "server/logic/lookup.h"
#include "base/ascii.h"

#include "server/logic/text.h"

namespace server {

// The word is compared case-insensitively against KeyName of each key. "codfiscal" therefore
// parses to CodFiscal, and KeyName of the result gives the canonical spelling back.
std::optional<PartnerKey> ParsePartnerKey(std::string_view word) {
  for (PartnerKey k : {PartnerKey::CodIntern, PartnerKey::CodExtern, PartnerKey::CodFiscal})
    if (base::EqualsIgnoreCase(word, KeyName(k))) return k;
  return std::nullopt;
}

std::optional<ArticleKey> ParseArticleKey(std::string_view word) {
  for (ArticleKey k : {ArticleKey::CodIntern, ArticleKey::CodExtern})
    if (base::EqualsIgnoreCase(word, KeyName(k))) return k;
  return std::nullopt;
}

std::string_view KeyName(PartnerKey key) {
  switch (key) {
    case PartnerKey::CodIntern: return "CodIntern";
    case PartnerKey::CodExtern: return "CodExtern";
    case PartnerKey::CodFiscal: return "CodFiscal";
  }
  // Reached only for a value outside the three enumerators.
  return "";
}

std::string_view KeyName(ArticleKey key) {
  // Any value other than CodIntern is named CodExtern.
  return key == ArticleKey::CodIntern ? "CodIntern" : "CodExtern";
}

// Upper-cases first, then drops only spaces and tabs: "ro 12\t3" becomes "RO123".
std::string NormalizeFiscalCode(std::string_view code) {
  std::string out;
  for (char c : base::Upper(code))
    if (c != ' ' && c != '\t') out += c;
  return out;
}

std::optional<int64_t> FindPartner(sql::Database& db, int64_t company, PartnerKey key,
                                   std::string_view code) {
  code = base::Trim(code);
  if (code.empty()) return std::nullopt;
  switch (key) {
    case PartnerKey::CodIntern: {
      // An internal code that does not parse, such as "A12", gives nullopt without touching the
      // database.
      auto number = ParseInt(code);
      if (!number) return std::nullopt;
      return sql::QueryInt(db, "SELECT id FROM partners WHERE company_id=? AND code=?", company, *number);
    }
    case PartnerKey::CodExtern:
      // External codes may repeat among a company's partners; ORDER BY id makes the lowest id win.
      return sql::QueryInt(db, "SELECT id FROM partners WHERE company_id=? AND ext_code=? ORDER BY id LIMIT 1",
                           company, code);
    case PartnerKey::CodFiscal:
      // The SQL applies the same upper-casing and blank removal to the stored code as
      // NormalizeFiscalCode does to the input. Partners with an empty fiscal code are excluded.
      return sql::QueryInt(db,
                           "SELECT id FROM partners WHERE company_id=? AND fiscal_code<>'' AND "
                           "upper(replace(replace(fiscal_code,' ',''),char(9),''))=? ORDER BY id LIMIT 1",
                           company, NormalizeFiscalCode(code));
  }
  return std::nullopt;
}

std::optional<int64_t> FindArticle(sql::Database& db, int64_t company, ArticleKey key,
                                   std::string_view code) {
  code = base::Trim(code);
  if (code.empty()) return std::nullopt;
  if (key == ArticleKey::CodIntern) {
    auto number = ParseInt(code);
    if (!number) return std::nullopt;
    return sql::QueryInt(db, "SELECT id FROM articles WHERE company_id=? AND code=?", company, *number);
  }
  return sql::QueryInt(db, "SELECT id FROM articles WHERE company_id=? AND ext_code=?", company, code);
}

std::optional<int64_t> FindWarehouse(sql::Database& db, int64_t company, std::string_view code) {
  code = base::Trim(code);
  if (code.empty()) return std::nullopt;
  // A numeric code is tried as the warehouse code first. If no warehouse has it, the text is tried
  // again as a symbol, so "3333" can still match a warehouse whose symbol is "3333".
  if (auto number = ParseInt(code))
    if (auto id = sql::QueryInt(db, "SELECT id FROM warehouses WHERE company_id=? AND code=?", company, *number))
      return id;
  return sql::QueryInt(db, "SELECT id FROM warehouses WHERE company_id=? AND symbol=?", company, code);
}

}  // namespace server
