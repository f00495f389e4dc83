/*
 * Holds the whole store schema as one SQL script and exposes it read-only through SchemaSql. The
 * script creates shared nomenclature tables without company_id, per-company master data keyed by
 * company_id, and document headers whose line tables point back to the header id. It also creates
 * ledger-style move tables for stock and packaging, and tables for flows submitted from outside.
 * Every statement is a plain CREATE without IF NOT EXISTS, so the script succeeds only on a
 * database that holds none of these tables yet; running it a second time fails on the first
 * CREATE.
 */
#include "server/store/schema.h"

namespace server {

namespace {
// Tables appear in dependency order, so each REFERENCES target is created before the table that
// names it. Codes that users type (units, warehouse symbols, ext codes, class and category codes,
// receiving codes) use COLLATE NOCASE, so their UNIQUE and PRIMARY KEY checks and equality lookups
// ignore ASCII case: 'buc' and 'BUC' collide in units. Articles keep ext_code unique per company,
// while partners only index it, so two partners may share one. sales.partner_id, the treasury
// invoice columns, and the order_number of sale_lines and vouchers may be NULL. A purchase's nir
// must be unique per company, besides the supplier's own series and number.
constexpr std::string_view kSchemaSql = R"sql(
CREATE TABLE schema_version(version INTEGER NOT NULL);

CREATE TABLE companies(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  fiscal_code TEXT NOT NULL,
  locality TEXT NOT NULL);
CREATE TABLE months(
  company_id INTEGER NOT NULL REFERENCES companies(id),
  year INTEGER NOT NULL,
  month INTEGER NOT NULL,
  label TEXT NOT NULL,
  PRIMARY KEY(company_id, year, month));

CREATE TABLE localities(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  county TEXT NOT NULL,
  postal_code TEXT NOT NULL);
CREATE TABLE currencies(code TEXT PRIMARY KEY, name TEXT NOT NULL, rate REAL NOT NULL);
CREATE TABLE banks(code TEXT PRIMARY KEY, name TEXT NOT NULL, swift TEXT NOT NULL);
CREATE TABLE units(code TEXT PRIMARY KEY COLLATE NOCASE, name TEXT NOT NULL);
CREATE TABLE accounts(code TEXT PRIMARY KEY, name TEXT NOT NULL);

CREATE TABLE warehouses(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  code INTEGER NOT NULL,
  symbol TEXT NOT NULL COLLATE NOCASE,
  name TEXT NOT NULL,
  UNIQUE(company_id, code), UNIQUE(company_id, symbol));
CREATE TABLE article_classes(
  company_id INTEGER NOT NULL REFERENCES companies(id),
  code TEXT NOT NULL COLLATE NOCASE,
  name TEXT NOT NULL,
  PRIMARY KEY(company_id, code));
CREATE TABLE price_categories(
  company_id INTEGER NOT NULL REFERENCES companies(id),
  code TEXT NOT NULL COLLATE NOCASE,
  name TEXT NOT NULL,
  PRIMARY KEY(company_id, code));
CREATE TABLE articles(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  code INTEGER NOT NULL,
  ext_code TEXT NOT NULL COLLATE NOCASE,
  name TEXT NOT NULL,
  unit TEXT NOT NULL,
  class TEXT NOT NULL DEFAULT '',
  kind INTEGER NOT NULL DEFAULT 1,
  vat_rate REAL NOT NULL,
  price REAL NOT NULL,
  active INTEGER NOT NULL DEFAULT 1,
  barcode TEXT NOT NULL DEFAULT '',
  modified TEXT NOT NULL,
  UNIQUE(company_id, code), UNIQUE(company_id, ext_code));
CREATE TABLE article_prices(
  article_id INTEGER NOT NULL REFERENCES articles(id),
  category TEXT NOT NULL COLLATE NOCASE,
  price REAL NOT NULL,
  PRIMARY KEY(article_id, category));

CREATE TABLE partners(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  code INTEGER NOT NULL,
  ext_code TEXT NOT NULL COLLATE NOCASE,
  name TEXT NOT NULL,
  fiscal_code TEXT NOT NULL DEFAULT '',
  trade_register TEXT NOT NULL DEFAULT '',
  locality TEXT NOT NULL DEFAULT '',
  county TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  contact TEXT NOT NULL DEFAULT '',
  kind TEXT NOT NULL DEFAULT 'PJ',
  vat_payer INTEGER NOT NULL DEFAULT 0,
  payment_days INTEGER NOT NULL DEFAULT 0,
  credit_limit REAL NOT NULL DEFAULT 0,
  zone TEXT NOT NULL DEFAULT '',
  remark TEXT NOT NULL DEFAULT '',
  details TEXT NOT NULL DEFAULT '{}',
  modified TEXT NOT NULL,
  UNIQUE(company_id, code));
CREATE INDEX partners_ext ON partners(company_id, ext_code);
CREATE TABLE partner_contacts(
  partner_id INTEGER NOT NULL REFERENCES partners(id),
  seq INTEGER NOT NULL,
  role TEXT NOT NULL,
  name TEXT NOT NULL,
  locality TEXT NOT NULL,
  number TEXT NOT NULL,
  PRIMARY KEY(partner_id, seq));
CREATE TABLE partner_shops(
  partner_id INTEGER NOT NULL REFERENCES partners(id),
  seq INTEGER NOT NULL,
  name TEXT NOT NULL,
  address TEXT NOT NULL,
  number TEXT NOT NULL,
  locality TEXT NOT NULL,
  active INTEGER NOT NULL,
  county TEXT NOT NULL,
  PRIMARY KEY(partner_id, seq));

CREATE TABLE persons(
  company_id INTEGER NOT NULL REFERENCES companies(id),
  code INTEGER NOT NULL,
  name TEXT NOT NULL,
  role TEXT NOT NULL,
  PRIMARY KEY(company_id, code));
CREATE TABLE delegates(
  company_id INTEGER NOT NULL REFERENCES companies(id),
  code INTEGER NOT NULL,
  name TEXT NOT NULL,
  id_card TEXT NOT NULL,
  vehicle TEXT NOT NULL,
  PRIMARY KEY(company_id, code));
CREATE TABLE receipt_books(
  company_id INTEGER NOT NULL REFERENCES companies(id),
  code INTEGER NOT NULL,
  series TEXT NOT NULL,
  kind TEXT NOT NULL,
  first_no INTEGER NOT NULL,
  last_no INTEGER NOT NULL,
  next_no INTEGER NOT NULL,
  holder TEXT NOT NULL,
  issued TEXT NOT NULL,
  PRIMARY KEY(company_id, code));

CREATE TABLE offers(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  number INTEGER NOT NULL,
  date TEXT NOT NULL,
  partner_id INTEGER NOT NULL REFERENCES partners(id),
  valid_until TEXT NOT NULL,
  UNIQUE(company_id, number));
CREATE TABLE offer_lines(
  offer_id INTEGER NOT NULL REFERENCES offers(id),
  seq INTEGER NOT NULL,
  article_id INTEGER NOT NULL REFERENCES articles(id),
  quantity REAL NOT NULL,
  price REAL NOT NULL);

-- direction 'C': orders of clients, 'F': orders placed with suppliers.
CREATE TABLE orders(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  direction TEXT NOT NULL,
  number INTEGER NOT NULL,
  date TEXT NOT NULL,
  partner_id INTEGER NOT NULL REFERENCES partners(id),
  UNIQUE(company_id, direction, number));
CREATE TABLE order_lines(
  order_id INTEGER NOT NULL REFERENCES orders(id),
  seq INTEGER NOT NULL,
  article_id INTEGER NOT NULL REFERENCES articles(id),
  quantity REAL NOT NULL,
  price REAL NOT NULL,
  billed REAL NOT NULL DEFAULT 0);

-- kind 'FACT': invoices, 'MON': cash-register reports.
CREATE TABLE sales(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  kind TEXT NOT NULL,
  series TEXT NOT NULL,
  number INTEGER NOT NULL,
  date TEXT NOT NULL,
  partner_id INTEGER REFERENCES partners(id),
  warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
  UNIQUE(company_id, kind, series, number));
CREATE TABLE sale_lines(
  sale_id INTEGER NOT NULL REFERENCES sales(id),
  seq INTEGER NOT NULL,
  article_id INTEGER NOT NULL REFERENCES articles(id),
  quantity REAL NOT NULL,
  price REAL NOT NULL,
  vat_rate REAL NOT NULL,
  order_number INTEGER);

CREATE TABLE purchases(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  series TEXT NOT NULL,
  number INTEGER NOT NULL,
  date TEXT NOT NULL,
  partner_id INTEGER NOT NULL REFERENCES partners(id),
  warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
  nir INTEGER NOT NULL,
  accepted INTEGER NOT NULL,
  UNIQUE(company_id, partner_id, series, number), UNIQUE(company_id, nir));
CREATE TABLE purchase_lines(
  purchase_id INTEGER NOT NULL REFERENCES purchases(id),
  seq INTEGER NOT NULL,
  article_id INTEGER NOT NULL REFERENCES articles(id),
  quantity REAL NOT NULL,
  price REAL NOT NULL,
  vat_rate REAL NOT NULL);

CREATE TABLE vouchers(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  number INTEGER NOT NULL,
  date TEXT NOT NULL,
  warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
  order_number INTEGER,
  UNIQUE(company_id, number));
CREATE TABLE voucher_lines(
  voucher_id INTEGER NOT NULL REFERENCES vouchers(id),
  seq INTEGER NOT NULL,
  article_id INTEGER NOT NULL REFERENCES articles(id),
  quantity REAL NOT NULL);

CREATE TABLE transfers(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  number INTEGER NOT NULL,
  date TEXT NOT NULL,
  source_id INTEGER NOT NULL REFERENCES warehouses(id),
  destination_id INTEGER NOT NULL REFERENCES warehouses(id),
  UNIQUE(company_id, number));
CREATE TABLE transfer_lines(
  transfer_id INTEGER NOT NULL REFERENCES transfers(id),
  seq INTEGER NOT NULL,
  article_id INTEGER NOT NULL REFERENCES articles(id),
  quantity REAL NOT NULL);

-- kind 'INC': collections from clients, 'PLT': payments to suppliers; one
-- row per line, a document is (kind, series, number).
CREATE TABLE treasury(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  kind TEXT NOT NULL,
  series TEXT NOT NULL,
  number INTEGER NOT NULL,
  date TEXT NOT NULL,
  partner_id INTEGER NOT NULL REFERENCES partners(id),
  amount REAL NOT NULL,
  invoice_series TEXT,
  invoice_number INTEGER);
CREATE INDEX treasury_doc ON treasury(company_id, kind, series, number);

CREATE TABLE notes(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  number INTEGER NOT NULL,
  date TEXT NOT NULL,
  debit TEXT NOT NULL,
  credit TEXT NOT NULL,
  amount REAL NOT NULL,
  explanation TEXT NOT NULL);
CREATE INDEX notes_doc ON notes(company_id, number);

CREATE TABLE stock_moves(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
  article_id INTEGER NOT NULL REFERENCES articles(id),
  date TEXT NOT NULL,
  quantity REAL NOT NULL,
  document TEXT NOT NULL);
CREATE TABLE packaging_moves(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  date TEXT NOT NULL,
  partner_id INTEGER NOT NULL REFERENCES partners(id),
  article_id INTEGER NOT NULL REFERENCES articles(id),
  quantity REAL NOT NULL,
  document TEXT NOT NULL);

-- Warehouse flows submitted by hand-held terminals and the warehouse system.
CREATE TABLE receivings(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  code TEXT NOT NULL COLLATE NOCASE,
  status TEXT NOT NULL,
  zone TEXT NOT NULL DEFAULT '',
  operator TEXT NOT NULL DEFAULT '',
  UNIQUE(company_id, code));
CREATE TABLE receiving_lines(
  receiving_id INTEGER NOT NULL REFERENCES receivings(id),
  line INTEGER NOT NULL,
  barcode TEXT NOT NULL,
  lot TEXT NOT NULL,
  quantity REAL NOT NULL,
  unit TEXT NOT NULL,
  pallets INTEGER NOT NULL,
  packages INTEGER NOT NULL,
  state INTEGER NOT NULL,
  note TEXT NOT NULL,
  note2 TEXT NOT NULL,
  submitted TEXT NOT NULL);
CREATE TABLE delivery_orders(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  line INTEGER NOT NULL,
  document TEXT NOT NULL,
  barcode TEXT NOT NULL,
  lot TEXT NOT NULL,
  quantity REAL NOT NULL,
  unit TEXT NOT NULL,
  pallets INTEGER NOT NULL,
  packages INTEGER NOT NULL,
  state INTEGER NOT NULL,
  note TEXT NOT NULL,
  note2 TEXT NOT NULL,
  submitted TEXT NOT NULL);
CREATE TABLE inventory_orders(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  reference TEXT NOT NULL,
  number INTEGER NOT NULL,
  moment TEXT NOT NULL,
  line INTEGER NOT NULL,
  barcode TEXT NOT NULL,
  lot TEXT NOT NULL,
  quantity REAL NOT NULL,
  note TEXT NOT NULL);
CREATE TABLE dispositions(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  code TEXT NOT NULL,
  order_number INTEGER NOT NULL,
  item TEXT NOT NULL,
  quantity REAL NOT NULL,
  unit TEXT NOT NULL,
  warehouse_id INTEGER NOT NULL REFERENCES warehouses(id));
CREATE TABLE picked_lines(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  disposition TEXT NOT NULL,
  order_number INTEGER NOT NULL,
  item TEXT NOT NULL,
  quantity REAL NOT NULL,
  unit TEXT NOT NULL,
  warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
  state INTEGER NOT NULL,
  submitted TEXT NOT NULL);
CREATE TABLE acceptances(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  nir INTEGER NOT NULL,
  date TEXT NOT NULL,
  operator TEXT NOT NULL,
  value INTEGER NOT NULL,
  submitted TEXT NOT NULL);
CREATE TABLE reception_quantities(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  document INTEGER NOT NULL,
  doc_type TEXT NOT NULL,
  warehouse INTEGER NOT NULL,
  line INTEGER NOT NULL,
  article INTEGER NOT NULL,
  quantity REAL NOT NULL,
  submitted TEXT NOT NULL);
)sql";
}  // namespace

// Returns a view of a string literal with static storage, so the view stays valid for the whole
// program and callers need not copy it.
std::string_view SchemaSql() { return kSchemaSql; }

}  // namespace server
