/*
 * Tests for the HRESULT macros and constants and for SystemErrorText. They check that success and
 * failure follow bit 31, and that MAKE_HRESULT, HRESULT_CODE and HRESULT_FACILITY agree with the
 * named codes. They also check how HRESULT_FROM_WIN32 maps Win32 numbers. The text tests run
 * against whichever SystemErrorText the build links: the message-table version on Windows or the
 * table lookup elsewhere. Both must give the same one-line English wording.
 */
#include "com/hresult.h"

#include <gtest/gtest.h>

namespace {

TEST(HresultTest, SuccessAndFailureFollowTheSignBit) {
  EXPECT_TRUE(SUCCEEDED(S_OK));
  // S_FALSE is 1, non-negative, so it counts as success although it is not S_OK.
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_FALSE(FAILED(S_FALSE));
  EXPECT_TRUE(FAILED(E_FAIL));
  // 0xA0004004 has bit 31 set, so it fails even though it also carries the customer bit.
  EXPECT_TRUE(FAILED(static_cast<HRESULT>(0xA0004004u)));
  // Severity 1 at bit 31, facility 4 at bits 16 and up and code 0x154 combine to 0x80040154.
  EXPECT_EQ(MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x154), REGDB_E_CLASSNOTREG);
  // E_INVALIDARG is 0x80070057: its low 16 bits are 0x57 and bits 16 to 28 hold 7.
  EXPECT_EQ(HRESULT_CODE(E_INVALIDARG), 0x57);
  EXPECT_EQ(HRESULT_FACILITY(E_INVALIDARG), FACILITY_WIN32);
}

TEST(HresultTest, Win32CodesMapIntoTheWin32Facility) {
  struct Case {
    LONG win32;
    uint32_t hresult;
  };
  // A nonzero code keeps its low 16 bits under 0x80070000, e.g. 1722 is 0x6BA, giving 0x800706BA;
  // 0 stays 0.
  const Case cases[] = {
      {ERROR_SUCCESS, 0},
      {ERROR_FILE_NOT_FOUND, 0x80070002},
      {ERROR_PATH_NOT_FOUND, 0x80070003},
      {ERROR_ACCESS_DENIED, 0x80070005},
      {ERROR_MOD_NOT_FOUND, 0x8007007E},
      {RPC_S_SERVER_UNAVAILABLE, 0x800706BA},
  };
  for (const Case& c : cases) EXPECT_EQ(HRESULT_FROM_WIN32(c.win32), static_cast<HRESULT>(c.hresult)) << c.win32;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), E_ACCESSDENIED);
  // An HRESULT passes through unchanged.
  EXPECT_EQ(HRESULT_FROM_WIN32(static_cast<uint32_t>(E_FAIL)), E_FAIL);
}

TEST(HresultTest, SystemTextIsThePlatformWording) {
  struct Case {
    HRESULT code;
    const char* text;
  };
  // The texts cover both lookup routes: HRESULTs listed directly, and FACILITY_WIN32 codes such as
  // E_INVALIDARG found through their low 16 bits.
  const Case cases[] = {
      {REGDB_E_CLASSNOTREG, "Class not registered"},
      {E_NOINTERFACE, "No such interface supported"},
      {HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), "The RPC server is unavailable."},
      {RPC_E_DISCONNECTED, "The object invoked has disconnected from its clients."},
      {E_FAIL, "Unspecified error"},
      {E_NOTIMPL, "Not implemented"},
      {E_INVALIDARG, "The parameter is incorrect."},
      {E_ACCESSDENIED, "Access is denied."},
      {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
      {E_UNEXPECTED, "Catastrophic failure"},
      {DISP_E_BADINDEX, "Invalid index."},
      {DISP_E_TYPEMISMATCH, "Type mismatch."},
      {CO_E_SERVER_EXEC_FAILURE, "Server execution failed"},
      {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified."},
      {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), "The specified module could not be found."},
  };
  for (const Case& c : cases) EXPECT_EQ(com::SystemErrorText(c.code), c.text) << std::hex << c.code;
}

TEST(HresultTest, EveryNamedFailureHasATextWithoutLineBreak) {
  const HRESULT codes[] = {
      E_NOTIMPL, E_NOINTERFACE, E_POINTER, E_ABORT, E_FAIL, E_UNEXPECTED, E_ACCESSDENIED, E_HANDLE, E_OUTOFMEMORY,
      E_INVALIDARG, CLASS_E_NOAGGREGATION, CLASS_E_CLASSNOTAVAILABLE, REGDB_E_CLASSNOTREG, CO_E_SERVER_EXEC_FAILURE,
      CO_E_NOTINITIALIZED, CO_E_DLLNOTFOUND, CO_E_ERRORINDLL, CO_E_APPNOTFOUND, DISP_E_BADINDEX,
      DISP_E_TYPEMISMATCH, DISP_E_ARRAYISLOCKED, DISP_E_BADVARTYPE, DISP_E_OVERFLOW, DISP_E_EXCEPTION,
      DISP_E_MEMBERNOTFOUND, DISP_E_UNKNOWNNAME, DISP_E_PARAMNOTFOUND, DISP_E_BADPARAMCOUNT, RPC_E_DISCONNECTED,
      RPC_E_SERVERFAULT, RPC_E_CHANGED_MODE, RPC_E_ACCESS_DENIED, HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE),
      HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
  };
  for (HRESULT code : codes) {
    const std::string text = com::SystemErrorText(code);
    EXPECT_FALSE(text.empty()) << std::hex << code;
    // On Windows the message table ends each text with a line break, so this checks that it was
    // trimmed.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  }
}

TEST(HresultTest, PlainWin32CodeGivesTheSameTextAsItsHresult) {
  // 1722 is at most 0xFFFF, so it is looked up as a plain Win32 code without any mapping.
  EXPECT_EQ(com::SystemErrorText(RPC_S_SERVER_UNAVAILABLE), "The RPC server is unavailable.");
  EXPECT_EQ(com::SystemErrorText(ERROR_ACCESS_DENIED), com::SystemErrorText(E_ACCESSDENIED));
}

TEST(HresultTest, UnknownCodeHasNoText) {
  // This code is in no table and is not in the FACILITY_WIN32 range, so nothing matches.
  EXPECT_EQ(com::SystemErrorText(static_cast<HRESULT>(0x8ABCDEF0u)), "");
  // The facility is Win32, but its low 16 bits, 0xFFFE, are not in the Win32 table.
  EXPECT_EQ(com::SystemErrorText(static_cast<HRESULT>(0x8007FFFEu)), "");
  // The customer bit makes the top half 0xA000, so this neither matches E_ABORT nor takes the
  // Win32 route.
  EXPECT_EQ(com::SystemErrorText(static_cast<HRESULT>(0xA0004004u)), "");
}

}  // namespace
