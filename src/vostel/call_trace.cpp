#include "vostel/call_trace.h"

#include <cstdio>
#include <cstdlib>

namespace vostel {
namespace {

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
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

void AppendArray(std::string& out, SAFEARRAY* array, VARTYPE element_type, int max_elements) {
  UINT dims = SafeArrayGetDim(array);
  out += '[';
  for (UINT d = 1; d <= dims; ++d) {
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(array, d, &lo);
    SafeArrayGetUBound(array, d, &hi);
    if (d > 1) out += ',';
    out += std::to_string(lo) + ".." + std::to_string(hi);
  }
  out += ']';
  if (dims != 1) return;  // the trace spells out the elements of lists only
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(array, 1, &lo);
  SafeArrayGetUBound(array, 1, &hi);
  out += '{';
  int shown = 0;
  for (LONG i = lo; i <= hi; ++i) {
    if (shown) out += ", ";
    if (shown == max_elements) {
      out += "... " + std::to_string(static_cast<long long>(hi) - i + 1) + " more";
      break;
    }
    VARIANT element;
    VariantInit(&element);
    HRESULT hr;
    if (element_type == VT_VARIANT) {
      hr = SafeArrayGetElement(array, &i, &element);
    } else {
      element.vt = element_type;
      hr = SafeArrayGetElement(array, &i, &element.lVal);  // the union's start
    }
    out += SUCCEEDED(hr) ? FormatValue(element, max_elements) : "?";
    VariantClear(&element);
    ++shown;
  }
  out += '}';
}

}  // namespace

std::string FormatValue(const VARIANT& value, int max_elements) {
  VARTYPE vt = value.vt;
  if (vt & VT_BYREF) {
    if (vt == (VT_BYREF | VT_VARIANT) && value.pvarVal) return FormatValue(*value.pvarVal, max_elements);
    return "byref";
  }
  if (vt & VT_ARRAY) {
    std::string out;
    if (!value.parray) return "null-array";
    VARTYPE element_type = vt & VT_TYPEMASK;
    AppendArray(out, value.parray, element_type, max_elements);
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
    case VT_BOOL: return value.boolVal ? "true" : "false";
    case VT_ERROR: {
      char code[24];
      std::snprintf(code, sizeof code, "error:0x%08X", static_cast<unsigned>(value.scode));
      return code;
    }
    case VT_BSTR: {
      std::string out;
      AppendQuoted(out, com::BstrToUtf8(value.bstrVal));
      return out;
    }
    default: return "vt" + std::to_string(vt);
  }
}

std::string FormatCall(const CallFrame& frame, HRESULT hr) {
  const OperationInfo& op = frame.op();
  std::string line = "call " + std::to_string(op.position) + " " + std::string(op.name) + "(";
  bool first = true;
  for (size_t i = 0; i < frame.size(); ++i) {
    if (IsOut(frame.kind(i))) continue;
    if (!first) line += ", ";
    first = false;
    line += FormatValue(frame[i]);
  }
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  line += ") -> ";
  line += code;
  if (SUCCEEDED(hr)) {
    for (size_t i = 0; i < frame.size(); ++i) {
      if (!IsOut(frame.kind(i))) continue;
      line += ' ';
      line += op.params[i].name;
      line += '=';
      line += FormatValue(frame[i]);
    }
  }
  return line;
}

namespace {

class TracingObject final : public FrameObject {
 public:
  TracingObject(com::ComPtr<IVostelObject> inner, std::function<void(const std::string&)> sink)
      : inner_(std::move(inner)), sink_(std::move(sink)) {}

 protected:
  HRESULT HandleCall(CallFrame& frame) override {
    HRESULT hr = CallThrough(inner_.Get(), frame);
    sink_(FormatCall(frame, hr));
    return hr;
  }

 private:
  com::ComPtr<IVostelObject> inner_;
  std::function<void(const std::string&)> sink_;
};

}  // namespace

com::ComPtr<IVostelObject> MakeTracingObject(com::ComPtr<IVostelObject> inner,
                                             std::function<void(const std::string&)> sink) {
  com::ComPtr<IVostelObject> traced;
  traced.Attach(new TracingObject(std::move(inner), std::move(sink)));
  return traced;
}

}  // namespace vostel
