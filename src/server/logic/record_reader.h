// Reading the `;` fields of one record: each typed read checks its field and
// collects a message naming the field ("Campul 8 (TipPartener): ...") when it
// is not good, so that one pass reports every problem of the record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// The longest record accepted.
inline constexpr size_t kMaxRecordLength = 8192;

class RecordReader {
 public:
  // `prefix` starts every message ("" for single records, "Inregistrarea 2: "
  // in lists). A record that is too long or does not have `expected` fields
  // gets one message and no fields (shape_ok() is false; reads give "").
  RecordReader(std::string_view record, size_t expected, std::string prefix = "");

  bool shape_ok() const { return !fields_.empty(); }
  bool ok() const { return problems_.empty(); }
  const std::vector<std::string>& problems() const { return problems_; }

  // Field n counts from 1; blanks around a field are dropped.
  std::string Raw(int n) const;
  void Problem(int n, std::string_view name, const std::string& text);

  std::string Text(int n, std::string_view name, bool required, size_t max_length = 100);
  std::optional<int64_t> Int(int n, std::string_view name, bool required, int64_t min, int64_t max);
  std::optional<double> Decimal(int n, std::string_view name, bool required, double min, double max);
  // "0" or "1"; empty gives nullopt when not required.
  std::optional<int> Flag(int n, std::string_view name, bool required);
  // Digits only, `min_length` to `max_length` of them.
  std::string Digits(int n, std::string_view name, bool required, size_t min_length, size_t max_length);
  // Letters and digits (and the characters of `extra`), 1 to `max_length`.
  std::string Code(int n, std::string_view name, bool required, size_t max_length, std::string_view extra = "");
  // Phone and fax numbers: digits, blanks and + - ( ).
  std::string Phone(int n, std::string_view name);
  // Partner kind "PF" (natural person) or "PJ" (company), upper-cased.
  std::string Kind(int n, std::string_view name, bool required);
  // County code: one or two capital letters.
  std::string County(int n, std::string_view name);
  // A `~` list; an empty field is a list of no elements.
  std::vector<std::string> List(int n) const;

 private:
  std::string prefix_;
  std::vector<std::string> fields_;
  std::vector<std::string> problems_;
};

}  // namespace server
