/*
 * Turns VARIANTs and call frames into trace text or JSON, and wraps any IVostelObject in a tracing
 * decorator. FormatValue and ValueJson dispatch on the VARIANT type. Arrays go through ShapeOf for
 * bounds and count and through Readable to decide whether their elements can be read.
 * BorrowElement then views each element as a VARIANT that owns nothing, and formatting reads it
 * recursively. FormatCall and FormatCallJson always print in values and print outs only when the
 * HRESULT succeeded. TracingObject times a CallThrough to its inner object and gives the frame,
 * result and elapsed time to its sink.
 */
#include "vostel/call_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

namespace vostel {
namespace {

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  // Bytes of 0x80 and above pass unchanged, so UTF-8 text stays readable. Other control bytes
  // become \xNN, for example byte 0x01 becomes \x01, which is why the hex buffer holds four
  // characters and a NUL.
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

std::string FormatNumber(double d) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", d);
  // Prefer the shortest text that reads back as the same number.
  for (int precision = 1; precision < 17; ++precision) {
    char shorter[32];
    std::snprintf(shorter, sizeof shorter, "%.*g", precision, d);
    if (std::strtod(shorter, nullptr) == d) return shorter;
  }
  return buffer;
}

std::string HresultText(HRESULT hr) {
  char code[16];
  // Shown as the 32-bit pattern, for example E_FAIL as 0x80004005.
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  return code;
}

// The shape of an array as the trace reads it: bounds of each dimension
// (dimension 1 first) in 64 bits, so that an upper bound at the end of the
// 32-bit range neither overflows nor wraps, and the element count.
struct ArrayShape {
  std::vector<std::pair<int64_t, int64_t>> bounds;
  uint64_t count = 1;
};

ArrayShape ShapeOf(const SAFEARRAY& array) {
  ArrayShape shape;
  for (UINT d = 0; d < array.cDims; ++d) {
    // rgsabound holds the last dimension first.
    const SAFEARRAYBOUND& b = array.rgsabound[array.cDims - 1 - d];
    // With 64 bits, lower bound 0 and 0 elements gives 0..-1, and a lower bound near the top of
    // the LONG range plus its count does not wrap.
    shape.bounds.emplace_back(b.lLbound, static_cast<int64_t>(b.lLbound) + static_cast<int64_t>(b.cElements) - 1);
    shape.count *= b.cElements;
  }
  // A zero-dimension array would otherwise keep the starting count of 1.
  if (array.cDims == 0) shape.count = 0;
  return shape;
}

// Element `index` (in storage order) of an array of `element_type`, as a
// VARIANT that borrows the element's value: never cleared by the caller.
VARIANT BorrowElement(const SAFEARRAY& array, VARTYPE element_type, uint64_t index) {
  // Offset is index times element size, in storage order and without regard to bounds.
  const auto* at = static_cast<const unsigned char*>(array.pvData) + index * array.cbElements;
  VARIANT view;
  VariantInit(&view);
  if (element_type == VT_VARIANT) {
    // A VARIANT element is copied bit for bit, so the view points at the element's own resources
    // and must not be cleared.
    std::memcpy(&view, at, sizeof view);
    return view;
  }
  view.vt = element_type;
  if (element_type == VT_DECIMAL) return view;  // shown by type only
  // The union member llVal overlaps lVal, bstrVal and the others, so an element of up to eight
  // bytes lands where its type's member is read.
  std::memcpy(&view.llVal, at, std::min<size_t>(array.cbElements, sizeof view.llVal));
  return view;
}

// Whether the array's data can be read element by element: data present
// and an element size that fits the element type.
bool Readable(const SAFEARRAY& array, VARTYPE element_type, uint64_t count) {
  if (count == 0) return true;
  if (!array.pvData) return false;
  // VARIANT elements must be exactly a VARIANT in size. Other element sizes must be between 1 and
  // sizeof(VARIANT), the limit Readable sets before BorrowElement reads an element.
  if (element_type == VT_VARIANT) return array.cbElements == sizeof(VARIANT);
  return array.cbElements > 0 && array.cbElements <= sizeof(VARIANT);
}

void AppendArray(std::string& out, const SAFEARRAY& array, VARTYPE element_type, ArrayDetail detail) {
  ArrayShape shape = ShapeOf(array);
  out += '[';
  for (size_t d = 0; d < shape.bounds.size(); ++d) {
    if (d) out += ',';
    out += std::to_string(shape.bounds[d].first) + ".." + std::to_string(shape.bounds[d].second);
  }
  out += "] " + VarTypeName(element_type);
  if (!Readable(array, element_type, shape.count)) {
    out += "{?}";
    return;
  }
  // A negative limit counts as 0, which leaves every element out and only reports how many there
  // are.
  const uint64_t limit = detail.limit < 0 ? 0 : static_cast<uint64_t>(detail.limit);
  // With 4 elements and limit 2, head is 1 and tail is 1. With 5 elements and limit 3, head is 2
  // and tail is 1. An array within the limit is shown whole.
  const uint64_t head = shape.count <= limit ? shape.count : (limit + 1) / 2;
  const uint64_t tail = shape.count <= limit ? 0 : limit / 2;
  out += '{';
  auto append = [&](uint64_t i) {
    // A separator is written unless this is the first item after the opening brace.
    if (out.back() != '{') out += ", ";
    // detail is passed on, so nested arrays are shortened in the same way.
    out += FormatValue(BorrowElement(array, element_type, i), detail);
  };
  for (uint64_t i = 0; i < head; ++i) append(i);
  if (shape.count > head + tail) {
    if (out.back() != '{') out += ", ";
    out += "... " + std::to_string(shape.count - head - tail) + " left out ...";
  }
  for (uint64_t i = shape.count - tail; i < shape.count; ++i) append(i);
  out += '}';
}

nlohmann::json ValueJson(const VARIANT& value);

// Unlike the text form, every element is listed; unreadable data gives null items while bounds and
// type are kept.
nlohmann::json ArrayJson(const SAFEARRAY& array, VARTYPE element_type) {
  ArrayShape shape = ShapeOf(array);
  nlohmann::json bounds = nlohmann::json::array();
  for (auto [lo, hi] : shape.bounds) bounds.push_back({lo, hi});
  nlohmann::json items = nlohmann::json::array();
  if (Readable(array, element_type, shape.count)) {
    for (uint64_t i = 0; i < shape.count; ++i) items.push_back(ValueJson(BorrowElement(array, element_type, i)));
  } else {
    items = nullptr;
  }
  return {{"bounds", std::move(bounds)}, {"type", VarTypeName(element_type)}, {"items", std::move(items)}};
}

nlohmann::json ValueJson(const VARIANT& value) {
  VARTYPE vt = value.vt;
  // A by-reference VARIANT is followed to its target; any other by-reference array is reported by
  // its type number only.
  if (vt == (VT_BYREF | VT_VARIANT) && value.pvarVal) return ValueJson(*value.pvarVal);
  if (vt & VT_ARRAY) {
    if (vt & VT_BYREF) return {{"vt", vt}};
    if (!value.parray) return {{"array", nullptr}};
    return ArrayJson(*value.parray, vt & VT_TYPEMASK);
  }
  switch (vt) {
    case VT_EMPTY: return {{"empty", true}};
    case VT_NULL: return nullptr;
    case VT_I1: return value.cVal;
    case VT_UI1: return value.bVal;
    case VT_I2: return value.iVal;
    case VT_UI2: return value.uiVal;
    case VT_I4: return value.lVal;
    case VT_UI4: return value.ulVal;
    case VT_INT: return value.intVal;
    case VT_UINT: return value.uintVal;
    case VT_I8: return value.llVal;
    case VT_UI8: return value.ullVal;
    case VT_R4: return value.fltVal;
    case VT_R8: return value.dblVal;
    case VT_BOOL: return value.boolVal != 0;
    case VT_ERROR: return {{"error", HresultText(value.scode)}};
    // Text that is not valid UTF-8 is kept readable rather than refused.
    case VT_BSTR: return nlohmann::json(com::BstrToUtf8(value.bstrVal));
    default: return {{"vt", vt}};
  }
}

}  // namespace

// Unknown types are named "vt" followed by their number.
std::string VarTypeName(VARTYPE vt) {
  static constexpr std::pair<VARTYPE, const char*> kNames[] = {
      {VT_EMPTY, "EMPTY"}, {VT_NULL, "NULL"},       {VT_I2, "I2"},        {VT_I4, "I4"},
      {VT_R4, "R4"},       {VT_R8, "R8"},           {VT_CY, "CY"},        {VT_DATE, "DATE"},
      {VT_BSTR, "BSTR"},   {VT_DISPATCH, "DISPATCH"}, {VT_ERROR, "ERROR"}, {VT_BOOL, "BOOL"},
      {VT_VARIANT, "VARIANT"}, {VT_UNKNOWN, "UNKNOWN"}, {VT_DECIMAL, "DECIMAL"}, {VT_I1, "I1"},
      {VT_UI1, "UI1"},     {VT_UI2, "UI2"},         {VT_UI4, "UI4"},      {VT_I8, "I8"},
      {VT_UI8, "UI8"},     {VT_INT, "INT"},         {VT_UINT, "UINT"},
  };
  for (auto [type, name] : kNames)
    if (type == vt) return name;
  return "vt" + std::to_string(vt);
}

std::string FormatValue(const VARIANT& value, ArrayDetail detail) {
  VARTYPE vt = value.vt;
  if (vt & VT_BYREF) {
    // Only a by-reference VARIANT is followed; any other by-reference value prints as "byref".
    if (vt == (VT_BYREF | VT_VARIANT) && value.pvarVal) return FormatValue(*value.pvarVal, detail);
    return "byref";
  }
  if (vt & VT_ARRAY) {
    std::string out;
    if (!value.parray) return "null-array";
    AppendArray(out, *value.parray, vt & VT_TYPEMASK, detail);
    return out;
  }
  switch (vt) {
    case VT_EMPTY: return "empty";
    case VT_NULL: return "null";
    case VT_I1: return std::to_string(value.cVal);
    case VT_UI1: return std::to_string(value.bVal);
    case VT_I2: return std::to_string(value.iVal);
    case VT_UI2: return std::to_string(value.uiVal);
    case VT_I4: return std::to_string(value.lVal);
    case VT_UI4: return std::to_string(value.ulVal);
    case VT_INT: return std::to_string(value.intVal);
    case VT_UINT: return std::to_string(value.uintVal);
    case VT_I8: return std::to_string(value.llVal);
    case VT_UI8: return std::to_string(value.ullVal);
    case VT_R4: return FormatNumber(value.fltVal);
    case VT_R8: return FormatNumber(value.dblVal);
    // Any nonzero VARIANT_BOOL counts as true.
    case VT_BOOL: return value.boolVal ? "true" : "false";
    case VT_ERROR: return "error:" + HresultText(value.scode);
    case VT_BSTR: {
      std::string out;
      AppendQuoted(out, com::BstrToUtf8(value.bstrVal));
      return out;
    }
    default: return "vt" + std::to_string(vt);
  }
}

// Produces lines like: call 4 SetLunaLucru(2024, -1) -> 0x80004005. In values are listed in order,
// and outs are shown as name=value only after a success.
std::string FormatCall(const CallFrame& frame, HRESULT hr, ArrayDetail detail) {
  const OperationInfo& op = frame.op();
  std::string line = "call " + std::to_string(op.position) + " " + std::string(op.name) + "(";
  bool first = true;
  for (size_t i = 0; i < frame.size(); ++i) {
    if (IsOut(frame.kind(i))) continue;
    if (!first) line += ", ";
    first = false;
    line += FormatValue(frame[i], detail);
  }
  line += ") -> " + HresultText(hr);
  if (SUCCEEDED(hr)) {
    for (size_t i = 0; i < frame.size(); ++i) {
      if (!IsOut(frame.kind(i))) continue;
      line += ' ';
      line += op.params[i].name;
      line += '=';
      line += FormatValue(frame[i], detail);
    }
  }
  return line;
}

std::string FormatDuration(std::chrono::nanoseconds elapsed) {
  char text[32];
  // Nanoseconds divided by a million, for example 1,500,000 ns gives "1.500 ms".
  std::snprintf(text, sizeof text, "%.3f ms", static_cast<double>(elapsed.count()) / 1e6);
  return text;
}

std::string FormatCallJson(const CallFrame& frame, HRESULT hr, std::chrono::nanoseconds elapsed) {
  const OperationInfo& op = frame.op();
  nlohmann::json args = nlohmann::json::array();
  nlohmann::json outs = nlohmann::json::object();
  for (size_t i = 0; i < frame.size(); ++i) {
    if (!IsOut(frame.kind(i))) {
      args.push_back(ValueJson(frame[i]));
    } else if (SUCCEEDED(hr)) {
      outs[std::string(op.params[i].name)] = ValueJson(frame[i]);
    }
  }
  // ordered_json keeps the keys in the order they are inserted here, while args and outs use the
  // ordinary json type.
  nlohmann::ordered_json call;
  call["position"] = op.position;
  call["name"] = std::string(op.name);
  call["args"] = std::move(args);
  call["hresult"] = HresultText(hr);
  call["outs"] = std::move(outs);
  call["ms"] = static_cast<double>(elapsed.count()) / 1e6;
  // The replace error handler writes invalid UTF-8 as replacement characters instead of making
  // dump throw.
  return call.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

class TracingObject final : public FrameObject {
 public:
  TracingObject(com::ComPtr<IVostelObject> inner, CallSink sink) : inner_(std::move(inner)), sink_(std::move(sink)) {}

 protected:
  HRESULT HandleCall(CallFrame& frame) override {
    // steady_clock is used so that changes to the wall clock do not distort the measured time.
    auto start = std::chrono::steady_clock::now();
    HRESULT hr = CallThrough(inner_.Get(), frame);
    auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    // The sink sees the frame after CallThrough, with outs already reset on failure. If the sink
    // throws, Forward turns the exception into E_UNEXPECTED.
    sink_(frame, hr, elapsed);
    return hr;
  }

 private:
  com::ComPtr<IVostelObject> inner_;
  CallSink sink_;
};

}  // namespace

com::ComPtr<IVostelObject> MakeTracingObject(com::ComPtr<IVostelObject> inner, CallSink sink) {
  com::ComPtr<IVostelObject> traced;
  // Attach adopts the single reference a new FrameObject starts with.
  traced.Attach(new TracingObject(std::move(inner), std::move(sink)));
  return traced;
}

}  // namespace vostel
