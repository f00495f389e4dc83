/*
 * Tests the per-thread error information: the object CreateErrorInfo builds, and the slot that
 * SetErrorInfo fills and GetErrorInfo empties. The fixture clears the calling thread's slot before
 * and after each test, so no test sees what another left behind. com::ReportError fills the slot
 * as ordinary code would, and Description reads an object's text back as UTF-8.
 */
#include "com/errorinfo.h"

#include <gtest/gtest.h>

#include <thread>

#include "com/bstr.h"

namespace {

using com::ComPtr;

// GetDescription writes a new BSTR into the holder, which frees it when it goes out of scope.
std::string Description(IErrorInfo* info) {
  com::Bstr text;
  EXPECT_EQ(info->GetDescription(text.Out()), S_OK);
  return text.ToUtf8();
}

class ErrorInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { SetErrorInfo(0, nullptr); }
  void TearDown() override { SetErrorInfo(0, nullptr); }
};

TEST_F(ErrorInfoTest, CreatedObjectCarriesWhatWasSet) {
  ComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(create.Put()), S_OK);
  const GUID iid = com::MakeGuid("{5A107267-CB15-40BD-B967-7E6C714B96BA}");
  create->SetGUID(iid);
  create->SetSource(const_cast<LPOLESTR>(OLESTR("VostelServer.VostelObject")));
  create->SetDescription(const_cast<LPOLESTR>(OLESTR("Firma inexistentă")));
  // A null help file is stored as empty and must read back as an empty string with S_OK.
  create->SetHelpFile(nullptr);
  create->SetHelpContext(17);

  ComPtr<IErrorInfo> info;
  ASSERT_EQ(create.As(&info, IID_IErrorInfo), S_OK);
  GUID got;
  EXPECT_EQ(info->GetGUID(&got), S_OK);
  EXPECT_EQ(got, iid);
  com::Bstr source;
  EXPECT_EQ(info->GetSource(source.Out()), S_OK);
  EXPECT_EQ(source.ToUtf8(), "VostelServer.VostelObject");
  EXPECT_EQ(Description(info.Get()), "Firma inexistentă");
  com::Bstr help;
  EXPECT_EQ(info->GetHelpFile(help.Out()), S_OK);
  EXPECT_TRUE(help.Empty());
  DWORD context = 0;
  EXPECT_EQ(info->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 17u);

  ComPtr<IDispatch> none;
  // Only IUnknown, IErrorInfo and ICreateErrorInfo are answered; a failed query leaves the output
  // null.
  EXPECT_EQ(info.As(&none, IID_IDispatch), E_NOINTERFACE);
  EXPECT_FALSE(none);
  EXPECT_EQ(info->GetDescription(nullptr), E_INVALIDARG);
}

TEST_F(ErrorInfoTest, GetTakesTheInformationAndClearsTheSlot) {
  EXPECT_EQ(com::ReportError(E_FAIL, "first failure", "test"), E_FAIL);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  EXPECT_EQ(Description(info.Get()), "first failure");
  ComPtr<IErrorInfo> again;
  // The first Get took the information, so the slot is already empty.
  EXPECT_EQ(GetErrorInfo(0, again.Put()), S_FALSE);
  EXPECT_FALSE(again);
  EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
}

TEST_F(ErrorInfoTest, SetReplacesAndNullClears) {
  com::ReportError(E_FAIL, "old");
  com::ReportError(E_FAIL, "new");
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  EXPECT_EQ(Description(info.Get()), "new");

  EXPECT_EQ(SetErrorInfo(0, info.Get()), S_OK);  // the slot holds its own reference
  // After this reference goes, the object lives on through the slot alone, so the next Get still
  // finds it.
  info.Reset();
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  EXPECT_EQ(Description(info.Get()), "new");

  com::ReportError(E_FAIL, "dropped");
  EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
  EXPECT_EQ(GetErrorInfo(0, info.Put()), S_FALSE);
}

TEST_F(ErrorInfoTest, EachThreadHasItsOwnSlot) {
  com::ReportError(E_FAIL, "main thread");
  HRESULT other = S_OK;
  std::thread([&] {
    ComPtr<IErrorInfo> info;
    other = GetErrorInfo(0, info.Put());
    // This lands in the other thread's own slot, which is dropped when that thread ends and never
    // reaches the main thread.
    com::ReportError(E_FAIL, "left behind by a finished thread");
  }).join();
  EXPECT_EQ(other, S_FALSE);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  EXPECT_EQ(Description(info.Get()), "main thread");
}

}  // namespace
