/*
 * Fills a freshly created store with sample data: the shared nomenclatures once, then, for each
 * seeded company, its master data, offers and supplier orders, opening stock, packaging and
 * warehouse-flow rows, its working months and a set of documents. Static tables of seed structs
 * drive plain INSERTs. Documents are instead built as semicolon-separated text lines, collected
 * per DocKind in a Batches object from a fixed historic set plus one generated set per month, and
 * handed to WriteDocumentsInTransaction in dependency order. PartnerId, ArticleId and WarehouseId
 * turn seed codes into row ids, so those rows must exist before anything refers to them. Finally,
 * the purchases' nir numbers are rewritten.
 */
#include "server/store/seed.h"

#include <cstdio>
#include <string>
#include <vector>

#include "server/logic/documents.h"
#include "server/logic/text.h"

namespace server {

namespace {

// One seeded company and its run of working months. first is the first month, and months is how
// many consecutive months follow from it, crossing year ends: Tehnoplast runs from 2023-07 for 12
// months, through 2024-06.
struct CompanySeed {
  const char* name;
  const char* fiscal_code;
  const char* locality;
  YearMonth first;
  int months;
  // printf format of a month label from (year, month, month name)
  const char* label_format;
};

// Inserted in this order; the names sort differently (Agromec < Mobila < Tehnoplast).
constexpr CompanySeed kCompanies[] = {
    {"Tehnoplast Impex SRL", "RO 16234510", "Arad", {2023, 7}, 12, "%04d-%02d %s"},
    {"Agromec Banat SA", "RO 2345671", "Timisoara", {2024, 1}, 12, "%04d.%02d"},
    {"Mobila Carpati SRL", "RO 8765432", "Brasov", {2023, 1}, 24, "%04d/%02d"},
};

// Indexed by month − 1, so months must lie in 1..12.
constexpr const char* kMonthNames[] = {"Ianuarie", "Februarie", "Martie",     "Aprilie", "Mai",      "Iunie",
                                       "Iulie",    "August",    "Septembrie", "Octombrie", "Noiembrie", "Decembrie"};

struct LocalitySeed {
  const char* name;
  const char* county;
  const char* postal_code;
};
// Shared by all companies and inserted once, with no company_id.
constexpr LocalitySeed kLocalities[] = {
    {"Timisoara", "TM", "300001"}, {"Lugoj", "TM", "305500"},       {"Arad", "AR", "310001"},
    {"Resita", "CS", "320001"},    {"Deva", "HD", "330001"},        {"Oradea", "BH", "410001"},
    {"Cluj-Napoca", "CJ", "400001"}, {"Sibiu", "SB", "550001"},     {"Brasov", "BV", "500001"},
    {"Bucuresti", "B", "010011"},  {"Iasi", "IS", "700001"},        {"Constanta", "CT", "900001"},
};

struct CodeName {
  const char* code;
  const char* name;
};
constexpr CodeName kUnits[] = {{"BUC", "bucata"}, {"KG", "kilogram"}, {"L", "litru"},  {"M", "metru"},
                               {"MP", "metru patrat"}, {"SET", "set"}, {"CUT", "cutie"}, {"PAL", "palet"},
                               {"ORA", "ora"}};
// Account codes are text. The monthly accounting notes use the debit/credit pairs 607/371 and
// 6022/3022, all listed here, though the schema does not tie notes to this table.
constexpr CodeName kAccounts[] = {
    {"101", "Capital"},          {"121", "Profit sau pierdere"},      {"301", "Materii prime"},
    {"302", "Materiale consumabile"}, {"3022", "Materiale auxiliare"}, {"345", "Produse finite"},
    {"371", "Marfuri"},          {"381", "Ambalaje"},                  {"401", "Furnizori"},
    {"411", "Clienti"},          {"4111", "Clienti"},                  {"421", "Personal - salarii datorate"},
    {"4426", "TVA deductibila"}, {"4427", "TVA colectata"},            {"5121", "Conturi la banci in lei"},
    {"5311", "Casa in lei"},     {"601", "Cheltuieli cu materiile prime"}, {"602", "Cheltuieli cu materialele consumabile"},
    {"6022", "Cheltuieli privind combustibilii"}, {"607", "Cheltuieli privind marfurile"},
    {"624", "Cheltuieli cu transportul"}, {"628", "Alte cheltuieli cu serviciile"},
    {"641", "Cheltuieli cu salariile"}, {"701", "Venituri din vanzarea produselor finite"},
    {"704", "Venituri din servicii prestate"}, {"707", "Venituri din vanzarea marfurilor"},
};
struct CurrencySeed {
  const char* code;
  const char* name;
  double rate;
};
constexpr CurrencySeed kCurrencies[] = {{"RON", "Leu romanesc", 1.0},   {"EUR", "Euro", 4.9743},
                                        {"USD", "Dolar american", 4.7312}, {"GBP", "Lira sterlina", 5.9827},
                                        {"CHF", "Franc elvetian", 5.2851}, {"HUF", "100 forinti maghiari", 1.2645}};
struct BankSeed {
  const char* code;
  const char* name;
  const char* swift;
};
constexpr BankSeed kBanks[] = {{"BTRL", "Banca Transilvania", "BTRLRO22"},
                               {"BRDE", "BRD - Groupe Societe Generale", "BRDEROBU"},
                               {"RNCB", "Banca Comerciala Romana", "RNCBROBU"},
                               {"INGB", "ING Bank", "INGBROBU"},
                               {"RZBR", "Raiffeisen Bank", "RZBRROBU"},
                               {"TREZ", "Trezoreria Statului", "TREZROBU"}};

struct WarehouseSeed {
  int code;
  const char* symbol;
  const char* name;
};
// Each company gets the same five warehouses. The schema keeps code and symbol unique per company,
// and seeded document lines and WarehouseId refer to warehouses by symbol.
constexpr WarehouseSeed kWarehouses[] = {{3333, "DEP", "Depozit central"},
                                         {10, "MAG", "Magazin"},
                                         {17, "PRD", "Sectia productie"},
                                         {305, "REC", "Depozit receptie"},
                                         {11, "AMB", "Depozit ambalaje"}};
// Each cls value in kArticles is one of these codes.
constexpr CodeName kClasses[] = {{"MRF", "Marfuri"}, {"MAT", "Materii prime"}, {"PF", "Produse finite"},
                                 {"AMB", "Ambalaje"}, {"SRV", "Servicii"}};
struct CategorySeed {
  const char* code;
  const char* name;
  // A category price is the list price × factor, stored at two decimals: ART1 at 32.50 gives
  // 32.50, 29.90 and 28.60, and ART3 at 1.45 gives 1.334 for ENG, stored as 1.33.
  double factor;  // of the list price
};
constexpr CategorySeed kCategories[] = {
    {"CLI", "Pret clienti", 1.0}, {"ENG", "Pret en-gros", 0.92}, {"DIS", "Pret distribuitori", 0.88}};

struct ArticleSeed {
  int code;
  const char* ext_code;
  const char* name;
  const char* unit;
  const char* cls;
  int kind;  // 1 marfa, 2 produs finit, 3 materie prima, 4 serviciu
  double vat;
  double price;
  const char* barcode;
  const char* modified;
};
// Later looked up by ext_code, which is unique per company. Codes 111 and 112 are the packaging
// articles used by the packaging moves. Several barcodes reappear as plain text in the
// warehouse-flow rows (5940000100011 is ART1, 36925845 is FAINA1, 5940000100042 is ART4).
constexpr ArticleSeed kArticles[] = {
    {1001, "ART1", "Ciment Portland CEM II 40 kg", "BUC", "MRF", 1, 19, 32.50, "5940000100011", "2012-03-01 09:15:00"},
    {1002, "ART2", "Var hidratat 20 kg", "BUC", "MRF", 1, 19, 18.90, "5940000100028", "2012-03-01 09:16:00"},
    {1003, "ART3", "Caramida plina 240x115x63", "BUC", "MRF", 1, 19, 1.45, "5940000100035", "2014-05-12 11:00:00"},
    {1004, "ART4", "Gresie portelanata 60x60", "MP", "MRF", 1, 19, 54.00, "5940000100042", "2019-09-30 16:40:10"},
    {1005, "ART5", "Adeziv gresie flexibil 25 kg", "BUC", "MRF", 1, 19, 41.20, "5940000100059", "2021-02-11 08:05:00"},
    {1006, "OTEL10", "Otel beton PC52 D10", "KG", "MAT", 3, 19, 5.80, "", "2008-01-15 10:00:00"},
    {1007, "LEMN01", "Cherestea rasinoase 50x100", "M", "MAT", 3, 19, 9.60, "", "2010-06-01 12:00:00"},
    {1008, "VOPSEA", "Vopsea lavabila alba 15 L", "BUC", "MRF", 1, 19, 149.00, "5940000100066", "2023-04-03 13:30:00"},
    {1009, "MOBCOM", "Comoda pin 4 sertare", "BUC", "PF", 2, 19, 620.00, "5940000100073", "2022-10-20 15:00:00"},
    {1010, "FAINA1", "Faina alba tip 000 1 kg", "BUC", "MRF", 1, 9, 3.20, "36925845", "2024-01-08 07:45:00"},
    {111, "PALEUR", "Palet lemn EUR 1200x800", "BUC", "AMB", 1, 19, 45.00, "", "2009-11-02 10:00:00"},
    {112, "LADA01", "Lada plastic 600x400", "BUC", "AMB", 1, 19, 22.00, "", "2009-11-02 10:05:00"},
    {2001, "TRANSP", "Transport marfa", "ORA", "SRV", 4, 19, 120.00, "", "2015-07-07 07:07:00"},
};

struct PartnerSeed {
  int code;
  const char* ext_code;
  const char* name;
  const char* fiscal_code;
  const char* trade_register;
  const char* locality;
  const char* county;
  const char* address;
  const char* phone;
  const char* contact;
  const char* kind;
  int vat_payer;
  int payment_days;
  double credit_limit;
};
// These codes are the partner numbers that documents, offers and packaging moves use, and
// PartnerId maps them to row ids per company. The PF entry leaves its fiscal code, trade register
// and contact empty.
constexpr PartnerSeed kPartners[] = {
    {502, "CL502", "Constructii Banat SRL", "RO 1234567", "J35/1234/2005", "Timisoara", "TM",
     "Str. Gheorghe Lazar nr. 12", "0256123456", "Ionescu Dan", "PJ", 1, 30, 50000},
    {1529, "CL1529", "Materiale Lugoj SRL", "RO 7654321", "J35/812/2001", "Lugoj", "TM", "Str. Bucegi nr. 5",
     "0256350123", "Mihaila Ana", "PJ", 1, 15, 20000},
    {165843, "CL165843", "Agro Vest Distributie SRL", "RO 4455667", "J02/455/2010", "Arad", "AR",
     "Calea Aurel Vlaicu nr. 80", "0257280100", "Toma Radu", "PJ", 1, 45, 80000},
    {2101, "FZ2101", "Cimentul Romanesc SA", "RO 9876543", "J20/77/1998", "Deva", "HD", "Str. Fabricii nr. 1",
     "0254210000", "Stanciu Ioan", "PJ", 1, 60, 0},
    {2102, "FZ2102", "Lemn Prod Apuseni SRL", "RO 3344556", "J05/1402/2007", "Oradea", "BH",
     "Str. Padurii nr. 44", "0259410222", "Crisan Paul", "PJ", 1, 30, 0},
    {3001, "PF3001", "Popescu Ion", "", "", "Resita", "CS", "Str. Libertatii nr. 3 bl. A2 ap. 4", "0744123456", "",
     "PF", 0, 0, 0},
};

// Formats into a 256-byte stack buffer. snprintf truncates longer output and always
// NUL-terminates, so the result holds at most 255 characters.
std::string Fmt(const char* format, auto... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// Writes the shared nomenclatures once per store, before the company loop; running it per company
// would repeat the primary keys of units, accounts, currencies and banks. Each reused statement is
// Reset before every bind so it can run again.
void InsertNomenclatures(sql::Database& db) {
  sql::Statement loc(db, "INSERT INTO localities(name,county,postal_code) VALUES(?,?,?)");
  for (const auto& l : kLocalities) {
    loc.Reset();
    loc.BindAll(l.name, l.county, l.postal_code).Run();
  }
  sql::Statement unit(db, "INSERT INTO units(code,name) VALUES(?,?)");
  for (const auto& u : kUnits) {
    unit.Reset();
    unit.BindAll(u.code, u.name).Run();
  }
  sql::Statement account(db, "INSERT INTO accounts(code,name) VALUES(?,?)");
  for (const auto& a : kAccounts) {
    account.Reset();
    account.BindAll(a.code, a.name).Run();
  }
  sql::Statement currency(db, "INSERT INTO currencies(code,name,rate) VALUES(?,?,?)");
  for (const auto& c : kCurrencies) {
    currency.Reset();
    currency.BindAll(c.code, c.name, c.rate).Run();
  }
  sql::Statement bank(db, "INSERT INTO banks(code,name,swift) VALUES(?,?,?)");
  for (const auto& b : kBanks) {
    bank.Reset();
    bank.BindAll(b.code, b.name, b.swift).Run();
  }
}

// Writes one company's master data. Warehouses, classes, categories, persons, delegates and
// receipt books prepare a new statement per row, while articles, prices and partners each reuse
// one prepared statement.
void InsertMasterData(sql::Database& db, int64_t company) {
  for (const auto& w : kWarehouses)
    sql::Statement(db, "INSERT INTO warehouses(company_id,code,symbol,name) VALUES(?,?,?,?)")
        .BindAll(company, w.code, w.symbol, w.name)
        .Run();
  for (const auto& c : kClasses)
    sql::Statement(db, "INSERT INTO article_classes(company_id,code,name) VALUES(?,?,?)")
        .BindAll(company, c.code, c.name)
        .Run();
  for (const auto& c : kCategories)
    sql::Statement(db, "INSERT INTO price_categories(company_id,code,name) VALUES(?,?,?)")
        .BindAll(company, c.code, c.name)
        .Run();
  sql::Statement article(db,
                         "INSERT INTO articles(company_id,code,ext_code,name,unit,class,kind,vat_rate,price,barcode,"
                         "modified) VALUES(?,?,?,?,?,?,?,?,?,?,?)");
  sql::Statement price(db, "INSERT INTO article_prices(article_id,category,price) VALUES(?,?,?)");
  for (const auto& a : kArticles) {
    article.Reset();
    article.BindAll(company, a.code, a.ext_code, a.name, a.unit, a.cls, a.kind, a.vat, a.price, a.barcode,
                    a.modified)
        .Run();
    // Read right after the article insert and before any price insert, since the next insert would
    // change the last insert id.
    int64_t id = db.LastInsertId();
    for (const auto& c : kCategories) {
      price.Reset();
      price.BindAll(id, c.code, std::stod(FormatFixed(a.price * c.factor, 2))).Run();
    }
  }
  // Every partner gets the same fixed modified timestamp, and details and the other unlisted
  // columns take their schema defaults.
  sql::Statement partner(db,
                         "INSERT INTO partners(company_id,code,ext_code,name,fiscal_code,trade_register,locality,"
                         "county,address,phone,contact,kind,vat_payer,payment_days,credit_limit,modified) "
                         "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,'2020-01-01 00:00:00')");
  for (const auto& p : kPartners) {
    partner.Reset();
    partner
        .BindAll(company, p.code, p.ext_code, p.name, p.fiscal_code, p.trade_register, p.locality, p.county,
                 p.address, p.phone, p.contact, p.kind, p.vat_payer, p.payment_days, p.credit_limit)
        .Run();
  }
  // Partner 502 was inserted just above, so the optional is dereferenced directly. The contact and
  // shop rows use positional VALUES and depend on the schema's column order: (partner_id, seq,
  // role, name, locality, number) and (partner_id, seq, name, address, number, locality, active,
  // county).
  int64_t main_client = *sql::QueryInt(db, "SELECT id FROM partners WHERE company_id=? AND code=502", company);
  sql::Statement(db, "INSERT INTO partner_contacts VALUES(?,1,'DEL','Marin Vasile','Timisoara','101')")
      .BindAll(main_client)
      .Run();
  sql::Statement(db,
                 "INSERT INTO partner_shops VALUES(?,1,'Mag. Centru','Str. Alba Iulia nr. 2','10021','Timisoara',1,"
                 "'TM')")
      .BindAll(main_client)
      .Run();

  static constexpr struct {
    int code;
    const char* name;
    const char* role;
  } kPersons[] = {{1, "Ionescu Maria", "Contabil sef"},
                  {2, "Popa Andrei", "Gestionar"},
                  {3, "Dumitru Elena", "Agent vanzari"},
                  {4, "Stan Mihai", "Sofer"}};
  for (const auto& p : kPersons)
    sql::Statement(db, "INSERT INTO persons(company_id,code,name,role) VALUES(?,?,?,?)")
        .BindAll(company, p.code, p.name, p.role)
        .Run();
  static constexpr struct {
    int code;
    const char* name;
    const char* id_card;
    const char* vehicle;
  } kDelegates[] = {{1, "Stan Mihai", "TM 123456", "TM 12 ABC"}, {2, "Marin Vasile", "AR 654321", "AR 07 XYZ"}};
  for (const auto& d : kDelegates)
    sql::Statement(db, "INSERT INTO delegates(company_id,code,name,id_card,vehicle) VALUES(?,?,?,?,?)")
        .BindAll(company, d.code, d.name, d.id_card, d.vehicle)
        .Run();
  // first and last bound each book's number range, and next is the next number to issue; the FV
  // book covers 1001..2000 with 1043 next.
  static constexpr struct {
    int code;
    const char* series;
    const char* kind;
    int first, last, next;
    const char* holder;
    const char* issued;
  } kBooks[] = {{1, "CH", "Chitantier", 1, 100, 24, "Dumitru Elena", "2024-01-03"},
                {2, "FV", "Facturier", 1001, 2000, 1043, "Ionescu Maria", "2024-01-03"},
                {3, "AV", "Avize de insotire", 1, 500, 37, "Popa Andrei", "2023-06-15"}};
  for (const auto& b : kBooks)
    sql::Statement(db,
                   "INSERT INTO receipt_books(company_id,code,series,kind,first_no,last_no,next_no,holder,issued) "
                   "VALUES(?,?,?,?,?,?,?,?,?)")
        .BindAll(company, b.code, b.series, b.kind, b.first, b.last, b.next, b.holder, b.issued)
        .Run();
}

// These three lookups dereference QueryInt's optional, so the code must exist for that company.
// WarehouseId matches symbol, and ArticleId matches ext_code, case-insensitively through the
// columns' NOCASE collation.
int64_t PartnerId(sql::Database& db, int64_t company, int code) {
  return *sql::QueryInt(db, "SELECT id FROM partners WHERE company_id=? AND code=?", company, code);
}
int64_t ArticleId(sql::Database& db, int64_t company, const char* ext_code) {
  return *sql::QueryInt(db, "SELECT id FROM articles WHERE company_id=? AND ext_code=?", company, ext_code);
}
int64_t WarehouseId(sql::Database& db, int64_t company, const char* symbol) {
  return *sql::QueryInt(db, "SELECT id FROM warehouses WHERE company_id=? AND symbol=?", company, symbol);
}

// Offer rows that share a number form one offer. The first row creates the header; later rows find
// it by number and only add a line.
void InsertOffersAndSupplierOrders(sql::Database& db, int64_t company) {
  struct OfferLine {
    int offer;
    const char* date;
    int partner;
    const char* until;
    const char* article;
    double quantity, price;
  };
  static constexpr OfferLine kOffers[] = {
      {1, "2024-11-05", 502, "2024-12-05", "ART1", 100, 31.00},
      {1, "2024-11-05", 502, "2024-12-05", "ART5", 20, 40.00},
      {2, "2024-11-20", 165843, "2024-12-20", "FAINA1", 500, 3.00},
  };
  for (const auto& o : kOffers) {
    auto id = sql::QueryInt(db, "SELECT id FROM offers WHERE company_id=? AND number=?", company, o.offer);
    if (!id) {
      sql::Statement(db, "INSERT INTO offers(company_id,number,date,partner_id,valid_until) VALUES(?,?,?,?,?)")
          .BindAll(company, o.offer, o.date, PartnerId(db, company, o.partner), o.until)
          .Run();
      id = db.LastInsertId();
    }
    // ?1 in the subquery reuses the first parameter, and the bare ? after it become parameters
    // 2..4. Four values therefore bind: offer id, article, quantity and price. seq is the existing
    // line count plus one, so offer 1 gets ART1 as seq 1 and ART5 as seq 2.
    sql::Statement(db,
                   "INSERT INTO offer_lines(offer_id,seq,article_id,quantity,price) VALUES(?,"
                   "(SELECT COUNT(*)+1 FROM offer_lines WHERE offer_id=?1),?,?,?)")
        .BindAll(*id, ArticleId(db, company, o.article), o.quantity, o.price)
        .Run();
  }
  struct SupplierOrder {
    int number;
    const char* date;
    int partner;
    const char* article;
    double quantity, price;
  };
  static constexpr SupplierOrder kSupplierOrders[] = {{501, "2024-11-28", 2101, "ART1", 200, 27.50},
                                                      {502, "2024-12-02", 2102, "LEMN01", 300, 8.00}};
  // Each supplier order gets a single line with seq 1. ArticleId's SELECT does not change the last
  // insert id, so the order in which the bind arguments are evaluated does not matter.
  for (const auto& o : kSupplierOrders) {
    sql::Statement(db, "INSERT INTO orders(company_id,direction,number,date,partner_id) VALUES(?,'F',?,?,?)")
        .BindAll(company, o.number, o.date, PartnerId(db, company, o.partner))
        .Run();
    sql::Statement(db, "INSERT INTO order_lines(order_id,seq,article_id,quantity,price) VALUES(?,1,?,?,?)")
        .BindAll(db.LastInsertId(), ArticleId(db, company, o.article), o.quantity, o.price)
        .Run();
  }
}

// Opening stock is dated 2000-01-01, before every seeded document (the earliest is 01.03.2001),
// and is recorded under the document text SOLD INITIAL.
void InsertStockAndPackaging(sql::Database& db, int64_t company) {
  struct Opening {
    const char* warehouse;
    const char* article;
    double quantity;
  };
  static constexpr Opening kOpening[] = {
      {"DEP", "ART1", 2000}, {"DEP", "ART2", 800},   {"DEP", "ART3", 20000}, {"DEP", "ART4", 600},
      {"DEP", "ART5", 400},  {"DEP", "FAINA1", 3000}, {"DEP", "VOPSEA", 60}, {"MAG", "ART1", 100},
      {"MAG", "ART4", 500},  {"MAG", "FAINA1", 400},  {"PRD", "OTEL10", 8000}, {"PRD", "LEMN01", 2500},
      {"REC", "LEMN01", 100}, {"AMB", "PALEUR", 300}, {"AMB", "LADA01", 500}, {"DEP", "MOBCOM", 12},
  };
  sql::Statement move(db,
                      "INSERT INTO stock_moves(company_id,warehouse_id,article_id,date,quantity,document) "
                      "VALUES(?,?,?,'2000-01-01',?,'SOLD INITIAL')");
  for (const auto& o : kOpening) {
    move.Reset();
    move.BindAll(company, WarehouseId(db, company, o.warehouse), ArticleId(db, company, o.article), o.quantity)
        .Run();
  }
  struct Packaging {
    const char* date;
    int partner;
    const char* article;
    double quantity;  // given to the partner (+) or returned (-)
    const char* document;
  };
  // Summed per partner and article, these moves leave open balances: partner 502 holds 20 + 10 − 8
  // = 22 PALEUR and 50 LADA01, and partner 1529 holds 30 − 10 = 20 LADA01.
  static constexpr Packaging kPackaging[] = {
      {"2012-12-10", 502, "PALEUR", 20, "AV 1201"},  {"2012-12-10", 502, "LADA01", 50, "AV 1201"},
      {"2013-01-15", 502, "PALEUR", 10, "AV 1301"},  {"2013-01-25", 502, "PALEUR", -8, "RET 1302"},
      {"2013-01-28", 1529, "LADA01", 30, "AV 1303"}, {"2013-02-05", 1529, "LADA01", -10, "RET 1304"},
  };
  sql::Statement pack(db,
                      "INSERT INTO packaging_moves(company_id,date,partner_id,article_id,quantity,document) "
                      "VALUES(?,?,?,?,?,?)");
  for (const auto& p : kPackaging) {
    pack.Reset();
    pack.BindAll(company, p.date, PartnerId(db, company, p.partner), ArticleId(db, company, p.article),
                 p.quantity, p.document)
        .Run();
  }
}

// Adds one receiving with a single line, a second receiving with no lines, two lines of delivery
// order RO100001, three inventory counts and five disposition lines.
void InsertWarehouseFlows(sql::Database& db, int64_t company) {
  sql::Statement(db, "INSERT INTO receivings(company_id,code,status,zone,operator) VALUES(?,?,?,?,?)")
      .BindAll(company, "R717359", "IN CURS", "XL5", "a1589")
      .Run();
  int64_t receiving = db.LastInsertId();
  // Positional VALUES in column order: receiving_id, line, barcode, lot, quantity, unit, pallets,
  // packages, state, note, note2, submitted.
  sql::Statement(db,
                 "INSERT INTO receiving_lines VALUES(?,1,'5940000100011','0908190301',40,'Buc',1,2,1,'','',"
                 "'2009-08-19 03:01:00')")
      .BindAll(receiving)
      .Run();
  sql::Statement(db, "INSERT INTO receivings(company_id,code,status,zone,operator) VALUES(?,?,?,?,?)")
      .BindAll(company, "R700001", "RECEPTIONAT", "XL1", "a1001")
      .Run();
  sql::Statement(db,
                 "INSERT INTO delivery_orders(company_id,line,document,barcode,lot,quantity,unit,pallets,packages,"
                 "state,note,note2,submitted) VALUES(?,1,'RO100001','5940000100011','0908190001',10,'Buc',1,1,1,'',"
                 "'','2009-08-19 02:00:00')")
      .BindAll(company)
      .Run();
  sql::Statement(db,
                 "INSERT INTO delivery_orders(company_id,line,document,barcode,lot,quantity,unit,pallets,packages,"
                 "state,note,note2,submitted) VALUES(?,2,'RO100001','36925845','0908190002',24,'Buc',1,2,1,'','',"
                 "'2009-08-19 02:00:00')")
      .BindAll(company)
      .Run();
  sql::Statement inventory(db,
                           "INSERT INTO inventory_orders(company_id,reference,number,moment,line,barcode,lot,"
                           "quantity,note) VALUES(?,'',1,'2009-08-18 22:10:00.00',?,?,?,?,'')");
  // A fresh statement needs no Reset before its first bind. The binds fill company, line, barcode,
  // lot and quantity; the other columns are fixed in the SQL.
  inventory.BindAll(company, 1, "36925845", "0908180001", 6.0).Run();
  inventory.Reset();
  inventory.BindAll(company, 2, "5940000100011", "0908180002", 12.0).Run();
  inventory.Reset();
  inventory.BindAll(company, 3, "5940000100042", "0908180003", 30.0).Run();  // in MP

  // Every disposition is placed in DEP, and XL5-2 carries four items of order 222.
  int64_t dep = WarehouseId(db, company, "DEP");
  struct Disposition {
    const char* code;
    int order;
    const char* item;
    double quantity;
  };
  static constexpr Disposition kDispositions[] = {{"XL5-1", 221, "SSS1", 4}, {"XL5-2", 222, "SSS1", 1},
                                                  {"XL5-2", 222, "SSS2", 1}, {"XL5-2", 222, "SSS3", 2},
                                                  {"XL5-2", 222, "SSS4", 1}};
  sql::Statement disposition(db,
                             "INSERT INTO dispositions(company_id,code,order_number,item,quantity,unit,warehouse_id) "
                             "VALUES(?,?,?,?,?,'Buc',?)");
  for (const auto& d : kDispositions) {
    disposition.Reset();
    disposition.BindAll(company, d.code, d.order, d.item, d.quantity, dep).Run();
  }
}

// Builds one semicolon-separated document line in the same layout as the literal lines of
// HistoricDocuments.
std::string Doc(std::initializer_list<std::string> fields) {
  return Join(std::vector<std::string>(fields), ';');
}

// Documents from before the working months that the console's sample
// queries look for (invoice 23, order 6231, voucher 10, transfer 11...), and
// the documents of every working month.
struct Batches {
  // One vector per kind, sized for the nine kinds SeedStore writes; operator[] indexes by the
  // enum's integer value.
  std::vector<std::string> lines[9];
  std::vector<std::string>& operator[](DocKind k) { return lines[static_cast<int>(k)]; }
};

// Assigns rather than appends, so it must run before MonthDocuments adds to the same batches. Rows
// with the same kind, series, number and date make one document with several lines, as invoice FV
// 23 does. A trailing order number ties invoice 24's ART1 line and both lines of voucher 10 to
// order 16, while an empty one leaves it unset. Collections carry the series and number of the
// invoice they settle, or nothing.
void HistoricDocuments(Batches& b) {
  b[DocKind::Comenzi] = {
      "CMD;16;20.01.2004;502;ART1;50;32.00", "CMD;16;20.01.2004;502;ART3;1000;1.40",
      "CMD;6231;05.03.2011;1529;ART2;30;18.50", "CMD;6231;05.03.2011;1529;ART5;12;40.00"};
  b[DocKind::Facturi] = {
      "FACT;FV;5;01.03.2001;502;DEP;ART1;40;30.00;19;",      "FACT;FV;23;10.02.2004;1529;DEP;ART1;12;31.00;19;",
      "FACT;FV;23;10.02.2004;1529;DEP;ART3;300;1.30;19;",    "FACT;FV;24;18.02.2004;502;DEP;ART1;30;32.00;19;16",
      "FACT;FV;24;18.02.2004;502;DEP;ART2;10;18.00;19;",     "FACT;FV;111;01.07.2011;502;MAG;ART5;10;40.00;19;"};
  b[DocKind::Intrari] = {"INTR;FZ;230;05.02.2004;2101;DEP;ART1;500;25.00;19",
                         "INTR;FZ;240;06.02.2004;2101;DEP;ART2;200;15.00;19",
                         "INTR;FZ;798;12.04.2011;2102;REC;LEMN01;100;8.50;19",
                         "INTR;FZ;798;12.04.2011;2102;REC;OTEL10;250;5.10;19"};
  b[DocKind::Incasari] = {"INC;CH;101;20.03.2001;502;1000.00;FV;5", "INC;CH;102;11.06.2002;1529;750.00;;",
                          "INC;CH;103;20.02.2004;502;500.00;FV;24", "INC;C;445;15.01.2004;1529;320.00;;",
                          "INC;CH;111;15.07.2011;502;200.00;FV;111", "INC;CH;112;02.08.2011;502;276.00;FV;111"};
  b[DocKind::BonuriConsum] = {"BC;10;22.01.2004;DEP;ART1;5;16", "BC;10;22.01.2004;DEP;ART3;40;16",
                              "BC;17;10.03.2011;10;ART2;2;", "BC;30;06.03.2011;PRD;ART2;3;6231"};
  b[DocKind::Transferuri] = {"TRF;11;15.02.2004;DEP;MAG;ART1;10", "TRF;11;15.02.2004;DEP;MAG;ART2;5"};
}

// Numbers each document of the month from tag = (year mod 100) × 100 + month: March 2024 gives tag
// 2403, so n(1) = 24031 and n(2) = 24032. These five-digit numbers differ from month to month and
// never meet the historic ones. day() clamps to the month's length, so day(31) in February 2024
// becomes the 29th. The quantity is 10 + month.
void MonthDocuments(Batches& b, YearMonth ym) {
  int tag = (ym.year % 100) * 100 + ym.month;
  auto n = [&](int k) { return std::to_string(tag * 10 + k); };
  auto day = [&](int d) { return RoDate({ym.year, ym.month, std::min(d, DaysInMonth(ym.year, ym.month))}); };
  std::string qty = std::to_string(10 + ym.month);
  b[DocKind::Comenzi].push_back(Doc({"CMD", n(1), day(3), "165843", "ART5", "40", "41.20"}));
  b[DocKind::Comenzi].push_back(Doc({"CMD", n(2), day(4), "502", "ART1", qty, "32.50"}));
  // Invoice n(1) names order n(2), which has the same customer, article, quantity and price.
  b[DocKind::Facturi].push_back(Doc({"FACT", "FV", n(1), day(5), "502", "DEP", "ART1", qty, "32.50", "19", n(2)}));
  b[DocKind::Facturi].push_back(Doc({"FACT", "FV", n(1), day(5), "502", "DEP", "ART3", "200", "1.45", "19", ""}));
  b[DocKind::Facturi].push_back(Doc({"FACT", "FV", n(2), day(12), "1529", "DEP", "ART2", "15", "18.90", "19", ""}));
  b[DocKind::Facturi].push_back(Doc({"FACT", "FV", n(2), day(12), "1529", "DEP", "FAINA1", "100", "3.20", "9", ""}));
  b[DocKind::Facturi].push_back(Doc({"FACT", "FV", n(3), day(18), "165843", "MAG", "ART4", "25", "54.00", "19", ""}));
  b[DocKind::Intrari].push_back(Doc({"INTR", "FZ", n(1), day(2), "2101", "DEP", "ART1", "300", "27.00", "19"}));
  b[DocKind::Intrari].push_back(Doc({"INTR", "FZ", n(1), day(2), "2101", "DEP", "ART2", "100", "15.50", "19"}));
  b[DocKind::Intrari].push_back(Doc({"INTR", "FZ", n(2), day(8), "2102", "REC", "LEMN01", "200", "8.10", "19"}));
  // The collection and the payment settle this month's invoice FV n(1) and purchase FZ n(1).
  b[DocKind::Incasari].push_back(Doc({"INC", "CH", n(1), day(20), "502", "300.00", "FV", n(1)}));
  b[DocKind::Plati].push_back(Doc({"PLT", "OP", n(1), day(22), "2101", "5000.00", "FZ", n(1)}));
  b[DocKind::BonuriConsum].push_back(Doc({"BC", n(1), day(9), "PRD", "OTEL10", "150", ""}));
  b[DocKind::BonuriConsum].push_back(Doc({"BC", n(1), day(9), "PRD", "LEMN01", "40", ""}));
  b[DocKind::Transferuri].push_back(Doc({"TRF", n(1), day(14), "DEP", "MAG", "ART1", "20"}));
  b[DocKind::Transferuri].push_back(Doc({"TRF", n(1), day(14), "DEP", "MAG", "ART5", "10"}));
  b[DocKind::Monetare].push_back(Doc({"MON", n(1), day(31), "MAG", "ART1", "3", "38.68", "19"}));
  b[DocKind::Monetare].push_back(Doc({"MON", n(1), day(31), "MAG", "FAINA1", "10", "3.49", "9"}));
  b[DocKind::NoteContabile].push_back(
      Doc({"NC", n(1), day(31), "607", "371", "1500.00", "Descarcare gestiune marfuri"}));
  b[DocKind::NoteContabile].push_back(
      Doc({"NC", n(1), day(31), "6022", "3022", "120.00", "Consum combustibil"}));
}

}  // namespace

// Expects tables with no rows; run again, it would hit the unique keys of units, companies and the
// other seeded tables.
void SeedStore(sql::Database& db) {
  InsertNomenclatures(db);
  for (const CompanySeed& c : kCompanies) {
    sql::Statement(db, "INSERT INTO companies(name,fiscal_code,locality) VALUES(?,?,?)")
        .BindAll(c.name, c.fiscal_code, c.locality)
        .Run();
    // Read before any other insert, so it is this company's id.
    int64_t company = db.LastInsertId();
    InsertMasterData(db, company);
    InsertOffersAndSupplierOrders(db, company);
    InsertStockAndPackaging(db, company);
    InsertWarehouseFlows(db, company);

    // Batches start fresh for each company: historic lines first, then each month's lines appended
    // in month order.
    Batches batches;
    HistoricDocuments(batches);
    sql::Statement month(db, "INSERT INTO months(company_id,year,month,label) VALUES(?,?,?,?)");
    for (int i = 0; i < c.months; ++i) {
      Date d = AddMonths(c.first.First(), i);
      YearMonth ym{d.year, d.month};
      month.Reset();
      // Builds the label from the company's format. Agromec's %04d.%02d turns 2024-01 into 2024.01
      // and ignores the month name, while Tehnoplast's %04d-%02d %s turns 2023-07 into 2023-07
      // Iulie.
      month.BindAll(company, ym.year, ym.month, Fmt(c.label_format, ym.year, ym.month, kMonthNames[ym.month - 1]))
          .Run();
      MonthDocuments(batches, ym);
    }
    DocContext ctx{db, company, std::nullopt};
    // Orders before the invoices that bill them, invoices and purchases before
    // the collections and payments that settle them.
    for (DocKind kind : {DocKind::Comenzi, DocKind::Facturi, DocKind::Intrari, DocKind::Incasari, DocKind::Plati,
                         DocKind::BonuriConsum, DocKind::Transferuri, DocKind::Monetare, DocKind::NoteContabile})
      WriteDocumentsInTransaction(ctx, kind, batches[kind]);
    // Receptions are numbered from 1000 in the working months; the old
    // purchases kept the numbers of the old numbering (23, 24, 798).
    std::vector<int64_t> ids;
    // Ids are collected before any UPDATE, so the SELECT is not stepped while purchases changes.
    // Selection is by number alone, which holds because only the historic purchases carry 230, 240
    // or 798. Ordered by date and then id, the month's FZ n(1) and FZ n(2) get consecutive nirs
    // from 1000 upward.
    sql::Statement recent(db,
                          "SELECT id FROM purchases WHERE company_id=? AND number NOT IN (230,240,798) ORDER BY date, id");
    recent.BindAll(company);
    while (recent.Step()) ids.push_back(recent.Int(0));
    sql::Statement renumber(db, "UPDATE purchases SET nir=? WHERE id=?");
    int64_t next_nir = 1000;
    for (int64_t id : ids) {
      renumber.Reset();
      renumber.BindAll(next_nir++, id).Run();
    }
    static constexpr struct {
      int number, nir;
    } kOldNirs[] = {{230, 23}, {240, 24}, {798, 798}};
    // The old purchases get nirs 23, 24 and 798 and are marked not accepted. All three are below
    // 1000, so after both passes they stay distinct from the renumbered ones under
    // UNIQUE(company_id, nir).
    for (const auto& o : kOldNirs)
      sql::Statement(db, "UPDATE purchases SET nir=?, accepted=0 WHERE company_id=? AND series='FZ' AND number=?")
          .BindAll(o.nir, company, o.number)
          .Run();
  }
}

}  // namespace server
