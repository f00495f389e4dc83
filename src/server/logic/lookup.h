// Resolving the codes that documents and queries name partners, articles and
// warehouses by. Which partner and article code counts is the session's
// search key (SetCautareNPART / SetCautareNART).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "server/store/sqlite.h"

namespace server {

enum class PartnerKey { CodIntern, CodExtern, CodFiscal };
enum class ArticleKey { CodIntern, CodExtern };

// "CodIntern", "CodExtern", "CodFiscal" (letter case ignored); nullopt else.
std::optional<PartnerKey> ParsePartnerKey(std::string_view word);
std::optional<ArticleKey> ParseArticleKey(std::string_view word);
std::string_view KeyName(PartnerKey key);
std::string_view KeyName(ArticleKey key);

// Fiscal codes compare without blanks and letter case: "RO 1234567" = "ro1234567".
std::string NormalizeFiscalCode(std::string_view code);

// Row ids (partners.id, articles.id, warehouses.id) or nullopt when unknown.
std::optional<int64_t> FindPartner(sql::Database& db, int64_t company, PartnerKey key,
                                   std::string_view code);
std::optional<int64_t> FindArticle(sql::Database& db, int64_t company, ArticleKey key,
                                   std::string_view code);
// A warehouse by its symbol ("DEP") or its numeric code ("3333").
std::optional<int64_t> FindWarehouse(sql::Database& db, int64_t company, std::string_view code);

}  // namespace server
