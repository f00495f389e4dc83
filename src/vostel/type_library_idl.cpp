#include "vostel/type_library_idl.h"

#include <string_view>

#include "vostel/operations.h"
#include "vostel/type_library.h"

namespace vostel {
namespace {

// A parameter as the IDL declares it: direction and automation type.
std::string_view IdlParameter(ParamKind kind) {
  switch (kind) {
    case ParamKind::InBstr: return "[in] BSTR";
    case ParamKind::InLong: return "[in] long";
    case ParamKind::InVariant: return "[in] VARIANT";
    case ParamKind::OutBstr: return "[out] BSTR*";
    case ParamKind::OutLong: return "[out] long*";
    case ParamKind::OutDouble: return "[out] double*";
    case ParamKind::OutVariant: return "[out] VARIANT*";
  }
  return "";
}

void AppendMethod(std::string& out, const OperationInfo& op) {
  out += "    [id(" + std::to_string(op.position) + ")] HRESULT ";
  out += op.name;
  out += '(';
  for (size_t i = 0; i < op.params.size(); ++i) {
    if (i) out += ", ";
    out += IdlParameter(op.params[i].kind);
    out += ' ';
    out += op.params[i].name;
  }
  out += ");\n";
}

}  // namespace

std::string TypeLibraryIdl() {
  const std::string version = std::to_string(kTypeLibraryMajor) + "." + std::to_string(kTypeLibraryMinor);
  std::string out;
  out += "// The reference server's type library, written by vostel-idl from the\n";
  out += "// operation table at build time. Do not edit: change the table.\n\n";
  out += "import \"oaidl.idl\";\n\n";
  out += "[\n  uuid(" + std::string(kTypeLibraryUuid) + "),\n  version(" + version + "),\n";
  out += "  helpstring(\"VostelServer reference document server\")\n]\n";
  out += "library " + std::string(kTypeLibraryName) + "\n{\n";
  out += "  importlib(\"stdole2.tlb\");\n\n";
  out += "  [\n    uuid(" + std::string(kInterfaceUuid) + "),\n    version(" + version + "),\n";
  out += "    dual,\n    oleautomation\n  ]\n";
  out += "  interface IVostelObject : IDispatch\n  {\n";
  for (const OperationInfo& op : Operations()) AppendMethod(out, op);
  out += "  };\n\n";
  out += "  [\n    uuid(" + std::string(kClassUuid) + "),\n    version(" + version + ")\n  ]\n";
  out += "  coclass " + std::string(kClassName) + "\n  {\n    [default] interface IVostelObject;\n  };\n";
  out += "};\n";
  return out;
}

}  // namespace vostel
