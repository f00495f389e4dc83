/*
 * Reads a scenario: a JSON object keyed by server operation names. Each entry holds one scripted
 * answer, or a list of them, giving the HRESULT, error text, output values and messages that
 * operation returns. Parse checks the whole document first with Checker, so any problem throws
 * ScenarioError naming the file and the JSON path or the line and column. Later conversion can
 * therefore assume a valid shape. At call time, Next hands out an operation's answers in order,
 * ToVariant turns JSON values into VARIANTs (arrays become SAFEARRAYs with their bounds), and
 * FillOuts writes an answer's outputs into the call frame.
 */
#include "server/object/scenario.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "server/logic/utf8_path.h"
#include "vostel/array_limits.h"
#include "vostel/operations.h"

namespace server {

namespace {

using nlohmann::json;

// Line and column (from 1) of byte `offset` in `text`.
std::string Place(std::string_view text, size_t offset) {
  // A newline starts a new line at column 1, and every other byte moves one column, each byte of a
  // multibyte character included. For example, offset 4 in "ab\ncd" is linia 2, coloana 2; an
  // offset past the end stops at the end.
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "linia " + std::to_string(line) + ", coloana " + std::to_string(column);
}

// Builds the document as the library's own reader does, but keeps where and
// why reading stopped instead of throwing: a syntax error and a number too
// large for a double (1e400) then both name their line and column.
class PlacedDomParser : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  // The false turns off the library's exceptions, so returning false from parse_error just ends
  // the parse and Parse checks failed() instead.
  explicit PlacedDomParser(json& doc) : json_sax_dom_parser(doc, false) {}

  template <class Exception>
  bool parse_error(size_t position, const std::string& last_token, const Exception& e) {
    failed_ = true;
    // 406 is the library's number-overflow error, e.g. for 1e400. For a number ending at position
    // 10, last_token "1e400" puts the offset at 5.
    if (e.id == 406) {
      // The position is past the number; the place shown is its start.
      offset_ = position >= last_token.size() ? position - last_token.size() : 0;
      what_ = "numarul " + last_token + " nu incape intr-un numar real";
    } else {
      // Here the position is taken as one past the character that stopped the read. The message
      // keeps only what follows its last ": ", dropping the library's own prefix and position.
      offset_ = position > 0 ? position - 1 : 0;
      what_ = e.what();
      if (auto colon = what_.rfind(": "); colon != std::string::npos) what_ = what_.substr(colon + 2);
    }
    return false;
  }

  bool failed() const { return failed_; }
  size_t offset() const { return offset_; }
  const std::string& what() const { return what_; }

 private:
  bool failed_ = false;
  size_t offset_ = 0;
  std::string what_;
};

// Validates the parts of a scenario and throws ScenarioError as "file: where: what". where is the
// JSON path that callers build up, such as "Name.answers[0].outs[1]".
class Checker {
 public:
  explicit Checker(std::string file) : file_(std::move(file)) {}

  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    throw ScenarioError(file_ + ": " + where + ": " + what);
  }

  // Accepts exactly the shapes ToVariant converts: scalars, plain JSON arrays, {"empty": true},
  // and objects with "items" plus either "lbound" or "dims". depth starts at 0, so a value wrapped
  // in nine arrays or item lists is refused.
  void Value(const json& v, const std::string& where, int depth = 0) const {
    if (depth > 8) Fail(where, "valori imbricate prea adanc");
    if (v.is_number() || v.is_string() || v.is_null() || v.is_boolean()) return;
    if (v.is_array()) {
      if (v.size() > vostel::kMaxArrayElements) Fail(where, TooManyElements());
      for (size_t i = 0; i < v.size(); ++i) Value(v[i], where + "[" + std::to_string(i) + "]", depth + 1);
      return;
    }
    // Objects: {"empty": true}, {"lbound", "items"} or {"dims", "items"}.
    if (v.contains("empty")) {
      if (v.size() != 1 || v["empty"] != true) Fail(where, "se asteapta {\"empty\": true}");
      return;
    }
    // Any key other than these three is refused, whatever it holds.
    for (const auto& [key, item] : v.items())
      if (key != "lbound" && key != "items" && key != "dims") Fail(where, "cheie necunoscuta \"" + key + "\"");
    if (!v.contains("items") || !v["items"].is_array()) Fail(where, "lipseste lista \"items\"");
    const json& items = v["items"];
    if (v.contains("dims")) {
      if (v.contains("lbound")) Fail(where, "\"dims\" si \"lbound\" nu merg impreuna");
      const json& dims = v["dims"];
      if (!dims.is_array() || dims.empty()) Fail(where, "\"dims\" trebuie sa fie [[l1,u1],[l2,u2],...]");
      if (dims.size() > vostel::kMaxArrayDims)
        Fail(where, "un tablou are cel mult " + std::to_string(vostel::kMaxArrayDims) + " dimensiuni, \"dims\" da " +
                        std::to_string(dims.size()));
      // count multiplies the element counts of the dimensions. For example, [[1,2],[0,2]] gives 2
      // * 3 = 6, so "items" must have exactly 6 entries. An upper bound of lower - 1 is an empty
      // dimension and makes the count 0.
      uint64_t count = 1;
      for (const json& d : dims) {
        if (!d.is_array() || d.size() != 2 || !IsInt32(d[0]) || !IsInt32(d[1]))
          Fail(where, "fiecare dimensiune este [limita inferioara, limita superioara]");
        int64_t lower = d[0].get<int64_t>(), upper = d[1].get<int64_t>();
        if (upper < lower - 1) Fail(where, "limita superioara este sub limita inferioara");
        // Each count is below 2^33 and the running product stays within the
        // limit, so nothing here can wrap.
        count *= static_cast<uint64_t>(upper - lower + 1);
        if (count > vostel::kMaxArrayElements) Fail(where, TooManyElements());
      }
      if (count != items.size())
        Fail(where, "\"dims\" cer " + std::to_string(count) + " elemente, \"items\" are " + std::to_string(items.size()));
    } else if (v.contains("lbound") && !IsInt32(v["lbound"])) {
      Fail(where, "\"lbound\" trebuie sa fie un numar intreg");
    } else {
      if (items.size() > vostel::kMaxArrayElements) Fail(where, TooManyElements());
      // The highest index is a 32-bit integer too.
      int64_t lower = v.contains("lbound") ? v["lbound"].get<int64_t>() : 0;
      // For example, lbound 2147483646 with 2 items reaches 2147483647 and passes, but 3 items
      // fail. An empty item list passes with any lbound.
      if (!items.empty() && lower + static_cast<int64_t>(items.size()) - 1 > std::numeric_limits<int32_t>::max())
        Fail(where, "limita superioara (\"lbound\" + numarul de elemente - 1) trece de 2147483647");
    }
    for (size_t i = 0; i < items.size(); ++i) Value(items[i], where + ".items[" + std::to_string(i) + "]", depth + 1);
  }

  static std::string TooManyElements() {
    return "un tablou are cel mult " + std::to_string(vostel::kMaxArrayElements) + " elemente";
  }

  // An unsigned value is capped at 2^40, already outside int32, so a huge value cannot wrap to a
  // negative int64 and land inside the range.
  static bool IsInt32(const json& v) {
    if (!v.is_number_integer()) return false;
    int64_t n = v.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), UINT64_C(1) << 40))
                                       : v.get<int64_t>();
    return n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max();
  }

  // Accepts an integer from the int32 minimum up to 0xFFFFFFFF, or a "0x"/"0X" hex text. Only the
  // low 32 bits are kept, so 2147483649, -2147483647 and "0x80000001" give the same HRESULT.
  HRESULT Hresult(const json& v, const std::string& where) const {
    int64_t code = 0;
    if (v.is_number_integer()) {
      code = v.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), UINT64_C(1) << 40))
                                    : v.get<int64_t>();
    } else if (v.is_string()) {
      std::string text = v.get<std::string>();
      // At least one character must follow the prefix. The used check below refuses any trailing
      // characters that are not hex digits.
      if (text.size() < 3 || (text.rfind("0x", 0) != 0 && text.rfind("0X", 0) != 0))
        Fail(where, "\"hresult\" se scrie ca numar sau ca text \"0x...\"");
      size_t used = 0;
      try {
        // A value too large for 64 bits makes stoull throw, which is reported as not hexadecimal.
        code = static_cast<int64_t>(std::stoull(text.substr(2), &used, 16));
      } catch (const std::exception&) {
        Fail(where, "\"" + text + "\" nu este un numar hexazecimal");
      }
      if (used != text.size() - 2) Fail(where, "\"" + text + "\" nu este un numar hexazecimal");
    } else {
      Fail(where, "\"hresult\" se scrie ca numar sau ca text \"0x...\"");
    }
    if (code < std::numeric_limits<int32_t>::min() || code > 0xFFFFFFFFLL) Fail(where, "\"hresult\" nu incape in 32 de biti");
    // Casting through uint32_t keeps the bit pattern of values above the int32 maximum.
    return static_cast<HRESULT>(static_cast<uint32_t>(code));
  }

  static size_t OutCount(const vostel::OperationInfo& op) {
    return static_cast<size_t>(
        std::count_if(op.params.begin(), op.params.end(), [](const auto& p) { return vostel::IsOut(p.kind); }));
  }

  // Answer keys are limited to hresult, error, outs and messages, and "error" needs "hresult".
  // "outs" must hold exactly one value per out parameter of the operation, in order, each of the
  // right kind. Without "outs", an answer needs "hresult", or "messages" when the operation has no
  // outputs.
  ScriptedAnswer Answer(const json& a, const vostel::OperationInfo& op, const std::string& where) const {
    if (!a.is_object()) Fail(where, "un raspuns este un obiect JSON");
    ScriptedAnswer answer;
    for (const auto& [key, value] : a.items())
      if (key != "hresult" && key != "error" && key != "outs" && key != "messages")
        Fail(where, "cheie necunoscuta \"" + key + "\"");
    if (a.contains("error") && !a.contains("hresult")) Fail(where, "\"error\" cere si \"hresult\"");
    if (a.contains("hresult")) {
      answer.hresult = Hresult(a["hresult"], where);
      if (a.contains("error")) {
        if (!a["error"].is_string()) Fail(where, "\"error\" trebuie sa fie text");
        answer.error = a["error"].get<std::string>();
      }
    }
    if (a.contains("outs")) {
      const json& outs = a["outs"];
      if (!outs.is_array()) Fail(where, "\"outs\" este lista valorilor de iesire");
      std::vector<vostel::ParamKind> kinds;
      for (const auto& p : op.params)
        if (vostel::IsOut(p.kind)) kinds.push_back(p.kind);
      if (outs.size() != kinds.size())
        Fail(where, std::string(op.name) + " are " + std::to_string(kinds.size()) + " valori de iesire, \"outs\" da " +
                        std::to_string(outs.size()));
      for (size_t i = 0; i < outs.size(); ++i) {
        std::string at = where + ".outs[" + std::to_string(i) + "]";
        switch (kinds[i]) {
          case vostel::ParamKind::OutLong:
            if (!IsInt32(outs[i])) Fail(at, "se asteapta un numar intreg pe 32 de biti");
            break;
          case vostel::ParamKind::OutDouble:
            if (!outs[i].is_number()) Fail(at, "se asteapta un numar");
            break;
          case vostel::ParamKind::OutBstr:
            if (!outs[i].is_string() && !outs[i].is_null()) Fail(at, "se asteapta un text");
            break;
          default:
            // Out parameters of any other kind take any value shape that ToVariant can convert.
            Value(outs[i], at);
        }
        answer.outs.push_back(outs[i]);
      }
    } else if (!a.contains("hresult") && !(a.contains("messages") && OutCount(op) == 0)) {
      Fail(where, OutCount(op) == 0 ? "un raspuns da \"outs\", \"hresult\" sau \"messages\""
                                    : "un raspuns da \"outs\" sau \"hresult\"");
    }
    if (a.contains("messages")) {
      // Messages are stored as given, after the same shape check as any other value.
      Value(a["messages"], where + ".messages");
      answer.messages = a["messages"];
    }
    return answer;
  }

 private:
  std::string file_;
};

// Builds a SAFEARRAY of `bounds` (dimension 1 first) from `items` in memory
// order: strings only make a VT_BSTR array, anything else VT_VARIANT.
com::Variant MakeArray(const json& items, std::vector<SAFEARRAYBOUND> bounds) {
  // all_of is true for an empty list, so an empty array becomes a VT_BSTR array.
  bool strings = std::all_of(items.begin(), items.end(), [](const json& i) { return i.is_string(); });
  VARTYPE element = strings ? VT_BSTR : VT_VARIANT;
  SAFEARRAY* raw = SafeArrayCreate(element, static_cast<UINT>(bounds.size()), bounds.data());
  // A null array, or a failed put below, is reported as out of memory.
  if (!raw) throw std::bad_alloc();
  com::SafeArray array = com::SafeArray::Adopt(raw);
  std::vector<LONG> index(bounds.size());
  // The index starts at each dimension's lower bound and walks the array in memory order.
  for (size_t d = 0; d < bounds.size(); ++d) index[d] = bounds[d].lLbound;
  for (const json& item : items) {
    HRESULT hr;
    if (strings) {
      com::Bstr text(item.get<std::string>());
      hr = SafeArrayPutElement(raw, index.data(), text.Get());
    } else {
      com::Variant value = Scenario::ToVariant(item);
      hr = SafeArrayPutElement(raw, index.data(), &value.Get());
    }
    if (FAILED(hr)) throw std::bad_alloc();
    // Dimension 1 varies fastest.  Compared with the highest index before
    // stepping, so that an upper bound of 2147483647 does not overflow.
    for (size_t d = 0; d < bounds.size(); ++d) {
      // Computed in 64 bits so that the lower bound plus the count cannot overflow. With bounds of
      // 2 and 3 from 0, the indexes run (0,0), (1,0), (0,1), (1,1), (0,2), (1,2).
      LONG upper = static_cast<LONG>(int64_t{bounds[d].lLbound} + bounds[d].cElements - 1);
      if (index[d] < upper) {
        ++index[d];
        break;
      }
      index[d] = bounds[d].lLbound;
    }
  }
  return com::Variant(std::move(array));
}

}  // namespace

// Reads the file as raw bytes from a UTF-8 path. A file that cannot be opened throws, naming the
// path.
Scenario Scenario::Load(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  if (!in) throw ScenarioError(path + ": fisierul de scenariu nu poate fi citit");
  std::stringstream text;
  text << in.rdbuf();
  return Parse(text.str(), path);
}

// file_name is used only as the prefix of error messages.
Scenario Scenario::Parse(std::string_view text, std::string_view file_name) {
  std::string file(file_name);
  json doc;
  PlacedDomParser reader(doc);
  json::sax_parse(text.begin(), text.end(), &reader);
  if (reader.failed()) throw ScenarioError(file + ": " + Place(text, reader.offset()) + ": JSON invalid: " + reader.what());
  Checker check(file);
  if (!doc.is_object()) check.Fail("radacina", "scenariul este un obiect cu numele operatiilor");
  Scenario scenario;
  // nlohmann::json keeps object keys sorted, so when several operations are wrong, the
  // alphabetically first is reported. Each key must be an operation the server uses.
  for (const auto& [name, entry] : doc.items()) {
    const vostel::OperationInfo* op = vostel::FindOperation(std::string_view(name));
    if (!op || !op->used) check.Fail(name, "nu este o operatie a serverului");
    Script script;
    // Only an object with "answers" is a list of answers; any other entry is checked as a single
    // answer.
    if (entry.is_object() && entry.contains("answers")) {
      // Beside "answers" only "messages": the default of every answer without its own.
      bool has_default = entry.contains("messages");
      if (entry.size() != (has_default ? 2u : 1u))
        check.Fail(name, "langa \"answers\" poate sta doar \"messages\" (implicit pentru fiecare raspuns)");
      const json& list = entry["answers"];
      if (!list.is_array() || list.empty()) check.Fail(name, "\"answers\" este o lista nevida de raspunsuri");
      if (has_default) check.Value(entry["messages"], name + ".messages");
      for (size_t i = 0; i < list.size(); ++i) {
        ScriptedAnswer answer = check.Answer(list[i], *op, name + ".answers[" + std::to_string(i) + "]");
        // The entry's default messages fill only those answers that gave none of their own.
        if (has_default && !answer.messages) answer.messages = entry["messages"];
        script.answers.push_back(std::move(answer));
      }
    } else {
      script.answers.push_back(check.Answer(entry, *op, name));
    }
    scenario.answers_.emplace(name, std::move(script));
  }
  return scenario;
}

// Returns null for an operation the scenario does not name. Answers go out in order and the last
// one repeats: with two answers, the calls get the first, then the second every time after.
const ScriptedAnswer* Scenario::Next(std::string_view operation) {
  auto it = answers_.find(operation);
  if (it == answers_.end()) return nullptr;
  Script& script = it->second;
  // Parse puts at least one answer in every script, so size() - 1 does not wrap. next stops at
  // size(), so it cannot grow past it.
  const ScriptedAnswer* answer = &script.answers[std::min(script.next, script.answers.size() - 1)];
  if (script.next < script.answers.size()) ++script.next;
  return answer;
}

// Expects a value that passed Checker::Value. null becomes VT_NULL and {"empty": true} a default
// Variant. Integers inside int32 become LONG, so 5 is a LONG, while 3000000000 and any real become
// double.
com::Variant Scenario::ToVariant(const json& v) {
  if (v.is_null()) {
    com::Variant null;
    null.Get().vt = VT_NULL;
    return null;
  }
  if (v.is_boolean()) return com::Variant(v.get<bool>());
  if (v.is_number_integer() && Checker::IsInt32(v)) return com::Variant(static_cast<LONG>(v.get<int64_t>()));
  if (v.is_number()) return com::Variant(v.get<double>());
  if (v.is_string()) return com::Variant(std::string_view(v.get_ref<const std::string&>()));
  if (v.is_array()) return MakeArray(v, {SAFEARRAYBOUND{static_cast<ULONG>(v.size()), 0}});
  if (v.contains("empty")) return com::Variant();
  const json& items = v["items"];
  if (v.contains("dims")) {
    std::vector<SAFEARRAYBOUND> bounds;
    for (const json& d : v["dims"]) {
      int64_t lower = d[0].get<int64_t>(), upper = d[1].get<int64_t>();
      // SAFEARRAYBOUND holds the element count first, then the lower bound, so [1,3] gives 3
      // elements starting at 1.
      bounds.push_back({static_cast<ULONG>(upper - lower + 1), static_cast<LONG>(lower)});
    }
    return MakeArray(items, bounds);
  }
  LONG lower = v.contains("lbound") ? static_cast<LONG>(v["lbound"].get<int64_t>()) : 0;
  return MakeArray(items, {SAFEARRAYBOUND{static_cast<ULONG>(items.size()), lower}});
}

// The n-th value of outs goes to the n-th out parameter, found by OutIndex. A negative index means
// the frame has no more outputs, and filling stops there. A null text becomes an empty string.
void Scenario::FillOuts(const ScriptedAnswer& answer, vostel::CallFrame& frame) {
  for (size_t n = 0; n < answer.outs.size(); ++n) {
    int i = frame.OutIndex(static_cast<int>(n));
    if (i < 0) return;
    const json& value = answer.outs[n];
    switch (frame.kind(i)) {
      case vostel::ParamKind::OutLong:
        frame.SetLong(i, static_cast<LONG>(value.get<int64_t>()));
        break;
      case vostel::ParamKind::OutDouble:
        frame.SetDouble(i, value.get<double>());
        break;
      case vostel::ParamKind::OutBstr:
        frame.SetText(i, value.is_string() ? value.get_ref<const std::string&>() : std::string());
        break;
      default: {
        VARIANT v = ToVariant(value).Detach();
        frame.SetVariant(i, &v);
      }
    }
  }
}

}  // namespace server
