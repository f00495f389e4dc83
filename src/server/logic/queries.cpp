/*
 * Holds a fixed table of named SQL queries that the console runs by name, each reading the store
 * for one company through named ':' parameters. Find locates a query by exact name.
 * QueryParameters and QueryNeedsCompany inspect its text, so a caller can learn which values to
 * supply. RunQuery prepares the statement, binds the given values, refuses to run while any
 * parameter is unbound, and returns each result row as one text line with the columns joined by
 * ';'. Numbers and dates are formatted inside the SQL, so callers receive ready-to-send text.
 */
#include "server/logic/queries.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace server {

namespace {

// One table entry: the name a caller asks for and the SQL text run for it. Both views point at
// string literals, so the table needs no storage of its own.
struct Query {
  // Matched exactly, including letter case, so "getsolduri" and "GetSolduri" are different names.
  std::string_view name;
  // SQLite text whose parameters are written :name. A ':' inside a quoted literal, as in a time
  // format, is not a parameter for SQLite.
  std::string_view sql;
};

// Shared pieces. Values with VAT, line values and dates in the forms rows use.
#define LINE_VALUE "(l.quantity * l.price)"
// The argument is pasted between adjacent string literals, so it must itself be a string literal.
// strftime reads the stored ISO date and writes day.month.year: '2024-12-05' becomes '05.12.2024'.
// A value SQLite cannot read as a date gives NULL.
#define RO_DATE(x) "strftime('%d.%m.%Y', " x ")"
// Renders a number as text with two decimals: 32.5 becomes '32.50'. Sums and differences are
// formatted only at the end, after the arithmetic in full precision.
#define MONEY(x) "printf('%.2f', " x ")"
// Three decimals for quantities: 5 becomes '5.000'.
#define QTY(x) "printf('%.3f', " x ")"

// The names follow the console's command words, with their letter case as written. Optional
// filters are written ":x IS NULL OR ...", so a NULL value widens the query instead of dropping
// rows. Where a row may have no partner (sales LEFT JOIN partners), COALESCE turns the missing
// code into '' or the warehouse symbol. Totals with VAT multiply each line by (1 + vat_rate /
// 100): 10 × 5.00 at rate 19 gives 59.50. Stock and packaging balances hide sums within 0.0005 of
// zero. Rows without that HAVING clause show every group.
constexpr Query kQueries[] = {
    {"GetParteneri",
     "SELECT code, ext_code, name, fiscal_code, trade_register, locality, county, address, phone, kind "
     "FROM partners WHERE company_id = :company ORDER BY code"},

    // One row per partner with movements up to :until; :partner narrows to one.
    {"getsolduri",
     "WITH s AS (SELECT sa.partner_id p, SUM(l.quantity * l.price * (1 + l.vat_rate / 100)) v "
     "  FROM sales sa JOIN sale_lines l ON l.sale_id = sa.id "
     "  WHERE sa.company_id = :company AND sa.kind = 'FACT' AND sa.date <= :until GROUP BY sa.partner_id), "
     "i AS (SELECT partner_id p, SUM(amount) v FROM treasury "
     "  WHERE company_id = :company AND kind = 'INC' AND date <= :until GROUP BY partner_id), "
     "a AS (SELECT pu.partner_id p, SUM(l.quantity * l.price * (1 + l.vat_rate / 100)) v "
     "  FROM purchases pu JOIN purchase_lines l ON l.purchase_id = pu.id "
     "  WHERE pu.company_id = :company AND pu.date <= :until GROUP BY pu.partner_id), "
     "o AS (SELECT partner_id p, SUM(amount) v FROM treasury "
     "  WHERE company_id = :company AND kind = 'PLT' AND date <= :until GROUP BY partner_id) "
     "SELECT p.code, p.name, p.fiscal_code, " MONEY("COALESCE(s.v,0)") ", " MONEY("COALESCE(i.v,0)") ", "
     MONEY("COALESCE(s.v,0) - COALESCE(i.v,0)") ", " MONEY("COALESCE(a.v,0)") ", " MONEY("COALESCE(o.v,0)") ", "
     MONEY("COALESCE(a.v,0) - COALESCE(o.v,0)") " "
     "FROM partners p LEFT JOIN s ON s.p = p.id LEFT JOIN i ON i.p = p.id LEFT JOIN a ON a.p = p.id "
     "LEFT JOIN o ON o.p = p.id "
     "WHERE p.company_id = :company AND (:partner IS NULL OR p.id = :partner) "
     "AND (:partner IS NOT NULL OR s.v IS NOT NULL OR i.v IS NOT NULL OR a.v IS NOT NULL OR o.v IS NOT NULL) "
     "ORDER BY p.code"},

    // Invoices of the partner as client (FACT) and as supplier (INTR), with
    // what was settled against each.
    {"GetDetaliisold",
     "SELECT kind, doc, issued, due, total, settled, rest FROM ("
     "SELECT 'FACT' kind, sa.series || ' ' || sa.number doc, " RO_DATE("sa.date") " issued, "
     RO_DATE("date(sa.date, '+' || p.payment_days || ' days')") " due, "
     MONEY("SUM(l.quantity * l.price * (1 + l.vat_rate / 100))") " total, "
     MONEY("COALESCE((SELECT SUM(amount) FROM treasury t WHERE t.company_id = sa.company_id AND t.kind = 'INC' "
           "AND t.partner_id = sa.partner_id AND t.invoice_series = sa.series AND t.invoice_number = sa.number "
           "AND t.date <= :until), 0)") " settled, "
     MONEY("SUM(l.quantity * l.price * (1 + l.vat_rate / 100)) - COALESCE((SELECT SUM(amount) FROM treasury t "
           "WHERE t.company_id = sa.company_id AND t.kind = 'INC' AND t.partner_id = sa.partner_id "
           "AND t.invoice_series = sa.series AND t.invoice_number = sa.number AND t.date <= :until), 0)") " rest, "
     "sa.date sort_date "
     "FROM sales sa JOIN sale_lines l ON l.sale_id = sa.id JOIN partners p ON p.id = sa.partner_id "
     "WHERE sa.company_id = :company AND sa.kind = 'FACT' AND sa.partner_id = :partner AND sa.date <= :until "
     "GROUP BY sa.id "
     "UNION ALL "
     "SELECT 'INTR', pu.series || ' ' || pu.number, " RO_DATE("pu.date") ", "
     RO_DATE("date(pu.date, '+' || p.payment_days || ' days')") ", "
     MONEY("SUM(l.quantity * l.price * (1 + l.vat_rate / 100))") ", "
     MONEY("COALESCE((SELECT SUM(amount) FROM treasury t WHERE t.company_id = pu.company_id AND t.kind = 'PLT' "
           "AND t.partner_id = pu.partner_id AND t.invoice_series = pu.series AND t.invoice_number = pu.number "
           "AND t.date <= :until), 0)") ", "
     MONEY("SUM(l.quantity * l.price * (1 + l.vat_rate / 100)) - COALESCE((SELECT SUM(amount) FROM treasury t "
           "WHERE t.company_id = pu.company_id AND t.kind = 'PLT' AND t.partner_id = pu.partner_id "
           "AND t.invoice_series = pu.series AND t.invoice_number = pu.number AND t.date <= :until), 0)") ", pu.date "
     "FROM purchases pu JOIN purchase_lines l ON l.purchase_id = pu.id JOIN partners p ON p.id = pu.partner_id "
     "WHERE pu.company_id = :company AND pu.partner_id = :partner AND pu.date <= :until "
     "GROUP BY pu.id) ORDER BY sort_date, kind, doc"},

    {"GetListaPers", "SELECT code, name, role FROM persons WHERE company_id = :company ORDER BY code"},
    {"GetListaGest", "SELECT code, symbol, name FROM warehouses WHERE company_id = :company ORDER BY code"},
    {"GetPretArt",
     "SELECT a.ext_code, a.name, c.code, c.name, " MONEY("ap.price") ", printf('%g', a.vat_rate) "
     "FROM articles a JOIN article_prices ap ON ap.article_id = a.id "
     "JOIN price_categories c ON c.company_id = a.company_id AND c.code = ap.category "
     "WHERE a.company_id = :company AND a.id = :article AND ap.category = :category"},
    {"Getclaseart", "SELECT code, name FROM article_classes WHERE company_id = :company ORDER BY code"},
    {"getcatpret", "SELECT code, name FROM price_categories WHERE company_id = :company ORDER BY code"},
    {"getlistartcatpret",
     "SELECT a.ext_code, a.name, ap.category, " MONEY("ap.price") " "
     "FROM articles a JOIN article_prices ap ON ap.article_id = a.id "
     "WHERE a.company_id = :company ORDER BY a.ext_code, ap.category"},
    {"GetArticole",
     "SELECT code, ext_code, name, unit, class, printf('%g', vat_rate), " MONEY("price") ", barcode "
     "FROM articles WHERE company_id = :company ORDER BY code"},
    {"getlistacarnete",
     "SELECT code, series, kind, first_no, last_no, next_no FROM receipt_books "
     "WHERE company_id = :company ORDER BY code"},
    {"GetListaCarneteExt",
     "SELECT code, series, kind, first_no, last_no, next_no, last_no - next_no + 1, holder, " RO_DATE("issued") " "
     "FROM receipt_books WHERE company_id = :company ORDER BY code"},
    {"getlistaincasari",
     "SELECT t.series, t.number, " RO_DATE("t.date") ", p.code, p.name, " MONEY("SUM(t.amount)") ", "
     "COALESCE(group_concat(t.invoice_series || ' ' || t.invoice_number, ' '), '') "
     "FROM treasury t JOIN partners p ON p.id = t.partner_id "
     "WHERE t.company_id = :company AND t.kind = 'INC' AND t.date BETWEEN :from AND :to "
     "AND (:partner IS NULL OR t.partner_id = :partner) "
     "GROUP BY t.series, t.number ORDER BY t.date, t.series, t.number"},

    // Client orders with something left to bill; :partner narrows to one partner.
    {"GetComenziNefacturate",
     "SELECT o.number, " RO_DATE("o.date") ", p.code, p.name, " MONEY("SUM(l.quantity * l.price)") ", "
     MONEY("SUM(MIN(l.billed, l.quantity) * l.price)") " "
     "FROM orders o JOIN order_lines l ON l.order_id = o.id JOIN partners p ON p.id = o.partner_id "
     "WHERE o.company_id = :company AND o.direction = 'C' AND (:partner IS NULL OR o.partner_id = :partner) "
     "GROUP BY o.id HAVING SUM(l.billed < l.quantity) > 0 ORDER BY o.date, o.number"},
    {"GetInfoComenzi",
     "SELECT o.number, " RO_DATE("o.date") ", p.code, p.name, COUNT(*), " MONEY("SUM(l.quantity * l.price)") ", "
     "CASE WHEN SUM(l.billed < l.quantity) = 0 THEN 'facturata' WHEN SUM(l.billed) > 0 THEN 'partial facturata' "
     "ELSE 'nefacturata' END "
     "FROM orders o JOIN order_lines l ON l.order_id = o.id JOIN partners p ON p.id = o.partner_id "
     "WHERE o.company_id = :company AND o.direction = 'C' GROUP BY o.id ORDER BY o.date, o.number"},
    {"GetInfoCmdNefacturate",
     "SELECT o.number, " RO_DATE("o.date") ", p.code, a.ext_code, a.name, " QTY("l.quantity") ", " QTY("l.billed") ", "
     QTY("l.quantity - l.billed") ", " MONEY("l.price") " "
     "FROM orders o JOIN order_lines l ON l.order_id = o.id JOIN partners p ON p.id = o.partner_id "
     "JOIN articles a ON a.id = l.article_id "
     "WHERE o.company_id = :company AND o.direction = 'C' AND l.billed < l.quantity "
     "ORDER BY o.date, o.number, l.seq"},
    // Order lines delivered below the quantity ordered: billed in part.
    {"GetInfoCmdSub",
     "SELECT o.number, " RO_DATE("o.date") ", p.code, a.ext_code, a.name, " QTY("l.quantity") ", " QTY("l.billed") ", "
     QTY("l.quantity - l.billed") " "
     "FROM orders o JOIN order_lines l ON l.order_id = o.id JOIN partners p ON p.id = o.partner_id "
     "JOIN articles a ON a.id = l.article_id "
     "WHERE o.company_id = :company AND o.direction = 'C' AND l.billed > 0 AND l.billed < l.quantity "
     "ORDER BY o.date, o.number, l.seq"},
    {"GETCMDFURN",
     "SELECT o.number, " RO_DATE("o.date") ", p.code, p.name, a.ext_code, a.name, " QTY("l.quantity") ", "
     MONEY("l.price") ", " MONEY("l.quantity * l.price") " "
     "FROM orders o JOIN order_lines l ON l.order_id = o.id JOIN partners p ON p.id = o.partner_id "
     "JOIN articles a ON a.id = l.article_id "
     "WHERE o.company_id = :company AND o.direction = 'F' ORDER BY o.date, o.number, l.seq"},

    {"GetVanzari",
     "SELECT sa.kind, sa.series, sa.number, " RO_DATE("sa.date") ", COALESCE(p.code, ''), COALESCE(p.name, ''), "
     "w.symbol, " MONEY("SUM(" LINE_VALUE ")") ", " MONEY("SUM(" LINE_VALUE " * l.vat_rate / 100)") ", "
     MONEY("SUM(" LINE_VALUE " * (1 + l.vat_rate / 100))") " "
     "FROM sales sa JOIN sale_lines l ON l.sale_id = sa.id LEFT JOIN partners p ON p.id = sa.partner_id "
     "JOIN warehouses w ON w.id = sa.warehouse_id "
     "WHERE sa.company_id = :company GROUP BY sa.id ORDER BY sa.date, sa.kind, sa.series, sa.number"},
    {"getintr",
     "SELECT pu.series, pu.number, " RO_DATE("pu.date") ", p.code, p.name, w.symbol, pu.nir, "
     MONEY("SUM(" LINE_VALUE ")") ", " MONEY("SUM(" LINE_VALUE " * l.vat_rate / 100)") ", "
     MONEY("SUM(" LINE_VALUE " * (1 + l.vat_rate / 100))") " "
     "FROM purchases pu JOIN purchase_lines l ON l.purchase_id = pu.id JOIN partners p ON p.id = pu.partner_id "
     "JOIN warehouses w ON w.id = pu.warehouse_id "
     "WHERE pu.company_id = :company GROUP BY pu.id ORDER BY pu.date, pu.series, pu.number"},
    {"GetReceptii",
     "SELECT pu.nir, " RO_DATE("pu.date") ", p.code, p.name, pu.series || ' ' || pu.number, w.symbol, "
     MONEY("SUM(" LINE_VALUE ")") ", CASE pu.accepted WHEN 0 THEN 'neacceptata' ELSE 'acceptata' END "
     "FROM purchases pu JOIN purchase_lines l ON l.purchase_id = pu.id JOIN partners p ON p.id = pu.partner_id "
     "JOIN warehouses w ON w.id = pu.warehouse_id "
     "WHERE pu.company_id = :company GROUP BY pu.id ORDER BY pu.nir"},
    {"GetNirAtr",
     "SELECT pu.nir, " RO_DATE("pu.date") ", pu.series || ' ' || pu.number, p.fiscal_code, w.symbol, "
     "(SELECT COUNT(*) FROM purchase_lines l WHERE l.purchase_id = pu.id), pu.accepted, "
     "COALESCE((SELECT " RO_DATE("MAX(ac.date)") " FROM acceptances ac WHERE ac.company_id = pu.company_id "
     "AND ac.nir = pu.nir), '') "
     "FROM purchases pu JOIN partners p ON p.id = pu.partner_id JOIN warehouses w ON w.id = pu.warehouse_id "
     "WHERE pu.company_id = :company ORDER BY pu.nir"},

    {"getlistalocalitati", "SELECT name, county FROM localities ORDER BY name"},
    {"GetNomLocalitati", "SELECT id, name, county, postal_code FROM localities ORDER BY county, name"},
    {"GetMonede", "SELECT code, name, printf('%.4f', rate) FROM currencies ORDER BY code"},
    {"GetListaBanci", "SELECT code, name, swift FROM banks ORDER BY name"},
    {"GetUM", "SELECT code, name FROM units ORDER BY code"},
    {"GetListadelegati",
     "SELECT code, name, id_card, vehicle FROM delegates WHERE company_id = :company ORDER BY code"},

    {"GETOFERTE",
     "SELECT o.number, " RO_DATE("o.date") ", p.code, a.ext_code, a.name, " QTY("l.quantity") ", " MONEY("l.price") ", "
     MONEY(LINE_VALUE) " "
     "FROM offers o JOIN offer_lines l ON l.offer_id = o.id JOIN partners p ON p.id = o.partner_id "
     "JOIN articles a ON a.id = l.article_id WHERE o.company_id = :company ORDER BY o.number, l.seq"},
    {"GetListaOferte",
     "SELECT o.number, " RO_DATE("o.date") ", p.code, p.name, " RO_DATE("o.valid_until") ", "
     MONEY("SUM(" LINE_VALUE ")") " "
     "FROM offers o JOIN offer_lines l ON l.offer_id = o.id JOIN partners p ON p.id = o.partner_id "
     "WHERE o.company_id = :company GROUP BY o.id ORDER BY o.number"},

    // Consumption vouchers: by number; by number in one warehouse (code).
    {"GetInfoBon",
     "SELECT v.number, " RO_DATE("v.date") ", w.symbol, a.ext_code, a.name, a.unit, " QTY("l.quantity") ", "
     "COALESCE(v.order_number, '') "
     "FROM vouchers v JOIN voucher_lines l ON l.voucher_id = v.id JOIN warehouses w ON w.id = v.warehouse_id "
     "JOIN articles a ON a.id = l.article_id WHERE v.company_id = :company AND v.number = :number ORDER BY l.seq"},
    {"GetInfoBonExt",
     "SELECT v.number, " RO_DATE("v.date") ", w.code, w.symbol, a.ext_code, a.name, a.unit, " QTY("l.quantity") ", "
     MONEY("a.price") ", " MONEY("l.quantity * a.price") ", COALESCE(v.order_number, '') "
     "FROM vouchers v JOIN voucher_lines l ON l.voucher_id = v.id JOIN warehouses w ON w.id = v.warehouse_id "
     "JOIN articles a ON a.id = l.article_id "
     "WHERE v.company_id = :company AND v.number = :number AND w.code = :warehouse ORDER BY l.seq"},
    {"GetInfocmdBon",
     "SELECT v.number, " RO_DATE("v.date") ", w.symbol, v.order_number, COUNT(l.seq), " QTY("SUM(l.quantity)") " "
     "FROM vouchers v JOIN voucher_lines l ON l.voucher_id = v.id JOIN warehouses w ON w.id = v.warehouse_id "
     "WHERE v.company_id = :company AND v.order_number = :order GROUP BY v.id ORDER BY v.number"},
    {"GetInfoCmdBonuri",
     "SELECT v.order_number, v.number, " RO_DATE("v.date") ", w.symbol, a.ext_code, a.name, " QTY("l.quantity") " "
     "FROM vouchers v JOIN voucher_lines l ON l.voucher_id = v.id JOIN warehouses w ON w.id = v.warehouse_id "
     "JOIN articles a ON a.id = l.article_id WHERE v.company_id = :company AND v.order_number = :order "
     "ORDER BY v.number, l.seq"},

    // Goods leaving a warehouse: invoices (type 1) by number...
    {"GetInfoIesiri",
     "SELECT sa.series, sa.number, " RO_DATE("sa.date") ", p.code, w.symbol, a.ext_code, a.name, " QTY("l.quantity") ", "
     MONEY("l.price") ", printf('%g', l.vat_rate), " MONEY(LINE_VALUE) " "
     "FROM sales sa JOIN sale_lines l ON l.sale_id = sa.id JOIN partners p ON p.id = sa.partner_id "
     "JOIN warehouses w ON w.id = sa.warehouse_id JOIN articles a ON a.id = l.article_id "
     "WHERE sa.company_id = :company AND sa.kind = 'FACT' AND sa.number = :number ORDER BY sa.series, l.seq"},
    // ...and by type: 1 invoices, 2 transfers, 3 consumption vouchers, 4 cash-register reports.
    {"GetInfoIesiriExt",
     "SELECT 1, sa.series || ' ' || sa.number, " RO_DATE("sa.date") ", w.symbol, a.ext_code, a.name, "
     QTY("l.quantity") ", p.code "
     "FROM sales sa JOIN sale_lines l ON l.sale_id = sa.id JOIN partners p ON p.id = sa.partner_id "
     "JOIN warehouses w ON w.id = sa.warehouse_id JOIN articles a ON a.id = l.article_id "
     "WHERE :type = 1 AND sa.company_id = :company AND sa.kind = 'FACT' AND sa.number = :number "
     "UNION ALL "
     "SELECT 2, t.number, " RO_DATE("t.date") ", s.symbol, a.ext_code, a.name, " QTY("l.quantity") ", d.symbol "
     "FROM transfers t JOIN transfer_lines l ON l.transfer_id = t.id JOIN warehouses s ON s.id = t.source_id "
     "JOIN warehouses d ON d.id = t.destination_id JOIN articles a ON a.id = l.article_id "
     "WHERE :type = 2 AND t.company_id = :company AND t.number = :number "
     "UNION ALL "
     "SELECT 3, v.number, " RO_DATE("v.date") ", w.symbol, a.ext_code, a.name, " QTY("l.quantity") ", "
     "COALESCE(v.order_number, '') "
     "FROM vouchers v JOIN voucher_lines l ON l.voucher_id = v.id JOIN warehouses w ON w.id = v.warehouse_id "
     "JOIN articles a ON a.id = l.article_id WHERE :type = 3 AND v.company_id = :company AND v.number = :number "
     "UNION ALL "
     "SELECT 4, sa.series || ' ' || sa.number, " RO_DATE("sa.date") ", w.symbol, a.ext_code, a.name, "
     QTY("l.quantity") ", '' "
     "FROM sales sa JOIN sale_lines l ON l.sale_id = sa.id JOIN warehouses w ON w.id = sa.warehouse_id "
     "JOIN articles a ON a.id = l.article_id "
     "WHERE :type = 4 AND sa.company_id = :company AND sa.kind = 'MON' AND sa.number = :number"},

    // Every document dated in the working month, whatever its kind.
    {"GetTranzactiiInCurs",
     "SELECT kind, doc, day, who, value FROM ("
     "SELECT sa.date d, sa.kind kind, sa.series || ' ' || sa.number doc, " RO_DATE("sa.date") " day, "
     "COALESCE(p.code, w.symbol) who, " MONEY("SUM(" LINE_VALUE " * (1 + l.vat_rate / 100))") " value "
     "FROM sales sa JOIN sale_lines l ON l.sale_id = sa.id LEFT JOIN partners p ON p.id = sa.partner_id "
     "JOIN warehouses w ON w.id = sa.warehouse_id "
     "WHERE sa.company_id = :company AND sa.date BETWEEN :from AND :to GROUP BY sa.id "
     "UNION ALL SELECT o.date, 'CMD', o.number, " RO_DATE("o.date") ", p.code, " MONEY("SUM(" LINE_VALUE ")") " "
     "FROM orders o JOIN order_lines l ON l.order_id = o.id JOIN partners p ON p.id = o.partner_id "
     "WHERE o.company_id = :company AND o.direction = 'C' AND o.date BETWEEN :from AND :to GROUP BY o.id "
     "UNION ALL SELECT t.date, t.kind, t.series || ' ' || t.number, " RO_DATE("t.date") ", p.code, "
     MONEY("SUM(t.amount)") " "
     "FROM treasury t JOIN partners p ON p.id = t.partner_id "
     "WHERE t.company_id = :company AND t.date BETWEEN :from AND :to GROUP BY t.kind, t.series, t.number "
     "UNION ALL SELECT v.date, 'BC', v.number, " RO_DATE("v.date") ", w.symbol, " QTY("SUM(l.quantity)") " "
     "FROM vouchers v JOIN voucher_lines l ON l.voucher_id = v.id JOIN warehouses w ON w.id = v.warehouse_id "
     "WHERE v.company_id = :company AND v.date BETWEEN :from AND :to GROUP BY v.id "
     "UNION ALL SELECT t.date, 'TRF', t.number, " RO_DATE("t.date") ", s.symbol || '>' || d.symbol, "
     QTY("SUM(l.quantity)") " "
     "FROM transfers t JOIN transfer_lines l ON l.transfer_id = t.id JOIN warehouses s ON s.id = t.source_id "
     "JOIN warehouses d ON d.id = t.destination_id "
     "WHERE t.company_id = :company AND t.date BETWEEN :from AND :to GROUP BY t.id "
     "UNION ALL SELECT pu.date, 'INTR', pu.series || ' ' || pu.number, " RO_DATE("pu.date") ", p.code, "
     MONEY("SUM(" LINE_VALUE " * (1 + l.vat_rate / 100))") " "
     "FROM purchases pu JOIN purchase_lines l ON l.purchase_id = pu.id JOIN partners p ON p.id = pu.partner_id "
     "WHERE pu.company_id = :company AND pu.date BETWEEN :from AND :to GROUP BY pu.id "
     "UNION ALL SELECT n.date, 'NC', n.number, " RO_DATE("n.date") ", '', " MONEY("SUM(n.amount)") " "
     "FROM notes n WHERE n.company_id = :company AND n.date BETWEEN :from AND :to GROUP BY n.number"
     ") ORDER BY d, kind, doc"},

    {"GETINVENTORYORDERS",
     "SELECT i.number, i.moment, i.line, i.barcode, COALESCE(a.ext_code, ''), COALESCE(a.name, ''), i.lot, "
     QTY("i.quantity") ", COALESCE(a.unit, '') "
     "FROM inventory_orders i LEFT JOIN articles a ON a.company_id = i.company_id AND a.barcode = i.barcode "
     "WHERE i.company_id = :company AND (:unit IS NULL OR a.unit = :unit COLLATE NOCASE) "
     "ORDER BY i.number, i.line, i.id"},
    {"GetDispozitiiDeLivrare",
     "SELECT d.code, d.order_number, d.item, " QTY("d.quantity") ", d.unit, w.symbol, "
     QTY("COALESCE((SELECT SUM(k.quantity) FROM picked_lines k WHERE k.company_id = d.company_id "
         "AND k.disposition = d.code AND k.item = d.item), 0)") " "
     "FROM dispositions d JOIN warehouses w ON w.id = d.warehouse_id "
     "WHERE d.company_id = :company AND d.warehouse_id = :warehouse ORDER BY d.code, d.item"},
    {"GetDeliveryOrders",
     "SELECT line, document, barcode, lot, " QTY("quantity") ", unit, pallets, packages, state, submitted "
     "FROM delivery_orders WHERE company_id = :company ORDER BY id"},
    {"GetStocart",
     "SELECT w.symbol, a.ext_code, a.name, a.unit, " QTY("SUM(m.quantity)") " "
     "FROM stock_moves m JOIN warehouses w ON w.id = m.warehouse_id JOIN articles a ON a.id = m.article_id "
     "WHERE m.company_id = :company GROUP BY m.warehouse_id, m.article_id HAVING abs(SUM(m.quantity)) > 0.0005 "
     "ORDER BY w.symbol, a.ext_code"},

    {"GETPRODUCTS",
     "SELECT code, ext_code, name, unit, class, printf('%g', vat_rate), " MONEY("price") ", active, "
     "strftime('%d.%m.%Y %H:%M:%S', modified) "
     "FROM articles WHERE company_id = :company AND modified >= :since ORDER BY modified, code"},

    // Collections (type 0) or payments (type 1) that settled one invoice, from a date on.
    {"getincasarifactura",
     "SELECT t.series, t.number, " RO_DATE("t.date") ", p.code, " MONEY("t.amount") ", "
     "t.invoice_series || ' ' || t.invoice_number "
     "FROM treasury t JOIN partners p ON p.id = t.partner_id "
     "WHERE t.company_id = :company AND t.kind = :kind AND t.invoice_number = :number "
     "AND (:series IS NULL OR t.invoice_series = :series) AND t.date >= :from ORDER BY t.date, t.id"},

    {"GetStocInitialAmbalaj",
     "SELECT p.code, p.name, a.ext_code, a.name, " QTY("SUM(m.quantity)") " "
     "FROM packaging_moves m JOIN partners p ON p.id = m.partner_id JOIN articles a ON a.id = m.article_id "
     "WHERE m.company_id = :company AND m.date < :before GROUP BY m.partner_id, m.article_id "
     "HAVING abs(SUM(m.quantity)) > 0.0005 ORDER BY p.code, a.ext_code"},
    {"GetMiscarriAmbalaje",
     "SELECT " RO_DATE("m.date") ", m.document, p.code, p.name, a.ext_code, " QTY("m.quantity") " "
     "FROM packaging_moves m JOIN partners p ON p.id = m.partner_id JOIN articles a ON a.id = m.article_id "
     "WHERE m.company_id = :company AND m.date BETWEEN :from AND :to ORDER BY m.date, m.id"},

    // Sales to one partner from one warehouse (code) in a period, by article.
    {"GetArticoleVandute",
     "SELECT a.ext_code, a.name, a.unit, " QTY("SUM(l.quantity)") ", " MONEY("SUM(" LINE_VALUE ")") " "
     "FROM sales sa JOIN sale_lines l ON l.sale_id = sa.id JOIN articles a ON a.id = l.article_id "
     "JOIN warehouses w ON w.id = sa.warehouse_id "
     "WHERE sa.company_id = :company AND sa.kind = 'FACT' AND sa.partner_id = :partner AND w.code = :warehouse "
     "AND sa.date BETWEEN :from AND :to GROUP BY a.id ORDER BY a.ext_code"},
    // The latest :limit sale lines to one partner from one warehouse in a period.
    {"GetLastArticoleVandute",
     "SELECT " RO_DATE("sa.date") ", sa.series || ' ' || sa.number, a.ext_code, a.name, " QTY("l.quantity") ", "
     MONEY("l.price") " "
     "FROM sales sa JOIN sale_lines l ON l.sale_id = sa.id JOIN articles a ON a.id = l.article_id "
     "JOIN warehouses w ON w.id = sa.warehouse_id "
     "WHERE sa.company_id = :company AND sa.kind = 'FACT' AND sa.partner_id = :partner AND w.code = :warehouse "
     "AND sa.date BETWEEN :from AND :to ORDER BY sa.date DESC, sa.number DESC, l.seq LIMIT :limit"},
    // Every sale line to one partner from a date on.
    {"IstoricVanzari",
     "SELECT " RO_DATE("sa.date") ", sa.series || ' ' || sa.number, w.symbol, a.ext_code, a.name, "
     QTY("l.quantity") ", " MONEY("l.price") ", " MONEY(LINE_VALUE) " "
     "FROM sales sa JOIN sale_lines l ON l.sale_id = sa.id JOIN articles a ON a.id = l.article_id "
     "JOIN warehouses w ON w.id = sa.warehouse_id "
     "WHERE sa.company_id = :company AND sa.kind = 'FACT' AND sa.partner_id = :partner AND sa.date >= :from "
     "ORDER BY sa.date, sa.number, l.seq"},
};

#undef LINE_VALUE
#undef RO_DATE
#undef MONEY
#undef QTY

// A linear scan over the table; the first entry with an equal name wins, and an unknown name gives
// nullptr.
const Query* Find(std::string_view name) {
  for (const Query& q : kQueries)
    if (q.name == name) return &q;
  return nullptr;
}

}  // namespace

// Lists the parameter names in the order they first appear, each with its leading ':'. For
// getsolduri the result is ":company", ":until", ":partner".
std::vector<std::string> QueryParameters(std::string_view name) {
  const Query* query = Find(name);
  // An unknown name gives an empty list, the same answer as a query without parameters such as
  // GetMonede.
  if (!query) return {};
  std::vector<std::string> names;
  // Every ':' in the text is examined, including those inside quoted SQL strings. The next search
  // starts one past it, so adjacent colons are each seen.
  for (size_t at = query->sql.find(':'); at != std::string_view::npos; at = query->sql.find(':', at + 1)) {
    size_t end = at + 1;
    // The name runs over letters, digits and '_'. The cast to unsigned char keeps std::isalnum
    // defined for bytes above 127.
    while (end < query->sql.size() && (std::isalnum(static_cast<unsigned char>(query->sql[end])) || query->sql[end] == '_'))
      ++end;
    // The slice keeps the leading ':', which is what callers get back.
    std::string param(query->sql.substr(at, end - at));
    // A lone ':' is skipped. In GETPRODUCTS, '%H:%M:%S' puts a '%' right after each colon, so
    // those give just ":" and are dropped. The linear search keeps each name once, even though
    // :company repeats many times in most queries.
    if (param.size() > 1 && std::find(names.begin(), names.end(), param) == names.end()) names.push_back(param);
  }
  return names;
}

// A plain substring test on the SQL text. It is false for an unknown name, because query is null
// then.
bool QueryNeedsCompany(std::string_view name) {
  const Query* query = Find(name);
  // True for every query except those that read only shared tables, such as getlistalocalitati,
  // GetMonede, GetListaBanci or GetUM.
  return query && query->sql.find(":company") != std::string_view::npos;
}

// Runs a named query with values keyed by parameter name. Any parameter of the statement that
// params does not name makes it throw std::logic_error before a row is read. An unknown query name
// throws as well.
std::vector<std::string> RunQuery(sql::Database& db, std::string_view name, const QueryParams& params) {
  const Query* query = Find(name);
  if (!query) throw std::logic_error("no query named " + std::string(name));
  // A new statement is prepared on every call; nothing is cached between runs.
  sql::Statement s(db, query->sql);
  // All values are bound first, so the check below only has to look for names that were never
  // given.
  for (const auto& [param, value] : params) s.BindNamed(param, value);
  // SQLite numbers parameters from 1. A name used many times in the text, such as :company, is a
  // single parameter, so it needs one entry in params.
  for (int i = 1; i <= s.ParameterCount(); ++i) {
    std::string wanted = s.ParameterName(i);
    // A name counts as given only if it is spelled exactly as ParameterName reports it. Extra
    // entries in params are not looked at by this check.
    bool given = std::any_of(params.begin(), params.end(), [&](const auto& p) { return p.first == wanted; });
    // The message names both the query and the first missing parameter, e.g. "query GetInfoBonExt
    // needs :warehouse" when ParameterName reports the colon.
    if (!given) throw std::logic_error("query " + std::string(name) + " needs " + wanted);
  }
  std::vector<std::string> rows;
  // Each true Step is one result row; rows come in the query's own ORDER BY.
  while (s.Step()) {
    std::string row;
    for (int c = 0; c < s.ColumnCount(); ++c) {
      // The separator goes before every column but the first. A row of n columns holds n-1
      // separators, so GetUM gives "code;name".
      if (c) row += ';';
      // Columns are joined as text with no quoting. The queries already format numbers and dates,
      // and they wrap optional columns in COALESCE.
      row += s.Text(c);
    }
    rows.push_back(std::move(row));
  }
  // An empty vector means the query matched no rows; a failure throws instead.
  return rows;
}

}  // namespace server
