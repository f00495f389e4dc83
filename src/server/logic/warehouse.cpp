/*
 * Validates lists of warehouse records and stores them. Each Submit* function hands Submit a
 * reader lambda that turns one record into a typed value and a store lambda that writes all values
 * at once. Submit reads every record first, collecting every problem in order, and opens a
 * transaction only when none was reported, so a list is stored whole or not at all. Reader lambdas
 * may query the database for referenced units, receivings, dispositions and purchases and add
 * problems to the same RecordReader. Most store lambdas delete the row with the same key before
 * inserting, so resending a line replaces it.
 */
#include "server/logic/warehouse.h"
#include "base/ascii.h"

#include <functional>
#include <map>

#include "server/logic/lookup.h"
#include "server/logic/record_reader.h"
#include "server/logic/text.h"

namespace server {

namespace {

// Record numbers in messages count from 1, so index 0 gives "Inregistrarea 1: ".
std::string Prefix(size_t i) { return "Inregistrarea " + std::to_string(i + 1) + ": "; }

// Runs `read` over every record, then `store` in one transaction when all
// were good. `read` returns the record's parsed value through its reader.
template <class Parsed>
SubmitOutcome Submit(sql::Database& db, const Records& records, size_t field_count,
                     const std::function<Parsed(RecordReader&, size_t)>& read,
                     const std::function<std::string(const std::vector<Parsed>&)>& store) {
  SubmitOutcome out;
  // An empty or oversized list is refused before any record is read, with one message and accepted
  // left false.
  if (records.empty()) {
    out.messages.push_back("Lista de inregistrari este goala");
    return out;
  }
  if (records.size() > kMaxRecords) {
    out.messages.push_back("Lista are " + std::to_string(records.size()) + " inregistrari, cel mult " +
                           std::to_string(kMaxRecords) + " sunt acceptate");
    return out;
  }
  std::vector<Parsed> parsed;
  for (size_t i = 0; i < records.size(); ++i) {
    RecordReader r(records[i], field_count, Prefix(i));
    Parsed value{};
    // `read` runs only when shape_ok holds for the record; otherwise the value stays
    // value-initialized and only the reader's problems count.
    if (r.shape_ok()) value = read(r, i);
    // Problems are appended in record order. A record is kept only if its reader is still ok after
    // `read`, including any problems `read` added itself.
    out.messages.insert(out.messages.end(), r.problems().begin(), r.problems().end());
    if (r.ok()) parsed.push_back(std::move(value));
  }
  // One bad record anywhere fails the whole list, and the closing message says that nothing was
  // saved.
  if (!out.messages.empty()) {
    out.messages.push_back("Nu a fost salvata nicio inregistrare");
    return out;
  }
  // `store` runs inside the transaction and Commit follows it, so its summary becomes the last
  // message and accepted is set only after committing.
  sql::Transaction tx(db);
  out.messages.push_back(store(parsed));
  tx.Commit();
  out.accepted = true;
  return out;
}

// A unit code counts as known when a row with that code exists in units.
bool KnownUnit(sql::Database& db, const std::string& unit) {
  return sql::QueryInt(db, "SELECT 1 FROM units WHERE code=?", unit).has_value();
}

// One record of a receiving list or a delivery order; the field numbers in ReadFlowLine follow the
// 11-field layout.
struct FlowLine {
  int64_t line = 0;
  std::string document, barcode, lot, unit, note, note2;
  double quantity = 0;
  int64_t pallets = 0, packages = 0, state = 0;
};

// Reads fields 1 to 11 in layout order. Numeric getters fall back to 0 when they give no value,
// and the unit is looked up only when one was read.
FlowLine ReadFlowLine(sql::Database& db, RecordReader& r) {
  FlowLine f;
  f.line = r.Int(1, "Linie", true, 1, 999999).value_or(0);
  f.document = r.Code(2, "Document", true, 20);
  f.barcode = r.Digits(3, "CodBare", true, 8, 14);
  f.lot = r.Code(4, "Lot", true, 20, "-/");
  f.quantity = r.Decimal(5, "Cantitate", true, 0.0001, 1e9).value_or(0);
  f.unit = r.Text(6, "UM", true, 10);
  if (!f.unit.empty() && !KnownUnit(db, f.unit)) r.Problem(6, "UM", "unitatea de masura '" + f.unit + "' nu exista");
  f.pallets = r.Int(7, "Paleti", true, 0, 9999).value_or(0);
  f.packages = r.Int(8, "Colete", true, 0, 99999).value_or(0);
  f.state = r.Int(9, "Stare", true, 0, 9).value_or(0);
  f.note = r.Text(10, "Observatii", false, 200);
  f.note2 = r.Text(11, "Observatii2", false, 200);
  return f;
}

// "2009-08-19 04:06:35.06": date, time, optional fraction of 1-3 digits.
bool IsMoment(std::string_view t) {
  if (t.size() < 19 || !ParseDate(t.substr(0, 10)) || t[10] != ' ' || t[13] != ':' || t[16] != ':') return false;
  std::string_view h = t.substr(11, 2), m = t.substr(14, 2), sec = t.substr(17, 2);
  // Two-digit views compare lexicographically, so "23" and "59" bound hours, minutes and seconds
  // just as numbers would.
  if (!IsDigits(h) || !IsDigits(m) || !IsDigits(sec) || h > "23" || m > "59" || sec > "59") return false;
  std::string_view fraction = t.substr(19);
  if (fraction.empty()) return true;
  // The fraction is '.' followed by one to three digits: ".06" passes, while "." and ".1234" do
  // not.
  return fraction.front() == '.' && fraction.size() >= 2 && fraction.size() <= 4 && IsDigits(fraction.substr(1));
}

}  // namespace

// Besides the field checks, a record naming a receiving whose status is RECEPTIONAT is refused, so
// a closed receiving takes no more lines. Every row written by this list shares the one `now`
// timestamp.
SubmitOutcome SubmitReceivingList(sql::Database& db, int64_t company, const Records& records) {
  std::string now = NowUtc();
  return Submit<FlowLine>(
      db, records, 11,
      [&](RecordReader& r, size_t) {
        FlowLine f = ReadFlowLine(db, r);
        sql::Statement s(db, "SELECT status FROM receivings WHERE company_id=? AND code=?");
        s.BindAll(company, f.document);
        if (s.Step() && s.Text(0) == "RECEPTIONAT")
          r.Problem(2, "Document", "receptia " + f.document + " este inchisa");
        return f;
      },
      [&](const std::vector<FlowLine>& lines) {
        // std::map keeps the summary ordered by document code and counts each stored record under
        // its document.
        std::map<std::string, int> per_receiving;
        for (const FlowLine& f : lines) {
          auto id = sql::QueryInt(db, "SELECT id FROM receivings WHERE company_id=? AND code=?", company, f.document);
          // A document not seen before creates its receiving with status PRIMIT inside the same
          // transaction, and LastInsertId supplies its id for the lines.
          if (!id) {
            sql::Statement(db, "INSERT INTO receivings(company_id,code,status) VALUES(?,?,'PRIMIT')")
                .BindAll(company, f.document)
                .Run();
            id = db.LastInsertId();
          }
          // A line sent again replaces the earlier one.
          sql::Statement(db, "DELETE FROM receiving_lines WHERE receiving_id=? AND line=?").BindAll(*id, f.line).Run();
          // The twelve values go in table column order, ending with the list's shared timestamp.
          sql::Statement(db, "INSERT INTO receiving_lines VALUES(?,?,?,?,?,?,?,?,?,?,?,?)")
              .BindAll(*id, f.line, f.barcode, f.lot, f.quantity, f.unit, f.pallets, f.packages, f.state, f.note,
                       f.note2, now)
              .Run();
          ++per_receiving[f.document];
        }
        std::string text = "Lista de receptie primita:";
        for (const auto& [code, count] : per_receiving)
          text += " " + code + " (" + std::to_string(count) + " linii)";
        return text;
      });
}

// Uses the same layout and field checks as a receiving list, without the status check. Rows are
// keyed by company, document and line, so resending a line replaces it.
SubmitOutcome SubmitDeliveryOrders(sql::Database& db, int64_t company, const Records& records) {
  std::string now = NowUtc();
  return Submit<FlowLine>(
      db, records, 11, [&](RecordReader& r, size_t) { return ReadFlowLine(db, r); },
      [&](const std::vector<FlowLine>& lines) {
        for (const FlowLine& f : lines) {
          sql::Statement(db, "DELETE FROM delivery_orders WHERE company_id=? AND document=? AND line=?")
              .BindAll(company, f.document, f.line)
              .Run();
          sql::Statement(db,
                         "INSERT INTO delivery_orders(company_id,line,document,barcode,lot,quantity,unit,pallets,"
                         "packages,state,note,note2,submitted) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)")
              .BindAll(company, f.line, f.document, f.barcode, f.lot, f.quantity, f.unit, f.pallets, f.packages,
                       f.state, f.note, f.note2, now)
              .Run();
        }
        return "Au fost primite " + std::to_string(lines.size()) + " linii de dispozitii de livrare";
      });
}

// Inventory lines allow a quantity of 0, unlike flow lines. The moment is kept as read once
// IsMoment accepts it, and no submission time is stored.
SubmitOutcome SubmitInventoryOrders(sql::Database& db, int64_t company, const Records& records) {
  struct Inventory {
    std::string reference, moment, barcode, lot, note;
    int64_t number = 0, line = 0;
    double quantity = 0;
  };
  return Submit<Inventory>(
      db, records, 8,
      [&](RecordReader& r, size_t) {
        Inventory v;
        v.reference = r.Code(1, "Referinta", false, 20, "-/");
        v.number = r.Int(2, "Numar", true, 1, 2147483647).value_or(0);
        v.moment = r.Raw(3);
        if (!IsMoment(v.moment))
          r.Problem(3, "Moment", "'" + v.moment + "' nu este un moment aaaa-ll-zz hh:mm:ss.ff");
        v.line = r.Int(4, "Linie", true, 1, 999999).value_or(0);
        v.barcode = r.Digits(5, "CodBare", true, 8, 14);
        v.lot = r.Code(6, "Lot", true, 20, "-/");
        v.quantity = r.Decimal(7, "Cantitate", true, 0, 1e9).value_or(0);
        v.note = r.Text(8, "Observatii", false, 200);
        return v;
      },
      [&](const std::vector<Inventory>& lines) {
        for (const Inventory& v : lines) {
          // Rows are keyed by company, inventory number and line.
          sql::Statement(db, "DELETE FROM inventory_orders WHERE company_id=? AND number=? AND line=?")
              .BindAll(company, v.number, v.line)
              .Run();
          sql::Statement(db,
                         "INSERT INTO inventory_orders(company_id,reference,number,moment,line,barcode,lot,quantity,"
                         "note) VALUES(?,?,?,?,?,?,?,?,?)")
              .BindAll(company, v.reference, v.number, v.moment, v.line, v.barcode, v.lot, v.quantity, v.note)
              .Run();
        }
        return "Au fost primite " + std::to_string(lines.size()) + " linii de inventar";
      });
}

// Beyond the field checks, a picked record must match a disposition row by company, disposition
// code, order, item and warehouse, and may not exceed that row's quantity.
SubmitOutcome SubmitPickedList(sql::Database& db, int64_t company, const Records& records) {
  struct Picked {
    std::string disposition, item, unit;
    int64_t order = 0, warehouse = 0, state = 0;
    double quantity = 0;
  };
  std::string now = NowUtc();
  return Submit<Picked>(
      db, records, 7,
      [&](RecordReader& r, size_t) {
        Picked p;
        p.disposition = r.Code(1, "Dispozitie", true, 20, "-/");
        p.order = r.Int(2, "Comanda", true, 1, 2147483647).value_or(0);
        p.item = r.Code(3, "Articol", true, 20, "-/");
        p.quantity = r.Decimal(4, "Cantitate", true, 0.0001, 1e9).value_or(0);
        p.unit = r.Text(5, "UM", true, 10);
        if (!p.unit.empty() && !KnownUnit(db, p.unit))
          r.Problem(5, "UM", "unitatea de masura '" + p.unit + "' nu exista");
        std::string warehouse = r.Text(6, "Gestiune", true, 20);
        // The warehouse text is resolved to an id through FindWarehouse; an empty text leaves id 0
        // without an extra problem here.
        if (auto id = FindWarehouse(db, company, warehouse)) p.warehouse = *id;
        else if (!warehouse.empty()) r.Problem(6, "Gestiune", "gestiunea '" + warehouse + "' nu exista");
        p.state = r.Int(7, "Stare", true, 0, 9).value_or(0);
        // The disposition lookup runs only when every field so far is good, so it never binds a
        // fallback 0 order or warehouse.
        if (r.ok()) {
          sql::Statement s(db,
                           "SELECT quantity FROM dispositions WHERE company_id=? AND code=? AND order_number=? "
                           "AND item=? AND warehouse_id=?");
          s.BindAll(company, p.disposition, p.order, p.item, p.warehouse);
          // The 1e-9 tolerance lets a picked quantity equal to the disposition's pass despite
          // floating-point rounding: 2.5 against 2.5 passes, 2.6 does not.
          if (!s.Step())
            r.Problem(3, "Articol", "dispozitia " + p.disposition + " (comanda " + std::to_string(p.order) +
                                        ", gestiunea " + warehouse + ") nu contine " + p.item);
          else if (p.quantity > s.Real(0) + 1e-9)
            r.Problem(4, "Cantitate", "cantitatea culeasa depaseste cantitatea dispozitiei (" +
                                          FormatFixed(s.Real(0), 3) + ")");
        }
        return p;
      },
      [&](const std::vector<Picked>& lines) {
        for (const Picked& p : lines) {
          // Picking the same item again replaces the earlier count.
          sql::Statement(db, "DELETE FROM picked_lines WHERE company_id=? AND disposition=? AND item=?")
              .BindAll(company, p.disposition, p.item)
              .Run();
          sql::Statement(db,
                         "INSERT INTO picked_lines(company_id,disposition,order_number,item,quantity,unit,"
                         "warehouse_id,state,submitted) VALUES(?,?,?,?,?,?,?,?,?)")
              .BindAll(company, p.disposition, p.order, p.item, p.quantity, p.unit, p.warehouse, p.state, now)
              .Run();
        }
        return "Au fost culese " + std::to_string(lines.size()) + " linii";
      });
}

// An acceptance needs an existing purchase with that NIR. Its date may be in either ParseDate form
// and is stored as ISO text.
SubmitOutcome SubmitAcceptances(sql::Database& db, int64_t company, const Records& records) {
  struct Acceptance {
    int64_t nir = 0, value = 0;
    std::string date, operator_code;
  };
  std::string now = NowUtc();
  return Submit<Acceptance>(
      db, records, 4,
      [&](RecordReader& r, size_t) {
        Acceptance a;
        a.nir = r.Int(1, "NIR", true, 1, 2147483647).value_or(0);
        // The lookup is skipped for 0, the fallback when no NIR was read.
        if (a.nir && !sql::QueryInt(db, "SELECT 1 FROM purchases WHERE company_id=? AND nir=?", company, a.nir))
          r.Problem(1, "NIR", "receptia (NIR) " + std::to_string(a.nir) + " nu exista");
        std::string date = r.Raw(2);
        if (auto d = ParseDate(date)) a.date = IsoDate(*d);
        else r.Problem(2, "Data", "'" + date + "' nu este o data zz.ll.aaaa");
        a.operator_code = r.Digits(3, "Operator", true, 1, 10);
        a.value = r.Int(4, "Cantitate", true, 0, 2147483647).value_or(0);
        return a;
      },
      [&](const std::vector<Acceptance>& lines) {
        for (const Acceptance& a : lines) {
          sql::Statement(db,
                         "INSERT INTO acceptances(company_id,nir,date,operator,value,submitted) VALUES(?,?,?,?,?,?)")
              .BindAll(company, a.nir, a.date, a.operator_code, a.value, now)
              .Run();
          // Each stored acceptance also marks its purchase accepted. No earlier row is deleted, so
          // a resent list adds further acceptance rows.
          sql::Statement(db, "UPDATE purchases SET accepted=1 WHERE company_id=? AND nir=?").BindAll(company, a.nir).Run();
        }
        return "Au fost acceptate " + std::to_string(lines.size()) + " receptii";
      });
}

// Three checks run before Submit, each stopping at its first failure: the type must be NIR
// (ignoring case and surrounding blanks), the purchase must exist, and its warehouse code must
// equal `warehouse`.
SubmitOutcome SubmitReceptionQuantities(sql::Database& db, int64_t company, int64_t document,
                                        const std::string& type, int64_t warehouse, const Records& records) {
  SubmitOutcome out;
  if (!base::EqualsIgnoreCase(base::Trim(type), "NIR")) {
    out.messages.push_back("Tipul de document '" + type + "' nu este cunoscut (se asteapta NIR)");
    return out;
  }
  sql::Statement reception(db,
                           "SELECT pu.id, w.code FROM purchases pu JOIN warehouses w ON w.id = pu.warehouse_id "
                           "WHERE pu.company_id=? AND pu.nir=?");
  reception.BindAll(company, document);
  if (!reception.Step()) {
    out.messages.push_back("Receptia (NIR) " + std::to_string(document) + " nu exista");
    return out;
  }
  int64_t purchase = reception.Int(0);
  // Column 1 holds the warehouse code from the join, read and compared as an integer.
  if (reception.Int(1) != warehouse) {
    out.messages.push_back("Receptia (NIR) " + std::to_string(document) + " este in gestiunea " +
                           std::to_string(reception.Int(1)) + ", nu in " + std::to_string(warehouse));
    return out;
  }
  struct Quantity {
    int64_t line = 0, article = 0, packages = 0, quantity = 0;
  };
  std::string now = NowUtc();
  return Submit<Quantity>(
      db, records, 3,
      [&](RecordReader& r, size_t) {
        Quantity q;
        q.line = r.Int(1, "Linie", true, 1, 999999).value_or(0);
        q.packages = r.Int(2, "Colete", true, 0, 999999).value_or(0);
        q.quantity = r.Int(3, "Cantitate", true, 0, 2147483647).value_or(0);
        // A line number is looked up among the purchase's lines by seq, and the article code found
        // there is stored with the quantity.
        if (q.line) {
          auto article = sql::QueryInt(db,
                                       "SELECT a.code FROM purchase_lines l JOIN articles a ON a.id = l.article_id "
                                       "WHERE l.purchase_id=? AND l.seq=?",
                                       purchase, q.line);
          if (!article)
            r.Problem(1, "Linie", "receptia " + std::to_string(document) + " nu are linia " + std::to_string(q.line));
          else q.article = *article;
        }
        return q;
      },
      [&](const std::vector<Quantity>& lines) {
        // The integer quantity is widened to double for the insert, and doc_type is always written
        // as 'NIR'.
        for (const Quantity& q : lines)
          sql::Statement(db,
                         "INSERT INTO reception_quantities(company_id,document,doc_type,warehouse,line,article,"
                         "quantity,submitted) VALUES(?,?,'NIR',?,?,?,?,?)")
              .BindAll(company, document, warehouse, q.line, q.article, static_cast<double>(q.quantity), now)
              .Run();
        return "Cantitatile receptiei " + std::to_string(document) + " au fost salvate (" +
               std::to_string(lines.size()) + " linii)";
      });
}

// Status "0" marks an empty or unknown code; otherwise the stored status is returned. The message
// shows the stored zone and operator unless the caller passed non-empty ones.
StatusOutcome ReceivingStatus(sql::Database& db, int64_t company, const std::string& receiving,
                              const std::string& zone, const std::string& operator_code) {
  StatusOutcome out;
  std::string code(base::Trim(receiving));
  if (code.empty()) {
    out.status = "0";
    out.messages.push_back("Codul receptiei lipseste");
    return out;
  }
  sql::Statement s(db, "SELECT status, zone, operator FROM receivings WHERE company_id=? AND code=?");
  s.BindAll(company, code);
  if (!s.Step()) {
    out.status = "0";
    out.messages.push_back("Receptia " + code + " nu exista");
    return out;
  }
  out.status = s.Text(0);
  out.messages.push_back("Receptia " + code + " (zona " + (zone.empty() ? s.Text(1) : zone) + ", operator " +
                         (operator_code.empty() ? s.Text(2) : operator_code) + "): " + out.status);
  return out;
}

}  // namespace server
