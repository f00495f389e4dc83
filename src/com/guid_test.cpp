/*
 * Unit tests for the GUID helpers and the platform's GUID text functions. They check that a GUID
 * built at compile time from its braced text has the right fields, and that GuidToString writes
 * upper-case braced text that ParseGuid reads back. They check which textual forms ParseGuid
 * accepts and rejects, and that a rejected parse leaves its output alone. They also pin the return
 * codes and buffer rules of StringFromGUID2, CLSIDFromString, IIDFromString and StringFromCLSID,
 * and check that GUID equality looks at every byte.
 */
#include "com/guid.h"

#include <gtest/gtest.h>

#include "com/errorinfo.h"
#include "com/hresult.h"
#include "com/taskmem.h"
#include "com/unknown.h"

namespace {

// MakeGuid is constexpr, so the GUID exists at compile time and the static_asserts below can
// inspect it.
constexpr GUID kServer = com::MakeGuid("{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}");
// The first three dash-separated groups become Data1, Data2 and Data3 as numbers.
static_assert(kServer.Data1 == 0x9FCBA6AD && kServer.Data2 == 0xF7A3 && kServer.Data3 == 0x440D);
// The last sixteen hex digits fill Data4 in text order, so Data4[0] holds the first pair after the
// third dash and Data4[7] holds the final pair.
static_assert(kServer.Data4[0] == 0xBD && kServer.Data4[1] == 0xD1 && kServer.Data4[7] == 0x82);

TEST(GuidTest, TextRoundTripsInUpperCase) {
  EXPECT_EQ(com::GuidToString(kServer), "{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}");
  EXPECT_EQ(com::GuidToString(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
  EXPECT_EQ(com::GuidToString(IID_IErrorInfo), "{1CF2B120-547D-101B-8E65-08002B2BD119}");
  // Only ParseGuid's success makes this value defined, hence ASSERT rather than EXPECT before it
  // is compared.
  GUID parsed;
  ASSERT_TRUE(com::ParseGuid(com::GuidToString(IID_ICreateErrorInfo), &parsed));
  EXPECT_EQ(parsed, IID_ICreateErrorInfo);
}

TEST(GuidTest, ParseAcceptsBracesOrNoneInAnyCase) {
  const char* forms[] = {"{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}", "9fcba6ad-f7a3-440d-bdd1-e7cc6c427282",
                         "{9fcbA6AD-F7a3-440d-BDD1-e7cc6C427282}"};
  for (const char* text : forms) {
    GUID g = GUID_NULL;
    EXPECT_TRUE(com::ParseGuid(text, &g)) << text;
    EXPECT_EQ(g, kServer) << text;
  }
}

// Each bad form differs from a good one in one respect: a lone brace, one hex digit too few or too
// many, a misplaced dash, a non-hex digit, spaces for dashes, or a sign character.
TEST(GuidTest, ParseRejectsMalformedTextAndKeepsTheOutput) {
  const char* bad[] = {"",
                       "{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282",
                       "9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}",
                       "{9FCBA6AD-F7A3-440D-BDD1-E7CC6C42728}",
                       "{9FCBA6AD-F7A3-440D-BDD1-E7CC6C4272822}",
                       "{9FCBA6ADF-7A3-440D-BDD1-E7CC6C427282}",
                       "{9FCBA6AD-F7A3-440D-BDD1-E7CC6C42728G}",
                       "{9FCBA6AD F7A3 440D BDD1 E7CC6C427282}",
                       "{+FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}"};
  for (const char* text : bad) {
    // Starting from kServer rather than GUID_NULL shows that a failed parse wrote nothing into the
    // output.
    GUID g = kServer;
    EXPECT_FALSE(com::ParseGuid(text, &g)) << text;
    EXPECT_EQ(g, kServer);
  }
}

TEST(GuidTest, PlatformTextFunctions) {
  // 38 characters of braced text plus the terminator need 39 OLECHARs; the count returned includes
  // the terminator, and 38 is too small, giving 0.
  OLECHAR buf[39];
  EXPECT_EQ(StringFromGUID2(kServer, buf, 39), 39);
  EXPECT_EQ(std::u16string(com::AsUtf16(buf)), u"{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}");
  EXPECT_EQ(StringFromGUID2(kServer, buf, 38), 0);

  CLSID clsid;
  EXPECT_EQ(CLSIDFromString(OLESTR("{9fcba6ad-f7a3-440d-bdd1-e7cc6c427282}"), &clsid), S_OK);
  EXPECT_EQ(clsid, kServer);
  // Unlike ParseGuid, CLSIDFromString insists on the braces.
  EXPECT_EQ(CLSIDFromString(OLESTR("9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282"), &clsid), CO_E_CLASSSTRING);
  // A null string is not an error here: it yields CLSID_NULL with S_OK.
  EXPECT_EQ(CLSIDFromString(nullptr, &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_NULL);
  IID iid;
  EXPECT_EQ(IIDFromString(OLESTR("{00020400-0000-0000-C000-000000000046}"), &iid), S_OK);
  EXPECT_EQ(iid, IID_IDispatch);
  EXPECT_EQ(IIDFromString(OLESTR("{bad}"), &iid), E_INVALIDARG);

  LPOLESTR text = nullptr;
  // The text comes from the task allocator, so it must be freed with CoTaskMemFree.
  ASSERT_EQ(StringFromCLSID(kServer, &text), S_OK);
  EXPECT_EQ(std::u16string(com::AsUtf16(text)), u"{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}");
  CoTaskMemFree(text);
}

TEST(GuidTest, EqualityComparesAllSixteenBytes) {
  GUID other = kServer;
  EXPECT_TRUE(IsEqualGUID(other, kServer));
  // Flipping one bit of the very last byte shows that the comparison reaches byte sixteen.
  other.Data4[7] ^= 1;
  EXPECT_NE(other, kServer);
  EXPECT_FALSE(IsEqualIID(IID_IUnknown, IID_IClassFactory));
}

}  // namespace
