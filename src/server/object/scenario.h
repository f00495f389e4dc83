// Scenario mode: a JSON file of scripted answers that make a server object
// answer chosen operations as a customer's server did, instead of with its
// own logic. The format is in docs/server.md; in short:
//
//   { "GetFirme":      { "outs": [ {"lbound": 1, "items": ["A SRL", "B SA"]} ] },
//     "SetNumeFirma":  { "answers": [ { "outs": [0], "messages": ["Firma blocata"] },
//                                     { "outs": [1] } ] },
//     "GetVanzari":    { "hresult": "0x80004005", "error": "Baza de date indisponibila" } }
//
// An answer gives either "hresult" (a number or "0x..." text) with "error"
// (the error information's description), or "outs": the out values in the
// operation's parameter order. "messages" is what the next GetErori returns.
// "answers" gives successive calls their answers in turn; the last repeats.
// Out values: a number, a string, null (VT_NULL), {"empty": true},
// {"lbound": L, "items": [...]} (a plain JSON array means lbound 0), or
// {"dims": [[l1, u1], [l2, u2]], "items": [...]} with dimension 1 varying
// fastest; array items are strings, numbers, null or values of these forms.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "com/variant.h"
#include "vostel/call_frame.h"

namespace server {

// A scenario file that cannot be used; the message names the file and the
// place (line and column for JSON syntax, the operation and answer for content).
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ScriptedAnswer {
  std::optional<HRESULT> hresult;
  std::string error;
  std::vector<nlohmann::json> outs;        // one per out parameter, or none
  std::optional<nlohmann::json> messages;  // for the next GetErori
};

class Scenario {
 public:
  // Reads and checks `path`; throws ScenarioError.
  static Scenario Load(const std::string& path);
  // Checks `text` as the content of a file called `file_name`; throws ScenarioError.
  static Scenario Parse(std::string_view text, std::string_view file_name);

  // The answer for the next call of `operation` (advancing its turn), or
  // nullptr when the operation keeps the server's own logic.
  const ScriptedAnswer* Next(std::string_view operation);

  // Writes the answer's outs into the frame (nothing when it gives none).
  // Throws std::bad_alloc when a value cannot be built.
  static void FillOuts(const ScriptedAnswer& answer, vostel::CallFrame& frame);
  // The variant a value stands for (checked values only).
  static com::Variant ToVariant(const nlohmann::json& value);

 private:
  struct Script {
    std::vector<ScriptedAnswer> answers;
    size_t next = 0;
  };
  std::map<std::string, Script, std::less<>> answers_;
};

}  // namespace server
