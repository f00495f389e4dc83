/*
 * Checks and imports uploaded documents written as semicolon-separated lines, one field layout per
 * kind of document. Analyse takes the lines of the requested kind, checks every field with
 * ReadField, runs the kind's cross_check, groups lines into documents by their key fields while
 * requiring the header fields to agree, and finally asks the database whether each document
 * already exists. Report turns the problems into numbered messages. CheckDocuments only reports;
 * ImportDocuments and WriteDocumentsInTransaction pass each document to the kind's writer, the
 * former inside its own transaction that is committed only after every document is written.
 */
#include "server/logic/documents.h"
#include "base/ascii.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace server {

namespace {

// Decides how ReadField checks a field and what it leaves in Field: whole numbers and looked-up
// rows fill id, decimals and VAT rates fill number, dates fill date.
enum class FieldType {
  // Always field 0; ReadField accepts it unchecked because Analyse has already matched it with
  // LayoutByMarker.
  Marker,
  Series,       // 1-10 letters or digits
  OptSeries,    // the same, or empty
  Number,       // whole number 1..2147483647
  OptNumber,    // the same, or empty
  // Checked against the working month only when ctx.month holds one; otherwise any valid date
  // passes.
  Date,         // in the working month
  Partner,      // by the partner search key
  Article,      // by the article search key
  Warehouse,    // symbol or numeric code
  Quantity,     // non-zero decimal (negative: return or reversal)
  PosQuantity,  // positive decimal
  Price,        // decimal >= 0
  Amount,       // decimal > 0
  Vat,          // one of the legal VAT rates
  Account,      // synthetic account of the chart, optional analytic ".nnn"
  Text,         // free text, may be empty
};

// name appears in error messages and, for every field but the first, in the heading line that
// Layout builds.
struct FieldLayout {
  std::string_view name;
  FieldType type;
};

// One field after the check: its text, and the value it stands for.
struct Field {
  std::string text;     // trimmed
  // Set by ReadField: upper-case series, decimal digits of a whole number or row id, ISO date, a
  // four-decimal amount; the VAT and account cases keep the trimmed text. Keys, header comparisons
  // and DocName use it, so spellings that read to the same value compare equal.
  std::string canon;    // compared between lines of one document
  int64_t id = 0;       // row id of a partner/article/warehouse, or the whole number
  double number = 0;
  Date date;
  // True when the trimmed text is empty; optional fields use it to tell a missing value from one
  // that is given.
  bool empty = false;
};

// line_no is the 1-based position in the upload, skipped lines included, so messages point at the
// real file line; f holds the fields in layout order with the marker at index 0.
struct Line {
  int line_no = 0;
  std::vector<Field> f;
};

// Lines sharing one key; a document is only created with its first line, and writers read the
// header fields from that head line for the whole document.
struct Document {
  std::vector<Line> lines;
  const Line& head() const { return lines.front(); }
};

using Problems = std::vector<std::pair<int, std::string>>;

// Everything that differs between kinds of document; kKinds holds one entry per DocKind, and
// Analyse, the existence check and the writers all work from it.
struct KindLayout {
  DocKind kind;
  std::string_view marker;
  std::string_view title;     // plural
  std::string_view singular;  // with article, as in "factura FV 12 exista deja"
  std::span<const FieldLayout> fields;
  // Indexes into fields; lines with equal canon values at these indexes form one document.
  std::span<const int> key;     // fields that name the document
  std::span<const int> header;  // fields every line of a document must agree on
  // SELECT 1 ... with ?1 the company and ?2.. the key fields in order.
  std::string_view exists_sql;
  // May be null. Runs only on a line whose fields all read well, and appends to the list so one
  // line can report several problems.
  void (*cross_check)(const DocContext&, const Line&, Problems&);
  // Called only after the whole upload has been found valid, once per document.
  void (*write)(const DocContext&, const Document&);
};

// --- field layouts --------------------------------------------------------

constexpr FieldLayout kFacturi[] = {
    {"Tip", FieldType::Marker},         {"Serie", FieldType::Series},     {"Numar", FieldType::Number},
    {"Data", FieldType::Date},          {"Partener", FieldType::Partner}, {"Gestiune", FieldType::Warehouse},
    {"Articol", FieldType::Article},    {"Cantitate", FieldType::Quantity}, {"Pret", FieldType::Price},
    {"CotaTVA", FieldType::Vat},        {"Comanda", FieldType::OptNumber}};
// Client orders only: the writer stores direction 'C', and quantities must be positive.
constexpr FieldLayout kComenzi[] = {
    {"Tip", FieldType::Marker},      {"Numar", FieldType::Number},           {"Data", FieldType::Date},
    {"Partener", FieldType::Partner}, {"Articol", FieldType::Article},       {"Cantitate", FieldType::PosQuantity},
    {"Pret", FieldType::Price}};
constexpr FieldLayout kIncasari[] = {
    {"Tip", FieldType::Marker},  {"Serie", FieldType::Series},  {"Numar", FieldType::Number},
    {"Data", FieldType::Date},   {"Partener", FieldType::Partner}, {"Suma", FieldType::Amount},
    {"SerieFactura", FieldType::OptSeries}, {"NumarFactura", FieldType::OptNumber}};
// The order number is field 6 and also a header field, so every line of one voucher must name the
// same order.
constexpr FieldLayout kBonuri[] = {
    {"Tip", FieldType::Marker},       {"Numar", FieldType::Number},           {"Data", FieldType::Date},
    {"Gestiune", FieldType::Warehouse}, {"Articol", FieldType::Article},      {"Cantitate", FieldType::PosQuantity},
    {"Comanda", FieldType::OptNumber}};
// Two warehouse fields; CrossTransferuri rejects a line whose source and destination are the same
// warehouse.
constexpr FieldLayout kTransferuri[] = {
    {"Tip", FieldType::Marker},  {"Numar", FieldType::Number}, {"Data", FieldType::Date},
    {"GestiuneSursa", FieldType::Warehouse}, {"GestiuneDestinatie", FieldType::Warehouse},
    {"Articol", FieldType::Article}, {"Cantitate", FieldType::PosQuantity}};
constexpr FieldLayout kIntrari[] = {
    {"Tip", FieldType::Marker},       {"Serie", FieldType::Series},     {"Numar", FieldType::Number},
    {"Data", FieldType::Date},        {"Furnizor", FieldType::Partner}, {"Gestiune", FieldType::Warehouse},
    {"Articol", FieldType::Article},  {"Cantitate", FieldType::Quantity}, {"Pret", FieldType::Price},
    {"CotaTVA", FieldType::Vat}};
// The price here includes VAT; WriteMonetare stores the net price.
constexpr FieldLayout kMonetare[] = {
    {"Tip", FieldType::Marker},         {"Numar", FieldType::Number},     {"Data", FieldType::Date},
    {"Gestiune", FieldType::Warehouse}, {"Articol", FieldType::Article},  {"Cantitate", FieldType::Quantity},
    {"PretCuTVA", FieldType::Price},    {"CotaTVA", FieldType::Vat}};
// One note line holds one debit account, one credit account and one amount.
constexpr FieldLayout kNote[] = {
    {"Tip", FieldType::Marker},        {"Numar", FieldType::Number},       {"Data", FieldType::Date},
    {"ContDebit", FieldType::Account}, {"ContCredit", FieldType::Account}, {"Suma", FieldType::Amount},
    {"Explicatie", FieldType::Text}};
constexpr FieldLayout kPlati[] = {
    {"Tip", FieldType::Marker},  {"Serie", FieldType::Series},  {"Numar", FieldType::Number},
    {"Data", FieldType::Date},   {"Furnizor", FieldType::Partner}, {"Suma", FieldType::Amount},
    {"SerieFactura", FieldType::OptSeries}, {"NumarFactura", FieldType::OptNumber}};

// Index lists into the layouts above; kSeriesNumberPartner {1, 2, 4} makes purchases with the same
// series and number from different suppliers separate documents.
constexpr int kSeriesNumber[] = {1, 2};
constexpr int kNumberOnly[] = {1};
constexpr int kSeriesNumberPartner[] = {1, 2, 4};
// Date, partner and warehouse of an invoice.
constexpr int kFacturiHeader[] = {3, 4, 5};
// Date and partner for the layouts with a series (fields 3 and 4).
constexpr int kDatePartner3[] = {3, 4};
// Fields 2 and 3: date and partner for orders, but date and warehouse for the MON layout, whose
// field 3 is Gestiune.
constexpr int kDatePartner2[] = {2, 3};
// Date, warehouse and order number of a consumption voucher.
constexpr int kBonuriHeader[] = {2, 3, 6};
// Date, source and destination warehouse.
constexpr int kTransferHeader[] = {2, 3, 4};
// Date and warehouse; the supplier is already part of the key.
constexpr int kIntrariHeader[] = {3, 5};
// Notes share only the date; each line has its own accounts and amount.
constexpr int kDateOnly[] = {2};

// --- helpers for writers ----------------------------------------------------

std::string DocName(const Document& doc, const KindLayout& layout);

// Writes one movement row; callers pass a negative quantity for stock leaving and a positive one
// for stock arriving, with the document's name for reference.
void StockMove(const DocContext& ctx, int64_t warehouse, int64_t article, const Date& date, double quantity,
               const std::string& document) {
  sql::Statement s(ctx.db,
                   "INSERT INTO stock_moves(company_id,warehouse_id,article_id,date,quantity,document) "
                   "VALUES(?,?,?,?,?,?)");
  s.BindAll(ctx.company, warehouse, article, IsoDate(date), quantity, document).Run();
}

// Gives NULL for an empty optional number, so the column is left empty rather than set to 0.
std::optional<int64_t> OptionalNumber(const Field& f) {
  if (f.empty) return std::nullopt;
  return f.id;
}

// Bills `quantity` of `article` on the client order `number` of `partner`.
void BillOrder(const DocContext& ctx, int64_t number, int64_t partner, int64_t article, double quantity) {
  // The subquery picks one line of the matching order for the article: lines not yet fully billed
  // sort first, then by seq. With seq 1 at quantity 5 billed 5 and seq 2 at quantity 3 billed 0,
  // seq 2 is chosen; when all are fully billed, the first by seq takes the excess. If nothing
  // matches, no row changes.
  sql::Statement s(ctx.db,
                   "UPDATE order_lines SET billed = billed + ? WHERE rowid = ("
                   " SELECT l.rowid FROM order_lines l JOIN orders o ON o.id = l.order_id"
                   " WHERE o.company_id=? AND o.direction='C' AND o.number=? AND o.partner_id=? AND l.article_id=?"
                   " ORDER BY (l.quantity > l.billed) DESC, l.seq LIMIT 1)");
  s.BindAll(quantity, ctx.company, number, partner, article).Run();
}

// Inserts the sale header from the head line, then per line a sale line, a movement out of the
// header's warehouse and, when an order number is given, billing on that client order of the same
// partner.
void WriteFacturi(const DocContext& ctx, const Document& doc) {
  const Line& h = doc.head();
  sql::Statement head(ctx.db,
                      "INSERT INTO sales(company_id,kind,series,number,date,partner_id,warehouse_id) "
                      "VALUES(?,'FACT',?,?,?,?,?)");
  head.BindAll(ctx.company, h.f[1].canon, h.f[2].id, IsoDate(h.f[3].date), h.f[4].id, h.f[5].id).Run();
  // Read right after the header insert, before any line insert changes the last inserted id.
  int64_t sale = ctx.db.LastInsertId();
  std::string name = "FACT " + h.f[1].canon + " " + h.f[2].text;
  sql::Statement line(ctx.db,
                      "INSERT INTO sale_lines(sale_id,seq,article_id,quantity,price,vat_rate,order_number) "
                      "VALUES(?,?,?,?,?,?,?)");
  int seq = 0;
  for (const Line& l : doc.lines) {
    // Reset lets the one prepared statement run again for every line.
    line.Reset();
    line.BindAll(sale, ++seq, l.f[6].id, l.f[7].number, l.f[8].number, l.f[9].number, OptionalNumber(l.f[10]))
        .Run();
    StockMove(ctx, h.f[5].id, l.f[6].id, h.f[3].date, -l.f[7].number, name);
    if (!l.f[10].empty) BillOrder(ctx, l.f[10].id, h.f[4].id, l.f[6].id, l.f[7].number);
  }
}

// Orders move no stock; their lines are later billed by invoices through BillOrder.
void WriteComenzi(const DocContext& ctx, const Document& doc) {
  const Line& h = doc.head();
  sql::Statement head(ctx.db,
                      "INSERT INTO orders(company_id,direction,number,date,partner_id) VALUES(?,'C',?,?,?)");
  head.BindAll(ctx.company, h.f[1].id, IsoDate(h.f[2].date), h.f[3].id).Run();
  int64_t order = ctx.db.LastInsertId();
  sql::Statement line(ctx.db, "INSERT INTO order_lines(order_id,seq,article_id,quantity,price) VALUES(?,?,?,?,?)");
  int seq = 0;
  for (const Line& l : doc.lines) {
    line.Reset();
    line.BindAll(order, ++seq, l.f[4].id, l.f[5].number, l.f[6].number).Run();
  }
}

// Collections and payments have no line table: each line becomes its own treasury row, so one
// document with several lines writes several rows sharing series and number.
void WriteTreasury(const DocContext& ctx, const Document& doc, std::string_view kind) {
  sql::Statement s(ctx.db,
                   "INSERT INTO treasury(company_id,kind,series,number,date,partner_id,amount,invoice_series,"
                   "invoice_number) VALUES(?,?,?,?,?,?,?,?,?)");
  for (const Line& l : doc.lines) {
    s.Reset();
    s.BindAll(ctx.company, kind, l.f[1].canon, l.f[2].id, IsoDate(l.f[3].date), l.f[4].id, l.f[5].number,
              l.f[6].empty ? std::nullopt : std::optional<std::string>(l.f[6].canon), OptionalNumber(l.f[7]))
        .Run();
  }
}
void WriteIncasari(const DocContext& ctx, const Document& doc) { WriteTreasury(ctx, doc, "INC"); }
void WritePlati(const DocContext& ctx, const Document& doc) { WriteTreasury(ctx, doc, "PLT"); }

// The order number comes from the head line only, since it is a header field and all lines agree
// on it.
void WriteBonuri(const DocContext& ctx, const Document& doc) {
  const Line& h = doc.head();
  sql::Statement head(ctx.db,
                      "INSERT INTO vouchers(company_id,number,date,warehouse_id,order_number) VALUES(?,?,?,?,?)");
  head.BindAll(ctx.company, h.f[1].id, IsoDate(h.f[2].date), h.f[3].id, OptionalNumber(h.f[6])).Run();
  int64_t voucher = ctx.db.LastInsertId();
  sql::Statement line(ctx.db, "INSERT INTO voucher_lines(voucher_id,seq,article_id,quantity) VALUES(?,?,?,?)");
  int seq = 0;
  for (const Line& l : doc.lines) {
    line.Reset();
    line.BindAll(voucher, ++seq, l.f[4].id, l.f[5].number).Run();
    StockMove(ctx, h.f[3].id, l.f[4].id, h.f[2].date, -l.f[5].number, "BC " + h.f[1].text);
  }
}

// Each line moves the quantity out of the source and into the destination, so the total stock over
// all warehouses does not change.
void WriteTransferuri(const DocContext& ctx, const Document& doc) {
  const Line& h = doc.head();
  sql::Statement head(ctx.db,
                      "INSERT INTO transfers(company_id,number,date,source_id,destination_id) VALUES(?,?,?,?,?)");
  head.BindAll(ctx.company, h.f[1].id, IsoDate(h.f[2].date), h.f[3].id, h.f[4].id).Run();
  int64_t transfer = ctx.db.LastInsertId();
  sql::Statement line(ctx.db, "INSERT INTO transfer_lines(transfer_id,seq,article_id,quantity) VALUES(?,?,?,?)");
  int seq = 0;
  for (const Line& l : doc.lines) {
    line.Reset();
    line.BindAll(transfer, ++seq, l.f[5].id, l.f[6].number).Run();
    std::string name = "TRF " + h.f[1].text;
    StockMove(ctx, h.f[3].id, l.f[5].id, h.f[2].date, -l.f[6].number, name);
    StockMove(ctx, h.f[4].id, l.f[5].id, h.f[2].date, l.f[6].number, name);
  }
}

// Purchases add stock: the movement quantity is positive, unlike sales, vouchers and MON
// documents.
void WriteIntrari(const DocContext& ctx, const Document& doc) {
  const Line& h = doc.head();
  // Next reception number for the company: the highest so far plus one, 1 for its first purchase;
  // value_or covers a query that yields no row.
  int64_t nir = sql::QueryInt(ctx.db, "SELECT COALESCE(MAX(nir),0)+1 FROM purchases WHERE company_id=?",
                              ctx.company)
                    .value_or(1);
  sql::Statement head(ctx.db,
                      "INSERT INTO purchases(company_id,series,number,date,partner_id,warehouse_id,nir,accepted) "
                      "VALUES(?,?,?,?,?,?,?,?)");
  // Whether the purchase starts accepted comes from ctx.default_accepted.
  head.BindAll(ctx.company, h.f[1].canon, h.f[2].id, IsoDate(h.f[3].date), h.f[4].id, h.f[5].id, nir,
               ctx.default_accepted)
      .Run();
  int64_t purchase = ctx.db.LastInsertId();
  sql::Statement line(ctx.db,
                      "INSERT INTO purchase_lines(purchase_id,seq,article_id,quantity,price,vat_rate) "
                      "VALUES(?,?,?,?,?,?)");
  int seq = 0;
  for (const Line& l : doc.lines) {
    line.Reset();
    line.BindAll(purchase, ++seq, l.f[6].id, l.f[7].number, l.f[8].number, l.f[9].number).Run();
    StockMove(ctx, h.f[5].id, l.f[6].id, h.f[3].date, l.f[7].number, "INTR " + h.f[1].canon + " " + h.f[2].text);
  }
}

// Cash register sales share the sales table with invoices, with kind 'MON', series 'Z' and no
// partner.
void WriteMonetare(const DocContext& ctx, const Document& doc) {
  const Line& h = doc.head();
  sql::Statement head(ctx.db,
                      "INSERT INTO sales(company_id,kind,series,number,date,partner_id,warehouse_id) "
                      "VALUES(?,'MON','Z',?,?,NULL,?)");
  head.BindAll(ctx.company, h.f[1].id, IsoDate(h.f[2].date), h.f[3].id).Run();
  int64_t sale = ctx.db.LastInsertId();
  sql::Statement line(ctx.db,
                      "INSERT INTO sale_lines(sale_id,seq,article_id,quantity,price,vat_rate) VALUES(?,?,?,?,?,?)");
  int seq = 0;
  for (const Line& l : doc.lines) {
    // Removes VAT from the price that includes it: 119 at rate 19 gives 119 / 1.19 = 100.
    double net = l.f[6].number / (1 + l.f[7].number / 100);
    line.Reset();
    line.BindAll(sale, ++seq, l.f[4].id, l.f[5].number, net, l.f[7].number).Run();
    StockMove(ctx, h.f[3].id, l.f[4].id, h.f[2].date, -l.f[5].number, "MON " + h.f[1].text);
  }
}

// Account codes are stored as written, analytic suffix included.
void WriteNote(const DocContext& ctx, const Document& doc) {
  sql::Statement s(ctx.db,
                   "INSERT INTO notes(company_id,number,date,debit,credit,amount,explanation) VALUES(?,?,?,?,?,?,?)");
  for (const Line& l : doc.lines) {
    s.Reset();
    s.BindAll(ctx.company, l.f[1].id, IsoDate(l.f[2].date), l.f[3].text, l.f[4].text, l.f[5].number, l.f[6].text)
        .Run();
  }
}

// --- cross-field checks -----------------------------------------------------

void CheckClientOrder(const DocContext& ctx, const Line& l, int order_field, std::optional<int> partner_field,
                      Problems& problems) {
  // An empty optional order needs no check.
  const Field& order = l.f[order_field];
  if (order.empty) return;
  // With a partner field the order must belong to that partner; vouchers have none and accept any
  // client order with that number.
  bool found = partner_field
                   ? sql::QueryInt(ctx.db,
                                   "SELECT 1 FROM orders WHERE company_id=? AND direction='C' AND number=? "
                                   "AND partner_id=?",
                                   ctx.company, order.id, l.f[*partner_field].id)
                         .has_value()
                   : sql::QueryInt(ctx.db,
                                   "SELECT 1 FROM orders WHERE company_id=? AND direction='C' AND number=?",
                                   ctx.company, order.id)
                         .has_value();
  if (!found)
    problems.emplace_back(l.line_no, "campul " + std::to_string(order_field + 1) + " (Comanda): comanda " +
                                         order.text + " nu exista" +
                                         (partner_field ? " pentru partenerul " + l.f[*partner_field].text : ""));
}

void CrossFacturi(const DocContext& ctx, const Line& l, Problems& p) { CheckClientOrder(ctx, l, 10, 4, p); }
void CrossBonuri(const DocContext& ctx, const Line& l, Problems& p) {
  CheckClientOrder(ctx, l, 6, std::nullopt, p);
}

// Collections settle sales invoices of the partner, payments settle its purchase invoices.
void CheckSettledInvoice(const DocContext& ctx, const Line& l, bool collection, Problems& problems) {
  const Field& series = l.f[6];
  const Field& number = l.f[7];
  // Both invoice fields empty means the amount settles no particular invoice; only one of them
  // filled is a problem.
  if (series.empty && number.empty) return;
  if (series.empty != number.empty) {
    problems.emplace_back(l.line_no, "campurile 7 si 8 (SerieFactura, NumarFactura) se completeaza impreuna");
    return;
  }
  std::string_view sql = collection ? "SELECT 1 FROM sales WHERE company_id=? AND kind='FACT' AND series=? AND "
                                      "number=? AND partner_id=?"
                                    : "SELECT 1 FROM purchases WHERE company_id=? AND series=? AND number=? AND "
                                      "partner_id=?";
  // The series is compared in its upper-case canon form, and the invoice must belong to the
  // partner in field 4, so another partner's invoice counts as missing.
  if (!sql::QueryInt(ctx.db, sql, ctx.company, series.canon, number.id, l.f[4].id))
    problems.emplace_back(l.line_no, std::string("factura ") + series.canon + " " + number.text +
                                         (collection ? " nu exista pentru partenerul " : " nu exista de la furnizorul ") +
                                         l.f[4].text);
}
void CrossIncasari(const DocContext& ctx, const Line& l, Problems& p) { CheckSettledInvoice(ctx, l, true, p); }
void CrossPlati(const DocContext& ctx, const Line& l, Problems& p) { CheckSettledInvoice(ctx, l, false, p); }

// Compares row ids, so a symbol and a numeric code naming the same warehouse are caught too.
void CrossTransferuri(const DocContext&, const Line& l, Problems& p) {
  if (l.f[3].id == l.f[4].id) p.emplace_back(l.line_no, "gestiunea sursa si gestiunea destinatie sunt aceleasi");
}
// Compares the full text, analytic part included: 401.1 against 401.2 passes.
void CrossNote(const DocContext&, const Line& l, Problems& p) {
  if (l.f[3].text == l.f[4].text) p.emplace_back(l.line_no, "contul debitor si contul creditor sunt acelasi");
}

// The order here sets the order of KnownMarkers in messages. Each exists_sql takes the company as
// ?1 and the key fields after it in key order; Analyse binds series as text and the other key
// fields by id.
constexpr KindLayout kKinds[] = {
    {DocKind::Facturi, "FACT", "facturi", "factura", kFacturi, kSeriesNumber, kFacturiHeader,
     "SELECT 1 FROM sales WHERE company_id=?1 AND kind='FACT' AND series=?2 AND number=?3", CrossFacturi,
     WriteFacturi},
    {DocKind::Comenzi, "CMD", "comenzi", "comanda", kComenzi, kNumberOnly, kDatePartner2,
     "SELECT 1 FROM orders WHERE company_id=?1 AND direction='C' AND number=?2", nullptr, WriteComenzi},
    {DocKind::Incasari, "INC", "incasari", "incasarea", kIncasari, kSeriesNumber, kDatePartner3,
     "SELECT 1 FROM treasury WHERE company_id=?1 AND kind='INC' AND series=?2 AND number=?3", CrossIncasari,
     WriteIncasari},
    {DocKind::BonuriConsum, "BC", "bonuri de consum", "bonul de consum", kBonuri, kNumberOnly, kBonuriHeader,
     "SELECT 1 FROM vouchers WHERE company_id=?1 AND number=?2", CrossBonuri, WriteBonuri},
    {DocKind::Transferuri, "TRF", "transferuri", "transferul", kTransferuri, kNumberOnly, kTransferHeader,
     "SELECT 1 FROM transfers WHERE company_id=?1 AND number=?2", CrossTransferuri, WriteTransferuri},
    {DocKind::Intrari, "INTR", "intrari", "factura de intrare", kIntrari, kSeriesNumberPartner, kIntrariHeader,
     "SELECT 1 FROM purchases WHERE company_id=?1 AND series=?2 AND number=?3 AND partner_id=?4", nullptr,
     WriteIntrari},
    {DocKind::Monetare, "MON", "monetare", "monetarul", kMonetare, kNumberOnly, kDatePartner2,
     "SELECT 1 FROM sales WHERE company_id=?1 AND kind='MON' AND number=?2", nullptr, WriteMonetare},
    {DocKind::NoteContabile, "NC", "note contabile", "nota contabila", kNote, kNumberOnly, kDateOnly,
     "SELECT 1 FROM notes WHERE company_id=?1 AND number=?2", CrossNote, WriteNote},
    {DocKind::Plati, "PLT", "plati", "plata", kPlati, kSeriesNumber, kDatePartner3,
     "SELECT 1 FROM treasury WHERE company_id=?1 AND kind='PLT' AND series=?2 AND number=?3", CrossPlati,
     WritePlati},
};

// Linear search; a DocKind with no entry in kKinds throws.
const KindLayout& LayoutOf(DocKind kind) {
  for (const KindLayout& k : kKinds)
    if (k.kind == kind) return k;
  throw std::logic_error("unknown document kind");
}

// Compares without letter case and returns null for an unknown marker.
const KindLayout* LayoutByMarker(std::string_view marker) {
  for (const KindLayout& k : kKinds)
    if (base::EqualsIgnoreCase(k.marker, marker)) return &k;
  return nullptr;
}

std::string KnownMarkers() {
  std::string out;
  for (const KindLayout& k : kKinds) {
    if (!out.empty()) out += ", ";
    out += k.marker;
  }
  return out;
}

// Singular name plus the canon values of the key fields except partners, whose canon is only a row
// id; series fv and number 12 give "factura FV 12".
std::string DocName(const Document& doc, const KindLayout& layout) {
  std::string name(layout.singular);
  for (int i : layout.key)
    if (layout.fields[i].type != FieldType::Partner) name += " " + doc.head().f[i].canon;
  return name;
}

// ReadField compares with ==, so only a value that parses to exactly one of these rates passes.
constexpr double kVatRates[] = {0, 5, 9, 11, 19, 21};
// Bound on the magnitude of quantities, prices and amounts: 999999999.99 passes, 1000000000 and
// -1000000000 fail.
constexpr double kMaxValue = 1e9;

// ASCII letters and digits only, so a letter with a diacritic makes the series invalid.
bool IsSeries(std::string_view s) {
  if (s.empty() || s.size() > 10) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

// Checks one field; returns the problem text or "" when the field is good.
std::string ReadField(const DocContext& ctx, const FieldLayout& layout, std::string_view raw, Field& out) {
  // The trimmed text is kept for messages; canon starts as the same text and each type below may
  // replace it.
  out.text = std::string(base::Trim(raw));
  out.empty = out.text.empty();
  out.canon = out.text;
  const std::string& t = out.text;
  switch (layout.type) {
    case FieldType::Marker:
      return "";
    case FieldType::OptSeries:
      if (out.empty) return "";
      // A given optional series gets the same checks as a required one.
      [[fallthrough]];
    case FieldType::Series:
      if (!IsSeries(t)) return "seria '" + t + "' nu este valida (1-10 litere sau cifre)";
      out.canon = base::Upper(t);
      return "";
    case FieldType::OptNumber:
      if (out.empty) return "";
      [[fallthrough]];
    case FieldType::Number: {
      auto n = ParseInt(t);
      // Zero, negatives and anything above 2147483647 are refused with one message.
      if (!n || *n < 1 || *n > 2147483647) return "numarul '" + t + "' nu este un numar intreg pozitiv";
      out.id = *n;
      out.canon = std::to_string(*n);
      return "";
    }
    case FieldType::Date: {
      auto d = ParseDate(t);
      if (!d) return "data '" + t + "' nu este valida (zz.ll.aaaa)";
      // With no working month set, any valid date passes.
      if (ctx.month && (d->year != ctx.month->year || d->month != ctx.month->month)) {
        char month[16];
        // Formats the working month as two-digit month, dot, four-digit year for the message.
        std::snprintf(month, sizeof month, "%02d.%04d", ctx.month->month, ctx.month->year);
        return "data " + RoDate(*d) + " nu este in luna de lucru " + month;
      }
      out.date = *d;
      out.canon = IsoDate(*d);
      return "";
    }
    case FieldType::Partner: {
      // Looks the partner up by the key ctx.partner_key selects; the message names that key so the
      // user knows what the text was matched against.
      auto id = FindPartner(ctx.db, ctx.company, ctx.partner_key, t);
      if (!id)
        return "partenerul '" + t + "' nu exista (cautare dupa " + std::string(KeyName(ctx.partner_key)) + ")";
      out.id = *id;
      out.canon = std::to_string(*id);
      return "";
    }
    case FieldType::Article: {
      auto id = FindArticle(ctx.db, ctx.company, ctx.article_key, t);
      if (!id)
        return "articolul '" + t + "' nu exista (cautare dupa " + std::string(KeyName(ctx.article_key)) + ")";
      out.id = *id;
      out.canon = std::to_string(*id);
      return "";
    }
    case FieldType::Warehouse: {
      auto id = FindWarehouse(ctx.db, ctx.company, t);
      if (!id) return "gestiunea '" + t + "' nu exista";
      out.id = *id;
      out.canon = std::to_string(*id);
      return "";
    }
    case FieldType::Quantity:
    case FieldType::PosQuantity:
    case FieldType::Price:
    case FieldType::Amount: {
      auto v = ParseDecimal(t);
      if (!v) return "'" + t + "' nu este un numar";
      // The size bound is tested before the sign rules, so a value of 1e9 or more is reported as
      // too large whatever the field.
      if (std::fabs(*v) >= kMaxValue) return "valoarea " + t + " este prea mare";
      if (layout.type == FieldType::Quantity && *v == 0) return "cantitatea nu poate fi 0";
      if (layout.type == FieldType::PosQuantity && *v <= 0) return "cantitatea trebuie sa fie pozitiva";
      if (layout.type == FieldType::Price && *v < 0) return "pretul nu poate fi negativ";
      if (layout.type == FieldType::Amount && *v <= 0) return "suma trebuie sa fie pozitiva";
      out.number = *v;
      // Four decimals in canon let header comparisons treat equal amounts as equal whatever their
      // spelling.
      out.canon = FormatFixed(*v, 4);
      return "";
    }
    case FieldType::Vat: {
      // The rate keeps its raw text as canon; no key or header list uses a VAT field.
      auto v = ParseDecimal(t);
      if (!v || std::find(std::begin(kVatRates), std::end(kVatRates), *v) == std::end(kVatRates))
        return "cota de TVA '" + t + "' nu este valida (0, 5, 9, 11, 19 sau 21)";
      out.number = *v;
      return "";
    }
    case FieldType::Account: {
      std::string_view synthetic = t;
      std::string_view analytic;
      // Splits at the first dot: "4111.01" gives synthetic "4111" and analytic "01", which must be
      // at most six digits.
      if (auto dot = synthetic.find('.'); dot != std::string_view::npos) {
        analytic = synthetic.substr(dot + 1);
        synthetic = synthetic.substr(0, dot);
        if (!IsDigits(analytic) || analytic.size() > 6) return "contul '" + t + "' nu este valid";
      }
      if (!IsDigits(synthetic) || synthetic.size() < 3 || synthetic.size() > 4)
        return "contul '" + t + "' nu este valid (3-4 cifre, optional .analitic)";
      // Only the synthetic part is looked up, in the accounts table with no company filter.
      if (!sql::QueryInt(ctx.db, "SELECT 1 FROM accounts WHERE code=?", synthetic))
        return "contul " + std::string(synthetic) + " nu exista in planul de conturi";
      return "";
    }
    case FieldType::Text:
      // size counts bytes, so a character of several bytes uses more than one of the 200.
      if (t.size() > 200) return "textul depaseste 200 de caractere";
      return "";
  }
  return "";
}

// lines counts the lines of the requested kind that passed the marker check, problems included;
// documents receives only lines without any problem.
struct Analysis {
  std::vector<Document> documents;
  Problems problems;
  int lines = 0;
  std::vector<std::string> notes;  // messages that name no line
};

Analysis Analyse(const DocContext& ctx, const KindLayout& layout, const std::vector<std::string>& upload) {
  Analysis a;
  std::map<std::string, size_t> by_key;  // document key -> index in a.documents
  for (size_t i = 0; i < upload.size(); ++i) {
    int line_no = static_cast<int>(i) + 1;
    std::string_view text = upload[i];
    // A leading three-byte mark on the first line is removed so it does not stick to the marker.
    if (i == 0 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::string_view trimmed = base::Trim(text);
    // Blank and # lines are skipped before the length check, so a long comment line raises no
    // problem.
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (text.size() > kMaxLineLength) {
      a.problems.emplace_back(line_no, "linia depaseste " + std::to_string(kMaxLineLength) + " de caractere");
      continue;
    }
    std::vector<std::string> raw = Split(text, ';');
    std::string marker = base::Upper(base::Trim(raw[0]));
    // An unknown marker is a problem whatever kind is being read, so a file with a misspelled
    // marker never passes.
    const KindLayout* owner = LayoutByMarker(marker);
    if (!owner) {
      a.problems.emplace_back(line_no, "tipul de document '" + std::string(base::Trim(raw[0])) +
                                           "' nu este cunoscut (se asteapta unul din " + KnownMarkers() + ")");
      continue;
    }
    // Lines of other known kinds are skipped without being counted, so one file can carry several
    // kinds and each run takes only its own.
    if (owner != &layout) continue;
    ++a.lines;
    // A separator at the end of the line is tolerated.
    if (raw.size() == layout.fields.size() + 1 && base::Trim(raw.back()).empty()) raw.pop_back();
    if (raw.size() != layout.fields.size()) {
      a.problems.emplace_back(line_no, "are " + std::to_string(raw.size()) + " campuri, se asteapta " +
                                           std::to_string(layout.fields.size()) + " (" + Layout(layout.kind) + ")");
      continue;
    }
    Line line{line_no, std::vector<Field>(raw.size())};
    bool good = true;
    // Every field is read even after one fails, so all bad fields of a line are reported at once.
    for (size_t k = 0; k < raw.size(); ++k) {
      std::string problem = ReadField(ctx, layout.fields[k], raw[k], line.f[k]);
      if (!problem.empty()) {
        good = false;
        a.problems.emplace_back(line_no, "campul " + std::to_string(k + 1) + " (" +
                                             std::string(layout.fields[k].name) + "): " + problem);
      }
    }
    if (!good) continue;
    size_t before = a.problems.size();
    // The cross check runs only on fully read lines because it relies on the ids the lookups
    // filled in.
    if (layout.cross_check) layout.cross_check(ctx, line, a.problems);
    if (a.problems.size() != before) continue;

    std::string key;
    // The \x1f separator keeps series A with number 12 and series A1 with number 2 as different
    // keys.
    for (int k : layout.key) key += line.f[k].canon + '\x1f';
    // Stores the index the new document is about to get; an existing key yields the index of its
    // document.
    auto [it, fresh] = by_key.try_emplace(key, a.documents.size());
    if (fresh) {
      a.documents.push_back(Document{{std::move(line)}});
      continue;
    }
    Document& doc = a.documents[it->second];
    const Line& head = doc.head();
    // All header fields are compared and each mismatch reported; the line is then dropped while
    // the document keeps its earlier lines.
    for (int k : layout.header) {
      if (line.f[k].canon != head.f[k].canon) {
        good = false;
        a.problems.emplace_back(line_no, DocName(doc, layout) + " are alt camp " + std::to_string(k + 1) + " (" +
                                             std::string(layout.fields[k].name) + ") decat pe linia " +
                                             std::to_string(head.line_no) + ": '" + line.f[k].text + "' fata de '" +
                                             head.f[k].text + "'");
      }
    }
    if (good) doc.lines.push_back(std::move(line));
  }

  for (const Document& doc : a.documents) {
    // One lookup per document, built from its head line.
    sql::Statement s(ctx.db, layout.exists_sql);
    s.Bind(1, ctx.company);
    int index = 2;
    for (int k : layout.key) {
      const Field& f = doc.head().f[k];
      // Series bind as upper-case text; numbers and partner ids bind as integers.
      if (layout.fields[k].type == FieldType::Series) s.Bind(index++, f.canon);
      else s.Bind(index++, f.id);
    }
    // A returned row means the document is already in the database; the problem is attached to its
    // head line.
    if (s.Step()) a.problems.emplace_back(doc.head().line_no, DocName(doc, layout) + " exista deja");
  }
  // Sorting by line number places existence problems beside their head lines; stable_sort keeps
  // the order of problems found on one line.
  std::stable_sort(a.problems.begin(), a.problems.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  return a;
}

DocOutcome Report(const KindLayout& layout, const Analysis& a) {
  DocOutcome out;
  out.lines = a.lines;
  out.documents = static_cast<int>(a.documents.size());
  for (const auto& [line_no, text] : a.problems)
    out.messages.push_back("Linia " + std::to_string(line_no) + ": " + text);
  if (a.lines == 0)
    out.messages.push_back("Documentul trimis nu contine linii " + std::string(layout.marker) + " (" +
                           std::string(layout.title) + ")");
  out.valid = a.problems.empty() && a.lines > 0;
  return out;
}

}  // namespace

std::string_view Marker(DocKind kind) { return LayoutOf(kind).marker; }
// The heading starts with the marker in place of the name of field 0, then the other names: for
// CMD, "CMD;Numar;Data;Partener;Articol;Cantitate;Pret".
std::string Layout(DocKind kind) {
  const KindLayout& layout = LayoutOf(kind);
  std::string out(layout.marker);
  for (size_t k = 1; k < layout.fields.size(); ++k) out += ";" + std::string(layout.fields[k].name);
  return out;
}

// Writes nothing; the summary is added only when the input is valid.
DocOutcome CheckDocuments(const DocContext& ctx, DocKind kind, const std::vector<std::string>& upload) {
  const KindLayout& layout = LayoutOf(kind);
  DocOutcome out = Report(layout, Analyse(ctx, layout, upload));
  if (out.valid)
    out.messages.push_back("Date valide: " + std::to_string(out.documents) + " " + std::string(layout.title) + ", " +
                           std::to_string(out.lines) + " linii");
  return out;
}

DocOutcome ImportDocuments(const DocContext& ctx, DocKind kind, const std::vector<std::string>& upload) {
  const KindLayout& layout = LayoutOf(kind);
  // Opened before Analyse, so the existence checks and the writes run inside the same transaction,
  // and an early return never reaches Commit.
  sql::Transaction tx(ctx.db);
  Analysis a = Analyse(ctx, layout, upload);
  DocOutcome out = Report(layout, a);
  if (!out.valid) {
    // Reported as zero documents, since none was written.
    out.documents = 0;
    out.messages.push_back("Nu a fost importat niciun document");
    return out;
  }
  for (const Document& doc : a.documents) {
    layout.write(ctx, doc);
    out.messages.push_back(DocName(doc, layout) + " a fost importat(a): " + std::to_string(doc.lines.size()) +
                           " linii");
  }
  tx.Commit();
  out.messages.push_back("Au fost importate " + std::to_string(out.documents) + " " + std::string(layout.title));
  return out;
}

// Opens no transaction of its own and writes on ctx.db directly; invalid input throws logic_error
// carrying every message, so nothing is written for it.
int WriteDocumentsInTransaction(const DocContext& ctx, DocKind kind, const std::vector<std::string>& lines) {
  const KindLayout& layout = LayoutOf(kind);
  Analysis a = Analyse(ctx, layout, lines);
  DocOutcome out = Report(layout, a);
  if (!out.valid) {
    std::string text = "invalid seed documents:";
    for (const auto& m : out.messages) text += "\n" + m;
    throw std::logic_error(text);
  }
  for (const Document& doc : a.documents) layout.write(ctx, doc);
  return out.documents;
}

}  // namespace server
