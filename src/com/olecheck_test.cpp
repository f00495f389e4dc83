/*
 * Tests for OleCheck. Success codes pass, and a failure's message comes from the first source that
 * has one: the thread's error information, then the system text, then "OLE error" with eight hex
 * digits. The error information is used up by one failure, and the silent-abort code throws Abort
 * and discards that information. Every test runs with the thread's error information cleared
 * before and after, so no case sees text left by another.
 */
#include "com/olecheck.h"

#include <gtest/gtest.h>

#include "com/errorinfo.h"
#include "com/hresult.h"

namespace {

class OleCheckTest : public ::testing::Test {
 protected:
  // Error information is per thread and outlives a test, so it is cleared on both sides.
  void SetUp() override { SetErrorInfo(0, nullptr); }
  void TearDown() override { SetErrorInfo(0, nullptr); }

  // The message and code OleCheck throws for `hr`.
  static std::pair<std::string, HRESULT> Failure(HRESULT hr) {
    // Returns the message and code of the OleError thrown; any other exception type is not caught
    // here.
    try {
      com::OleCheck(hr);
    } catch (const com::OleError& e) {
      return {e.what(), e.code()};
    }
    // Reached only when OleCheck returned normally; the empty pair then fails the caller's
    // comparisons as well.
    ADD_FAILURE() << "no OleError for " << std::hex << hr;
    return {};
  }
};

TEST_F(OleCheckTest, SuccessCodesPass) {
  EXPECT_NO_THROW(com::OleCheck(S_OK));
  EXPECT_NO_THROW(com::OleCheck(S_FALSE));
  // 0x7FFFFFFF is the largest positive value, still a success.
  EXPECT_NO_THROW(com::OleCheck(0x7FFFFFFF));
}

TEST_F(OleCheckTest, MessageIsErrorInfoThenSystemTextThenTheCode) {
  struct Case {
    HRESULT code;
    const char* errorInfo;  // description left by the callee, or null
    const char* message;
  };
  // A description wins even for a code no table knows. An empty one falls through to the system
  // text, and with neither the code is printed in eight upper-case hex digits.
  const Case cases[] = {
      {E_FAIL, "Luna de lucru nu este deschisă", "Luna de lucru nu este deschisă"},
      {static_cast<HRESULT>(0x8ABCDEF0u), "Described by the server", "Described by the server"},
      {E_FAIL, "", "Unspecified error"},  // an empty description does not count
      {REGDB_E_CLASSNOTREG, nullptr, "Class not registered"},
      {HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), nullptr, "The RPC server is unavailable."},
      {RPC_E_DISCONNECTED, nullptr, "The object invoked has disconnected from its clients."},
      {static_cast<HRESULT>(0x8ABCDEF0u), nullptr, "OLE error 8ABCDEF0"},
      {static_cast<HRESULT>(0x80040201u), nullptr, "OLE error 80040201"},
  };
  for (const Case& c : cases) {
    // Only cases with a description set error information; the others rely on the fixture having
    // cleared it.
    if (c.errorInfo) com::ReportError(c.code, c.errorInfo);
    auto [message, code] = Failure(c.code);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(code, c.code);
  }
}

TEST_F(OleCheckTest, ErrorInfoIsUsedOnce) {
  com::ReportError(E_FAIL, "server text");
  EXPECT_EQ(Failure(E_FAIL).first, "server text");
  // The first failure consumed the description, so the second one falls back to the system text.
  EXPECT_EQ(Failure(E_FAIL).first, "Unspecified error");
}

TEST_F(OleCheckTest, SilentAbortCodeThrowsAbortAndDropsErrorInfo) {
  com::ReportError(com::kSilentAbortCode, "not shown");
  EXPECT_THROW(com::OleCheck(static_cast<HRESULT>(0xA0004004u)), com::Abort);
  // Had the abort kept the description, this E_FAIL would report "not shown".
  EXPECT_EQ(Failure(E_FAIL).first, "Unspecified error");
  // E_ABORT itself is an ordinary failure.
  EXPECT_EQ(Failure(E_ABORT).first, "Operation aborted");
}

// Catching the base class com::Error shows that OleError is handled wherever console errors are.
TEST_F(OleCheckTest, OleErrorIsAConsoleError) {
  try {
    com::OleCheck(E_NOINTERFACE);
  } catch (const com::Error& e) {
    EXPECT_STREQ(e.what(), "No such interface supported");
    return;
  }
  FAIL() << "no com::Error";
}

}  // namespace
