// A client of the registered reference server under Wine, as the console and
// scripting clients reach it: created in-process from VostelServer.dll
// (after regsvr32) or in VostelServer.exe through the platform's
// type-library marshaller (after /RegServer), called through the vtable and
// by name through IDispatch.
#include <windows.h>
#include <objbase.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "com/bstr.h"
#include "com/textlist.h"
#include "com/utf.h"
#include "com/unknown.h"
#include "vostel/VostelServer_TLB.h"

namespace {

std::string Description(IErrorInfo* info) {
  com::Bstr text;
  if (info) info->GetDescription(text.Out());
  return text.ToUtf8();
}

std::string ThreadErrorDescription() {
  com::ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK) return "";
  return Description(info.Get());
}

int ServerProcesses() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (lstrcmpiW(entry.szExeFile, L"VostelServer.exe") == 0) ++count;
  CloseHandle(snapshot);
  return count;
}

class Server : public ::testing::TestWithParam<DWORD> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    HRESULT hr = CoCreateInstance(CLSID_VostelObject, nullptr, GetParam(), IID_IVostelObject, object_.PutVoid());
    ASSERT_EQ(hr, S_OK) << "creating the object: " << std::hex << hr;
  }
  void TearDown() override {
    object_.Reset();
    CoUninitialize();
  }
  bool local() const { return GetParam() == CLSCTX_LOCAL_SERVER; }

  // Calls `name` by name with `count` by-reference out variants.
  HRESULT InvokeByName(const wchar_t* name, VARIANT* outs, UINT count, EXCEPINFO* exception, DISPID* id = nullptr) {
    com::ComPtr<IDispatch> dispatch;
    HRESULT hr = object_.As(&dispatch, IID_IDispatch);
    if (FAILED(hr)) return hr;
    DISPID found = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &found);
    if (id) *id = found;
    if (FAILED(hr)) return hr;
    // Arguments go right to left, each a reference to the caller's variant.
    std::vector<VARIANT> args(count);
    for (UINT i = 0; i < count; ++i) {
      VariantInit(&args[i]);
      V_VT(&args[i]) = VT_VARIANT | VT_BYREF;
      V_VARIANTREF(&args[i]) = &outs[count - 1 - i];
    }
    DISPPARAMS params{args.data(), nullptr, count, 0};
    UINT argError = 0;
    return dispatch->Invoke(found, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, exception,
                            &argError);
  }

  com::ComPtr<IVostelObject> object_;
};

// The console's first steps: the companies, one of them chosen, and a list
// query on it.
TEST_P(Server, ListsTheCompaniesAndAnswersAListQueryOnTheChosenOne) {
  VARIANT firme;
  VariantInit(&firme);
  ASSERT_EQ(object_->GetFirme(&firme), S_OK);
  EXPECT_EQ(V_VT(&firme), VT_ARRAY | VT_BSTR);
  std::vector<std::string> companies = com::ReadTextList(firme);
  VariantClear(&firme);
  ASSERT_FALSE(companies.empty());

  LONG chosen = 0;
  com::Bstr company(companies.front());
  ASSERT_EQ(object_->SetNumeFirma(company.Get(), &chosen), S_OK);
  LONG status = -1;
  VARIANT rows;
  VariantInit(&rows);
  ASSERT_EQ(object_->GetParteneri(&status, &rows), S_OK);
  EXPECT_EQ(status, 0) << "company " << companies.front();
  EXPECT_FALSE(com::ReadTextList(rows).empty());
  VariantClear(&rows);
}

TEST_P(Server, AnswersByNameThroughItsTypeInformation) {
  com::ComPtr<IDispatch> dispatch;
  ASSERT_EQ(object_.As(&dispatch, IID_IDispatch), S_OK);
  UINT infos = 0;
  ASSERT_EQ(dispatch->GetTypeInfoCount(&infos), S_OK);
  EXPECT_EQ(infos, 1u);

  // Names are found whatever their letter case; identifiers are positions.
  struct Name {
    const wchar_t* name;
    DISPID id;
  };
  for (const Name& n : {Name{L"GetFirme", 1}, Name{L"getfirme", 1}, Name{L"GetErori", 7}, Name{L"GetUM", 169}}) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(n.name)};
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, n.id);
  }

  VARIANT firme[1];
  VariantInit(&firme[0]);
  EXCEPINFO exception{};
  ASSERT_EQ(InvokeByName(L"GetFirme", firme, 1, &exception), S_OK);
  EXPECT_FALSE(com::ReadTextList(firme[0]).empty());
  VariantClear(&firme[0]);

  // A script's variables are variants; the operation's status is a LONG.
  VARIANT outs[2];
  VariantInit(&outs[0]);
  VariantInit(&outs[1]);
  ASSERT_EQ(InvokeByName(L"GetMonede", outs, 2, &exception), S_OK);
  EXPECT_EQ(V_VT(&outs[0]), VT_I4);
  VARIANT status;
  VariantInit(&status);
  ASSERT_EQ(VariantChangeType(&status, &outs[0], 0, VT_I4), S_OK);
  EXPECT_EQ(V_I4(&status), 0);
  EXPECT_FALSE(com::ReadTextList(outs[1]).empty());
  VariantClear(&outs[0]);
  VariantClear(&outs[1]);
}

// A failing operation: the vtable call gives its code, the call by name its
// code and the server's description. The description of a vtable call is
// checked in-process only: under Wine the one a local server sets does not
// reach the client's GetErrorInfo on a vtable call (it does on the platform
// itself), while it does come through IDispatch::Invoke.
TEST_P(Server, AFailureGivesItsCodeAndByNameItsDescription) {
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(object_->Reserved10(), E_NOTIMPL);
  if (!local()) {
    EXPECT_NE(ThreadErrorDescription().find("10"), std::string::npos);
  }

  EXCEPINFO exception{};
  EXPECT_EQ(InvokeByName(L"Reserved10", nullptr, 0, &exception), DISP_E_EXCEPTION);
  EXPECT_EQ(exception.scode, E_NOTIMPL);
  std::string description = exception.bstrDescription ? com::Bstr::Adopt(exception.bstrDescription).ToUtf8() : "";
  EXPECT_NE(description.find("10"), std::string::npos) << description;
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrHelpFile);

  // An unknown name is the dispatch layer's answer, not an exception.
  DISPID id = 0;
  EXPECT_EQ(InvokeByName(L"NoSuchOperation", nullptr, 0, &exception, &id), DISP_E_UNKNOWNNAME);
}

// In-process the client holds the object itself; from the local server it
// holds a proxy (only proxies answer IClientSecurity).
TEST_P(Server, LivesWhereItWasAskedFor) {
  com::ComPtr<IUnknown> security;
  HRESULT hr = object_->QueryInterface(IID_IClientSecurity, security.PutVoid());
  EXPECT_EQ(hr, local() ? S_OK : E_NOINTERFACE);
}

INSTANTIATE_TEST_SUITE_P(InProcess, Server, ::testing::Values(static_cast<DWORD>(CLSCTX_INPROC_SERVER)));
INSTANTIATE_TEST_SUITE_P(LocalServer, Server, ::testing::Values(static_cast<DWORD>(CLSCTX_LOCAL_SERVER)));

// A document named with Romanian letters, as the console sends the name (in
// UTF-16, turned into the server's UTF-8 text): found and read, not garbled
// through the ANSI code page on its way to the file system.
TEST(InProcessDocuments, ReadsADocumentNamedWithRomanianLetters) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"vostel-documents-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring ini = folder + L"\\server.ini";
  const std::wstring document = folder + L"\\c\\fi\u0219\u0103.txt";  // fișă.txt
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((folder + L"\\c").c_str(), nullptr));
  auto write = [](const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  };
  write(document, "linia 1\r\nlinia 2\r\n");
  const std::u16string folder16(folder.begin(), folder.end());
  write(ini, "[Documents]\r\nFolder = " + com::Utf16ToUtf8(folder16) + "\r\n");
  SetEnvironmentVariableW(L"VOSTEL_SERVER_CONFIG", ini.c_str());

  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    com::ComPtr<IVostelObject> server;
    ASSERT_EQ(CoCreateInstance(CLSID_VostelObject, nullptr, CLSCTX_INPROC_SERVER, IID_IVostelObject, server.PutVoid()),
              S_OK);
    com::Bstr path("C:\\fi\xC8\x99\xC4\x83.txt");
    LONG read = 0;
    ASSERT_EQ(server->GetDocFromFile(path.Get(), &read), S_OK);
    VARIANT messages;
    VariantInit(&messages);
    server->GetErori(&messages);
    std::string said;
    for (const std::string& line : com::ReadTextList(messages)) said += line + "\n";
    VariantClear(&messages);
    EXPECT_NE(read, 0) << said;
  }
  CoUninitialize();
  SetEnvironmentVariableW(L"VOSTEL_SERVER_CONFIG", nullptr);
  DeleteFileW(document.c_str());
  DeleteFileW(ini.c_str());
  RemoveDirectoryW((folder + L"\\c").c_str());
  RemoveDirectoryW(folder.c_str());
}

// The local server serves while an object lives and exits after the last is released.
TEST(LocalServerProcess, ExitsWhenItsLastObjectIsReleased) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    com::ComPtr<IVostelObject> first, second;
    ASSERT_EQ(CoCreateInstance(CLSID_VostelObject, nullptr, CLSCTX_LOCAL_SERVER, IID_IVostelObject, first.PutVoid()),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_VostelObject, nullptr, CLSCTX_LOCAL_SERVER, IID_IVostelObject, second.PutVoid()),
              S_OK);
    EXPECT_EQ(ServerProcesses(), 1);
    first.Reset();
    VARIANT firme;
    VariantInit(&firme);
    EXPECT_EQ(second->GetFirme(&firme), S_OK) << "the server stopped while an object was alive";
    VariantClear(&firme);
  }
  int left = -1;
  for (int i = 0; i < 100 && (left = ServerProcesses()) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(left, 0);
  CoUninitialize();
}

}  // namespace
