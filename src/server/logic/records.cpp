/*
 * Turns client records into partner and article rows. Each routine reads every field through a
 * RecordReader and adds its own database checks: referenced banks, currencies, units, price
 * categories and persons, and duplicate codes. If any check failed it returns Refused with all
 * collected messages; only then does it write, inside one sql::Transaction committed at the end.
 * Optional values are dereferenced only after ok(), because a required read that yields nullopt
 * always records a problem. Success returns a RecordOutcome with one summary message.
 */
#include "server/logic/records.h"
#include "base/ascii.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>
#include <span>

#include "server/logic/record_reader.h"
#include "server/logic/text.h"

namespace server {

namespace {

// The details column as stored. A record field is not always valid UTF-8 (a
// client may send any bytes); such bytes are stored as U+FFFD rather than
// failing the whole call.
std::string DetailsText(const nlohmann::json& details) {
  return details.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// True when the query yields a row; `value` is bound to its single placeholder.
bool Exists(sql::Database& db, std::string_view query, const std::string& value) {
  return sql::QueryInt(db, query, value).has_value();
}

// The reader's messages followed by the closing "not saved" line; the success flag keeps
// RecordOutcome's default.
RecordOutcome Refused(const RecordReader& r) {
  RecordOutcome out;
  out.messages = r.problems();
  out.messages.push_back("Inregistrarea nu a fost salvata");
  return out;
}

}  // namespace

RecordOutcome AddPartner(sql::Database& db, int64_t company, std::string_view record) {
  // 29 fields. All of them are read and checked before any return, so the client sees every
  // problem of the record in one answer.
  RecordReader r(record, 29);
  if (!r.shape_ok()) return Refused(r);
  auto code = r.Int(1, "Cod", true, 1, 2147483647);
  std::string name = r.Text(2, "Denumire", true);
  std::string fiscal = r.Text(3, "CodFiscal", false, 20);
  std::string locality = r.Text(4, "Localitate", true, 60);
  std::string address = r.Text(5, "Adresa", false, 200);
  std::string phone = r.Phone(6, "Telefon");
  std::string fax = r.Phone(7, "Fax");
  std::string kind = r.Kind(8, "TipPartener", true);
  std::string trade_register = r.Text(9, "RegistrulComertului", false, 30);
  std::string bank = r.Text(10, "Banca", false, 10);
  // Reference checks run only on non-empty values; an empty optional reference is stored as empty.
  if (!bank.empty() && !Exists(db, "SELECT 1 FROM banks WHERE code=?", bank))
    r.Problem(10, "Banca", "banca '" + bank + "' nu exista");
  std::string iban = base::Upper(r.Text(11, "ContIBAN", false, 34));
  // After upper-casing, an IBAN needs at least 15 characters, a capital letter first and digits in
  // positions 3 and 4, so "ro12..." is checked as "RO12...".
  if (!iban.empty() && (iban.size() < 15 || !std::isupper(static_cast<unsigned char>(iban[0])) ||
                        !IsDigits(iban.substr(2, 2))))
    r.Problem(11, "ContIBAN", "'" + iban + "' nu este un cont IBAN");
  std::string email = r.Text(12, "Email", false, 80);
  // Only the presence of '@' is checked.
  if (!email.empty() && email.find('@') == std::string::npos)
    r.Problem(12, "Email", "'" + email + "' nu este o adresa de e-mail");
  std::string contact = r.Text(13, "PersoanaContact", false);
  std::string ext_code = r.Text(14, "CodExtern", false, 20);
  std::string remark = r.Text(15, "Observatii", false, 200);
  std::string category = r.Text(16, "CategoriePret", false, 10);
  if (!category.empty() &&
      !sql::QueryInt(db, "SELECT 1 FROM price_categories WHERE company_id=? AND code=?", company, category))
    r.Problem(16, "CategoriePret", "categoria de pret '" + category + "' nu exista");
  auto vat_payer = r.Flag(17, "PlatitorTVA", true);
  auto payment_days = r.Int(18, "TermenPlata", false, 0, 365);
  auto discount = r.Decimal(19, "Discount", false, 0, 100);
  auto agent = r.Int(20, "Agent", false, 1, 2147483647);
  if (agent && !sql::QueryInt(db, "SELECT 1 FROM persons WHERE company_id=? AND code=?", company, *agent))
    r.Problem(20, "Agent", "persoana " + std::to_string(*agent) + " nu exista");
  std::string zone = r.Text(21, "Zona", false, 30);
  std::string route = r.Text(22, "Ruta", false, 30);
  auto credit = r.Decimal(23, "LimitaCredit", false, 0, 1e9);
  std::string account = r.Text(24, "ContAnalitic", false, 20);
  std::string county = r.County(25, "Judet");
  // Field 26 repeats the kind and is compared with field 8 only when both are given.
  std::string kind2 = r.Kind(26, "TipPartener", false);
  if (!kind2.empty() && kind2 != kind && !kind.empty())
    r.Problem(26, "TipPartener", "'" + kind2 + "' difera de campul 8 ('" + kind + "')");
  auto nonresident = r.Flag(27, "Nerezident", false);
  std::string currency = base::Upper(r.Text(28, "Moneda", false, 3));
  if (!currency.empty() && !Exists(db, "SELECT 1 FROM currencies WHERE code=?", currency))
    r.Problem(28, "Moneda", "moneda '" + currency + "' nu exista");
  std::string remark2 = r.Text(29, "Observatii2", false, 200);

  if (code && sql::QueryInt(db, "SELECT 1 FROM partners WHERE company_id=? AND code=?", company, *code))
    r.Problem(1, "Cod", "partenerul cu codul " + std::to_string(*code) + " exista deja");
  // An empty external code defaults to the numeric code as text: code 42 gives "42", which must
  // then be free as well.
  if (ext_code.empty() && code) ext_code = std::to_string(*code);
  if (!ext_code.empty() &&
      sql::QueryInt(db, "SELECT 1 FROM partners WHERE company_id=? AND ext_code=?", company, ext_code))
    r.Problem(14, "CodExtern", "codul extern '" + ext_code + "' este folosit de alt partener");
  if (!r.ok()) return Refused(r);

  // Fields with no column of their own go into the details JSON; absent optional numbers are
  // stored there as 0, as they are in the columns.
  nlohmann::json details = {{"fax", fax},           {"banca", bank},     {"iban", iban},
                            {"email", email},       {"categorie_pret", category},
                            {"discount", discount.value_or(0)},          {"agent", agent.value_or(0)},
                            {"ruta", route},        {"cont", account},   {"nerezident", nonresident.value_or(0)},
                            {"moneda", currency},   {"observatii2", remark2}};
  sql::Transaction tx(db);
  sql::Statement(db,
                 "INSERT INTO partners(company_id,code,ext_code,name,fiscal_code,trade_register,locality,county,"
                 "address,phone,contact,kind,vat_payer,payment_days,credit_limit,zone,remark,details,modified) "
                 "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
      .BindAll(company, *code, ext_code, name, fiscal, trade_register, locality, county, address, phone, contact,
               kind, *vat_payer, payment_days.value_or(0), credit.value_or(0), zone, remark, DetailsText(details),
               NowUtc())
      .Run();
  tx.Commit();
  return {true, {"Partenerul " + std::to_string(*code) + " (" + name + ") a fost adaugat"}};
}

RecordOutcome ChangePartner(sql::Database& db, int64_t company, std::string_view record) {
  // 26 fields. The partner is found by its external code (field 1), not by number, and is created
  // when none matches.
  RecordReader r(record, 26);
  if (!r.shape_ok()) return Refused(r);
  std::string ext_code = r.Text(1, "CodExtern", true, 20);
  std::string name = r.Text(2, "Denumire", true);
  std::string fiscal = r.Text(3, "CodFiscal", false, 20);
  std::string locality = r.Text(4, "Localitate", true, 60);
  std::string address = r.Text(5, "Adresa", false, 200);
  std::string phone = r.Phone(6, "Telefon");
  std::string contact = r.Text(7, "PersoanaContact", false);
  std::string fax = r.Phone(8, "Fax");
  std::string email = r.Text(9, "Email", false, 80);
  if (!email.empty() && email.find('@') == std::string::npos)
    r.Problem(9, "Email", "'" + email + "' nu este o adresa de e-mail");
  auto vat_payer = r.Flag(10, "PlatitorTVA", true);
  std::string trade_register = r.Text(11, "RegistrulComertului", false, 30);
  std::string remark = r.Text(12, "Observatii", false, 200);
  auto payment_days = r.Int(17, "TermenPlata", false, 0, 365);
  std::string zone = r.Text(23, "Zona", false, 30);
  std::string county = r.County(25, "Judet");
  std::string kind = r.Kind(26, "TipPartener", true);

  // Two groups of lists read in parallel: the partner's delegates (13-16)
  // and its shops (18-22 and 24).
  struct ListField {
    int field;
    std::string_view name;
  };
  static constexpr ListField kDelegates[] = {
      {13, "RolDelegat"}, {14, "NumeDelegat"}, {15, "LocalitateDelegat"}, {16, "NumarDelegat"}};
  static constexpr ListField kShops[] = {{18, "NumeMagazin"},       {19, "AdresaMagazin"},
                                         {20, "NumarMagazin"},      {21, "LocalitateMagazin"},
                                         {22, "MagazinActiv"},      {24, "JudetMagazin"}};
  // Each group's lists must have the same number of `~` items, since item i of every list
  // describes the same delegate or shop. On a mismatch one problem is filed on the group's first
  // field listing every size, e.g. "(13: 2, 14: 1, 15: 0, 16: 0)". The group is then reset to
  // empty lists so the item checks below skip it.
  auto read_group = [&](std::span<const ListField> group) {
    std::vector<std::vector<std::string>> lists;
    for (const auto& f : group) lists.push_back(r.List(f.field));
    bool same = std::all_of(lists.begin(), lists.end(), [&](const auto& l) { return l.size() == lists[0].size(); });
    if (!same) {
      std::string sizes;
      for (size_t i = 0; i < lists.size(); ++i)
        sizes += (i ? ", " : "") + std::to_string(group[i].field) + ": " + std::to_string(lists[i].size());
      r.Problem(group[0].field, group[0].name,
                "listele citite in paralel au lungimi diferite (" + sizes + ")");
      lists.assign(group.size(), {});
    }
    return lists;
  };
  auto delegates = read_group(kDelegates);
  auto shops = read_group(kShops);
  // These indexes point into the group arrays, not at field numbers: delegates[3] is field 16,
  // shops[2] is field 20, shops[4] is field 22.
  for (size_t i = 0; i < delegates[0].size(); ++i) {
    if (delegates[0][i].empty()) r.Problem(13, "RolDelegat", "elementul " + std::to_string(i + 1) + " este gol");
    if (delegates[1][i].empty()) r.Problem(14, "NumeDelegat", "elementul " + std::to_string(i + 1) + " este gol");
    if (!delegates[3][i].empty() && !IsDigits(delegates[3][i]))
      r.Problem(16, "NumarDelegat", "elementul " + std::to_string(i + 1) + " ('" + delegates[3][i] +
                                        "') nu este un numar");
  }
  for (size_t i = 0; i < shops[0].size(); ++i) {
    if (shops[0][i].empty()) r.Problem(18, "NumeMagazin", "elementul " + std::to_string(i + 1) + " este gol");
    if (!shops[2][i].empty() && !IsDigits(shops[2][i]))
      r.Problem(20, "NumarMagazin", "elementul " + std::to_string(i + 1) + " ('" + shops[2][i] +
                                        "') nu este un numar");
    // The active flag is required for each shop: an empty item is rejected, not taken as 0.
    if (shops[4][i] != "0" && shops[4][i] != "1")
      r.Problem(22, "MagazinActiv", "elementul " + std::to_string(i + 1) + " ('" + shops[4][i] +
                                        "') nu este 0 sau 1");
  }
  if (!r.ok()) return Refused(r);

  sql::Transaction tx(db);
  // The lookup runs inside the transaction, so finding and creating the partner form one unit.
  // When several partners share one external code, the lowest id is the one updated.
  auto id = sql::QueryInt(db, "SELECT id FROM partners WHERE company_id=? AND ext_code=? ORDER BY id LIMIT 1",
                          company, ext_code);
  bool added = !id;
  if (added) {
    // A new partner takes the company's next number: codes 1, 2 and 7 give 8, and no partners
    // gives 1. Only key columns are inserted here; the UPDATE below fills the rest.
    int64_t code =
        sql::QueryInt(db, "SELECT COALESCE(MAX(code),0)+1 FROM partners WHERE company_id=?", company).value_or(1);
    sql::Statement(db, "INSERT INTO partners(company_id,code,ext_code,name,modified) VALUES(?,?,?,?,?)")
        .BindAll(company, code, ext_code, name, NowUtc())
        .Run();
    id = db.LastInsertId();
  }
  sql::Statement stored(db, "SELECT details FROM partners WHERE id=?");
  stored.BindAll(*id);
  // Stored details are kept and only fax and email are replaced, so keys written by AddPartner
  // survive. A missing row parses "{}". Unparsable or non-object JSON, which without exceptions
  // gives a non-object, is replaced by an empty object.
  nlohmann::json details =
      nlohmann::json::parse(stored.Step() ? stored.Text(0) : std::string("{}"), nullptr, /*allow_exceptions=*/false);
  if (!details.is_object()) details = nlohmann::json::object();
  details["fax"] = fax;
  details["email"] = email;
  sql::Statement(db,
                 "UPDATE partners SET name=?, fiscal_code=?, locality=?, address=?, phone=?, contact=?, vat_payer=?,"
                 " trade_register=?, remark=?, payment_days=?, zone=?, county=?, kind=?, details=?, modified=? "
                 "WHERE id=?")
      .BindAll(name, fiscal, locality, address, phone, contact, *vat_payer, trade_register, remark,
               payment_days.value_or(0), zone, county, kind, DetailsText(details), NowUtc(), *id)
      .Run();
  // Delegates and shops are replaced wholesale: the old rows are deleted and the new ones numbered
  // from 1 in list order, so empty lists leave the partner with none.
  sql::Statement(db, "DELETE FROM partner_contacts WHERE partner_id=?").BindAll(*id).Run();
  sql::Statement(db, "DELETE FROM partner_shops WHERE partner_id=?").BindAll(*id).Run();
  sql::Statement contact_row(db, "INSERT INTO partner_contacts VALUES(?,?,?,?,?,?)");
  for (size_t i = 0; i < delegates[0].size(); ++i) {
    // Reset lets the one prepared statement be bound again for each row.
    contact_row.Reset();
    contact_row.BindAll(*id, static_cast<int64_t>(i + 1), delegates[0][i], delegates[1][i], delegates[2][i],
                        delegates[3][i])
        .Run();
  }
  sql::Statement shop_row(db, "INSERT INTO partner_shops VALUES(?,?,?,?,?,?,?,?)");
  for (size_t i = 0; i < shops[0].size(); ++i) {
    shop_row.Reset();
    shop_row
        .BindAll(*id, static_cast<int64_t>(i + 1), shops[0][i], shops[1][i], shops[2][i], shops[3][i],
                 shops[4][i] == "1" ? 1 : 0, shops[5][i])
        .Run();
  }
  tx.Commit();
  return {true,
          {"Partenerul " + ext_code + " (" + name + ") a fost " + (added ? "adaugat" : "modificat") + ": " +
           std::to_string(delegates[0].size()) + " delegati, " + std::to_string(shops[0].size()) + " magazine"}};
}

RecordOutcome AddProduct(sql::Database& db, int64_t company, std::string_view record,
                         std::string_view product_class) {
  // 7 fields. The external code is always the numeric code as text.
  RecordReader r(record, 7);
  if (!r.shape_ok()) return Refused(r);
  auto code = r.Int(1, "Cod", true, 1, 2147483647);
  auto kind = r.Int(2, "TipArticol", true, 1, 4);
  std::string name = r.Text(3, "Denumire", false);
  auto price = r.Decimal(4, "Pret", true, 0, 1e9);
  std::string unit = r.Text(5, "UM", true, 10);
  if (!unit.empty() && !Exists(db, "SELECT 1 FROM units WHERE code=?", unit))
    r.Problem(5, "UM", "unitatea de masura '" + unit + "' nu exista");
  auto active = r.Flag(6, "Activ", true);
  auto vat = r.Decimal(7, "CotaTVA", true, 0, 100);
  // The parsed value is compared exactly with each listed rate, so "19" passes and "19.5" does
  // not.
  static constexpr double kRates[] = {0, 5, 9, 11, 19, 21};
  if (vat && std::find(std::begin(kRates), std::end(kRates), *vat) == std::end(kRates))
    r.Problem(7, "CotaTVA", "cota " + r.Raw(7) + " nu este valida (0, 5, 9, 11, 19 sau 21)");
  std::string ext_code = code ? std::to_string(*code) : "";
  // The code is checked first and the external code only when the code is free, so at most one
  // duplicate message is filed.
  if (code && sql::QueryInt(db, "SELECT 1 FROM articles WHERE company_id=? AND code=?", company, *code))
    r.Problem(1, "Cod", "articolul cu codul " + ext_code + " exista deja");
  else if (code && sql::QueryInt(db, "SELECT 1 FROM articles WHERE company_id=? AND ext_code=?", company, ext_code))
    r.Problem(1, "Cod", "codul extern " + ext_code + " este folosit de alt articol");
  if (!r.ok()) return Refused(r);
  // Default name: code 15 gives "Articol 15".
  if (name.empty()) name = "Articol " + ext_code;
  std::string unit_code = base::Upper(unit);

  sql::Transaction tx(db);
  sql::Statement(db,
                 "INSERT INTO articles(company_id,code,ext_code,name,unit,class,kind,vat_rate,price,active,modified) "
                 "VALUES(?,?,?,?,?,?,?,?,?,?,?)")
      .BindAll(company, *code, ext_code, name, unit_code, std::string(product_class), *kind, *vat, *price, *active,
               NowUtc())
      .Run();
  int64_t id = db.LastInsertId();
  // The new article gets one price row per price category of the company, all at the base price; a
  // company with no categories gets none.
  sql::Statement(db,
                 "INSERT INTO article_prices(article_id,category,price) "
                 "SELECT ?, code, ? FROM price_categories WHERE company_id=?")
      .BindAll(id, *price, company)
      .Run();
  tx.Commit();
  return {true, {"Articolul " + ext_code + " (" + name + ") a fost adaugat"}};
}

RecordOutcome ChangeProduct(sql::Database& db, int64_t company, std::string_view record) {
  // 5 fields. Only the code (field 1) is required; it names the article to change.
  RecordReader r(record, 5);
  if (!r.shape_ok()) return Refused(r);
  auto code = r.Int(1, "Cod", true, 1, 2147483647);
  std::string ext_code = r.Text(2, "CodExtern", false, 20);
  std::string name = r.Text(3, "Denumire", false);
  auto price = r.Decimal(4, "Pret", false, 0, 1e9);
  std::string unit = r.Text(5, "UM", false, 10);
  if (!unit.empty() && !Exists(db, "SELECT 1 FROM units WHERE code=?", unit))
    r.Problem(5, "UM", "unitatea de masura '" + unit + "' nu exista");
  std::optional<int64_t> id;
  if (code) {
    id = sql::QueryInt(db, "SELECT id FROM articles WHERE company_id=? AND code=?", company, *code);
    if (!id) r.Problem(1, "Cod", "articolul cu codul " + std::to_string(*code) + " nu exista");
  }
  // The external code must be free among the company's other articles; the article's own current
  // code does not count.
  if (id && !ext_code.empty() &&
      sql::QueryInt(db, "SELECT 1 FROM articles WHERE company_id=? AND ext_code=? AND id<>?", company, ext_code, *id))
    r.Problem(2, "CodExtern", "codul extern '" + ext_code + "' este folosit de alt articol");
  if (!r.ok()) return Refused(r);

  sql::Transaction tx(db);
  // Empty fields are bound as std::nullopt, and COALESCE then keeps the stored column, so a field
  // can be left as it is but not cleared. The modified column is updated on every call.
  sql::Statement(db,
                 "UPDATE articles SET ext_code=COALESCE(?,ext_code), name=COALESCE(?,name), price=COALESCE(?,price),"
                 " unit=COALESCE(?,unit), modified=? WHERE id=?")
      .BindAll(ext_code.empty() ? std::nullopt : std::optional<std::string>(ext_code),
               name.empty() ? std::nullopt : std::optional<std::string>(name), price,
               unit.empty() ? std::nullopt : std::optional<std::string>(base::Upper(unit)), NowUtc(), *id)
      .Run();
  tx.Commit();
  return {true, {"Articolul " + std::to_string(*code) + " a fost modificat"}};
}

}  // namespace server
