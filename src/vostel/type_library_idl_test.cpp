#include "vostel/type_library_idl.h"

#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "com/guid.h"
#include "vostel/VostelServer_TLB.h"
#include "vostel/type_library.h"

namespace vostel {
namespace {

// One method of the generated interface as the IDL declares it.
struct IdlMethod {
  int dispid;
  std::string name;
  std::string params;  // as written between the parentheses
  bool operator==(const IdlMethod&) const = default;
};

std::ostream& operator<<(std::ostream& os, const IdlMethod& m) {
  return os << "[id(" << m.dispid << ")] " << m.name << "(" << m.params << ")";
}

// The methods of the interface block, in the order they are written (which
// is the vtable order of the compiled type library).
std::vector<IdlMethod> MethodsOf(const std::string& idl) {
  size_t begin = idl.find("interface IVostelObject : IDispatch");
  size_t end = idl.find("};", begin);
  std::vector<IdlMethod> methods;
  if (begin == std::string::npos || end == std::string::npos) return methods;
  std::string body = idl.substr(begin, end - begin);
  static const std::regex method(R"(\[id\((\d+)\)\]\s*HRESULT\s+(\w+)\(([^)]*)\);)");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), method); it != std::sregex_iterator(); ++it)
    methods.push_back({std::stoi((*it)[1]), (*it)[2], (*it)[3]});
  return methods;
}

// What the IDL must say for each parameter kind of the operation table.
#define VOSTEL_IDL_IN_BSTR "[in] BSTR"
#define VOSTEL_IDL_IN_LONG "[in] long"
#define VOSTEL_IDL_IN_VARIANT "[in] VARIANT"
#define VOSTEL_IDL_OUT_BSTR "[out] BSTR*"
#define VOSTEL_IDL_OUT_LONG "[out] long*"
#define VOSTEL_IDL_OUT_DOUBLE "[out] double*"
#define VOSTEL_IDL_OUT_VARIANT "[out] VARIANT*"
#define VOSTEL_IDL_PARAM(p) VOSTEL_IDL_PARAM_ p
#define VOSTEL_IDL_PARAM_(kind, name) std::string(VOSTEL_IDL_##kind " " #name)

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

// The expected methods, expanded from the operation table itself (not from
// the metadata the writer reads).
std::vector<IdlMethod> ExpectedMethods() {
  std::vector<IdlMethod> expected;
#define VOSTEL_EXPECT_OP(position, name, ...) \
  expected.push_back({position, #name, Join({VOSTEL_FOR_EACH(VOSTEL_IDL_PARAM, __VA_ARGS__)})});
#define VOSTEL_EXPECT_RESERVED(position) expected.push_back({position, "Reserved" #position, ""});
  VOSTEL_OPERATIONS(VOSTEL_EXPECT_OP, VOSTEL_EXPECT_RESERVED)
#undef VOSTEL_EXPECT_OP
#undef VOSTEL_EXPECT_RESERVED
  return expected;
}

TEST(TypeLibraryIdl, DeclaresEveryOperationInVtableOrderWithItsParameters) {
  std::vector<IdlMethod> methods = MethodsOf(TypeLibraryIdl());
  std::vector<IdlMethod> expected = ExpectedMethods();
  ASSERT_EQ(methods.size(), 171u);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(methods[i], expected[i]) << "slot " << i + 7;
}

// Automation looks names up without regard to case, and a type library keeps
// one spelling per name: two operations differing only in case would call the
// wrong one by name.
TEST(TypeLibraryIdl, OperationNamesDifferBeyondLetterCase) {
  std::set<std::string> folded;
  for (const IdlMethod& m : MethodsOf(TypeLibraryIdl())) {
    std::string lower = m.name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(folded.insert(lower).second) << m.name;
  }
}

TEST(TypeLibraryIdl, DeclaresADualAutomationInterfaceAndTheClassWithTheServersIdentifiers) {
  const std::string idl = TypeLibraryIdl();
  auto braced = [](const GUID& g) { return com::GuidToString(g); };
  EXPECT_EQ("{" + std::string(kInterfaceUuid) + "}", braced(IID_IVostelObject));
  EXPECT_EQ("{" + std::string(kClassUuid) + "}", braced(CLSID_VostelObject));

  const std::regex interfaceHeader(R"(\[\s*uuid\()" + std::string(kInterfaceUuid) +
                                   R"(\),\s*version\(1\.0\),\s*dual,\s*oleautomation\s*\]\s*interface IVostelObject : IDispatch)");
  EXPECT_TRUE(std::regex_search(idl, interfaceHeader)) << idl.substr(0, 600);
  const std::regex coclass(R"(\[\s*uuid\()" + std::string(kClassUuid) +
                           R"(\),\s*version\(1\.0\)\s*\]\s*coclass VostelObject\s*\{\s*\[default\] interface IVostelObject;)");
  EXPECT_TRUE(std::regex_search(idl, coclass));
  EXPECT_NE(idl.find("library VostelServer"), std::string::npos);
  EXPECT_NE(idl.find("uuid(" + std::string(kTypeLibraryUuid) + ")"), std::string::npos);
  EXPECT_NE(idl.find("importlib(\"stdole2.tlb\");"), std::string::npos);
}

}  // namespace
}  // namespace vostel
