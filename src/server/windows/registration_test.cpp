// The registration's rules against the platform's registry, in the server
// tests' own Wine prefix (which these tests leave as they found it: without
// the class).
#include "server/windows/registration.h"

#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "com/utf.h"
#include "com/bstr.h"
#include "com/unknown.h"
#include "vostel/VostelServer_TLB.h"
#include "vostel/operations.h"
#include "vostel/type_library.h"

namespace server {
namespace {

using ::testing::HasSubstr;

// Literal key texts, separate from the generated constants that the registration code builds its
// keys from.
const std::wstring kClassKey = L"CLSID\\{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}";
const std::wstring kProgIdKey = L"VostelServer.VostelObject";
const std::wstring kInterfaceKey = L"Interface\\{5A107267-CB15-40BD-B967-7E6C714B96BA}";
const std::wstring kTypeLibraryKey = L"TypeLib\\{7069F906-AD13-4DF5-8DB7-B92D9E53B049}";

std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH * 4];
  // The buffer holds MAX_PATH*4 characters; the returned length excludes the terminator.
  DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, nullptr);
  return std::wstring(full, length);
}

std::wstring Dll() {
  // The narrow macro text is widened one char at a time, which keeps ASCII paths intact.
  std::string utf8 = VOSTEL_SERVER_DLL;
  return FullPath(std::wstring(utf8.begin(), utf8.end()));
}

std::optional<std::wstring> Value(const std::wstring& key, const wchar_t* name = nullptr) {
  wchar_t data[1024];
  // Only REG_SZ values of up to 1024 wide characters fit (the size passed is in bytes). A missing
  // value, another type or a longer value gives nullopt.
  DWORD bytes = sizeof data;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(data);
}

bool Exists(const std::wstring& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

// Writes a default value straight into the registry, outside any journal, to set up an entry that
// belongs to some other program.
void Plant(const std::wstring& key, const std::wstring& value) {
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(h);
}

using com::Narrow;

std::string ErrorDescription() { return com::TakeErrorDescription(); }

// Each test starts and ends with the class's keys deleted, so a failed test leaves no entries for
// the next one.
class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    Clean();
  }
  void TearDown() override {
    Clean();
    CoUninitialize();
  }
  static void Clean() {
    // The ProgID is deleted with and without its .1 suffix, covering both names the server writes.
    for (const std::wstring& key : {kClassKey, kProgIdKey, kProgIdKey + L".1", kInterfaceKey, kTypeLibraryKey})
      RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  }
  // An empty typeLibrary means the library embedded in the DLL itself.
  Registration InProcess(std::wstring typeLibrary = L"", bool force = false) const {
    return {ServerKind::InProcess, Dll(), typeLibrary.empty() ? Dll() : typeLibrary, force};
  }
};

TEST(RegisteredFile, IsTheProgramWithoutQuotesOrSwitches) {
  struct Case {
    const wchar_t* value;
    ServerKind kind;
    const wchar_t* file;
  };
  for (const Case& c : {
           Case{L"C:\\Vostel\\VostelServer.dll", ServerKind::InProcess, L"C:\\Vostel\\VostelServer.dll"},
           Case{L"  \"C:\\Program Files\\Vostel\\Srv.dll\"", ServerKind::InProcess, L"C:\\Program Files\\Vostel\\Srv.dll"},
           Case{L"\"C:\\Program Files\\Vostel\\Srv.exe\" /Automation", ServerKind::LocalServer,
                L"C:\\Program Files\\Vostel\\Srv.exe"},
           Case{L"C:\\Vostel\\Srv.exe -Embedding", ServerKind::LocalServer, L"C:\\Vostel\\Srv.exe"},
           Case{L"C:\\Vostel\\Srv.exe", ServerKind::LocalServer, L"C:\\Vostel\\Srv.exe"},
       }) {
    EXPECT_EQ(RegisteredFile(c.value, c.kind), c.file) << Narrow(c.value);
  }
}

// The accepted cases cover letter case, forward slashes, a dot-dot segment and the sibling EXE.
// The near misses are another folder, another name and a longer extension.
TEST(IsThisServersFile, AcceptsTheServerAndItsSiblingOnly) {
  const std::wstring server = L"C:\\build\\bin\\VostelServer.dll";
  struct Case {
    const wchar_t* registered;
    bool ours;
  };
  for (const Case& c : {
           Case{L"C:\\build\\bin\\VostelServer.dll", true},
           Case{L"c:/BUILD/bin/vostelserver.DLL", true},
           Case{L"C:\\build\\bin\\VostelServer.exe", true},
           Case{L"C:\\build\\lib\\..\\bin\\VostelServer.exe", true},
           Case{L"C:\\Program Files\\Vostel\\VostelServer.dll", false},
           Case{L"C:\\build\\bin\\Other.dll", false},
           Case{L"C:\\build\\bin\\VostelServer.dll.old", false},
       }) {
    EXPECT_EQ(IsThisServersFile(c.registered, server), c.ours) << Narrow(c.registered);
  }
}

// Round trip: register, check sample values and that the platform finds the library by its libid
// at version 1.0, then unregister and require that none of the five keys remain.
TEST_F(RegistrationTest, WritesTheClassItsNamesTheTypeLibraryAndTheMarshallerAndTakesThemAllBack) {
  ASSERT_EQ(RegisterServer(InProcess()), S_OK) << ErrorDescription();
  EXPECT_EQ(Value(kClassKey + L"\\InprocServer32"), Dll());
  EXPECT_EQ(Value(kClassKey + L"\\InprocServer32", L"ThreadingModel"), L"Both");
  EXPECT_EQ(Value(kClassKey + L"\\ProgID"), L"VostelServer.VostelObject.1");
  EXPECT_EQ(Value(kProgIdKey + L"\\CLSID"), L"{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}");
  EXPECT_EQ(Value(kProgIdKey + L"\\CurVer"), L"VostelServer.VostelObject.1");
  EXPECT_EQ(Value(kInterfaceKey + L"\\ProxyStubClsid32"), L"{00020424-0000-0000-C000-000000000046}");
  GUID libid{};
  std::wstring libidText = L"{7069F906-AD13-4DF5-8DB7-B92D9E53B049}";
  ASSERT_EQ(IIDFromString(libidText.data(), &libid), S_OK);
  com::ComPtr<ITypeLib> registered;
  EXPECT_EQ(LoadRegTypeLib(libid, 1, 0, LOCALE_NEUTRAL, registered.Put()), S_OK);
  // Released before unregistering, so this test holds no reference to the library while its
  // registration is removed.
  registered.Reset();

  ASSERT_EQ(UnregisterServer(InProcess()), S_OK);
  for (const std::wstring& key : {kClassKey, kProgIdKey, kProgIdKey + L".1", kInterfaceKey, kTypeLibraryKey})
    EXPECT_FALSE(Exists(key)) << Narrow(key);
}

// Registering again over this server's own entries is not a conflict.
TEST_F(RegistrationTest, RegisteringTwiceAndTheOtherKindBesideItIsAllowed) {
  ASSERT_EQ(RegisterServer(InProcess()), S_OK) << ErrorDescription();
  // The second registration finds only this server's own entries, so Conflict lets it through.
  ASSERT_EQ(RegisterServer(InProcess()), S_OK) << ErrorDescription();
  // The EXE path is the DLL's with its extension changed, which makes it the sibling that
  // IsThisServersFile accepts. The type library still comes from the DLL.
  std::wstring exe = Dll().substr(0, Dll().size() - 3) + L"exe";
  ASSERT_EQ(RegisterServer({ServerKind::LocalServer, exe, Dll(), false}), S_OK) << ErrorDescription();
  EXPECT_EQ(Value(kClassKey + L"\\LocalServer32"), L"\"" + exe + L"\"");
  // Removing one kind keeps the class for the other.
  ASSERT_EQ(UnregisterServer(InProcess()), S_OK);
  EXPECT_FALSE(Exists(kClassKey + L"\\InprocServer32"));
  // The ProgID stays because the LocalServer32 entry still holds the class.
  EXPECT_TRUE(Exists(kProgIdKey));
  ASSERT_EQ(UnregisterServer({ServerKind::LocalServer, exe, Dll(), false}), S_OK);
  // Removing the last kind removes the whole class key.
  EXPECT_FALSE(Exists(kClassKey));
}

// Each case plants one foreign entry, then checks the refusal and its text, that nothing else was
// written, that unregistering keeps the entry, and that force overrides it.
TEST_F(RegistrationTest, RefusesAnotherProgramsClassOrNameNamingItAndChangesNothing) {
  struct Case {
    std::wstring key, value;
    std::string named;
  };
  for (const Case& c : {
           Case{kClassKey + L"\\LocalServer32", L"\"C:\\Other Vendor\\Server.exe\" /Automation",
                "C:\\Other Vendor\\Server.exe"},
           Case{kClassKey + L"\\InprocServer32", L"C:\\Other Vendor\\Server.dll", "C:\\Other Vendor\\Server.dll"},
           Case{kProgIdKey + L"\\CLSID", L"{11111111-2222-3333-4444-555555555555}",
                "{11111111-2222-3333-4444-555555555555}"},
       }) {
    SCOPED_TRACE(c.named);
    // Cleared between cases, because the previous case ended with a forced registration in place.
    Clean();
    Plant(c.key, c.value);
    EXPECT_EQ(RegisterServer(InProcess()), SELFREG_E_CLASS);
    std::string why = ErrorDescription();
    EXPECT_THAT(why, HasSubstr(c.named));
    EXPECT_THAT(why, HasSubstr("VOSTEL_REGISTER_FORCE"));
    EXPECT_EQ(Value(c.key), c.value);
    // Neither the interface key nor the type library key exists, because the refusal comes before
    // any write.
    EXPECT_FALSE(Exists(kInterfaceKey));
    EXPECT_FALSE(Exists(kTypeLibraryKey));
    // When the planted entry is InprocServer32 itself, that key exists by construction.
    if (c.key != kClassKey + L"\\InprocServer32") {
      EXPECT_FALSE(Exists(kClassKey + L"\\InprocServer32"));
    }

    // Unregistering this server leaves the other program's entry.
    EXPECT_EQ(UnregisterServer(InProcess()), S_OK);
    EXPECT_EQ(Value(c.key), c.value);

    // Forced, the registration goes ahead.
    EXPECT_EQ(RegisterServer(InProcess(L"", /*force=*/true)), S_OK) << ErrorDescription();
    // The forced write replaces the planted DLL path with this server's.
    EXPECT_EQ(Value(kClassKey + L"\\InprocServer32"), Dll());
  }
}

TEST_F(RegistrationTest, ATypeLibraryThatDoesNotLoadFailsWithThePlatformsTextAndWritesNothing) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  const std::wstring garbage = std::wstring(folder) + L"vostel-not-a-typelib.tlb";
  {
    std::ofstream out(std::filesystem::path(garbage), std::ios::binary);
    out << "this is not a type library";
  }
  // Two failing inputs: a file of bytes that are not a type library, and a file that does not
  // exist.
  for (const std::wstring& file : {garbage, std::wstring(folder) + L"vostel-missing.tlb"}) {
    SCOPED_TRACE(Narrow(file));
    HRESULT hr = RegisterServer(InProcess(file));
    EXPECT_TRUE(FAILED(hr));
    std::string why = ErrorDescription();
    EXPECT_THAT(why, HasSubstr(Narrow(file)));
    std::string systemText = com::SystemErrorText(hr);
    // The system text is checked only when the system has text for that code.
    if (!systemText.empty()) {
      EXPECT_THAT(why, HasSubstr(systemText));
    }
    for (const std::wstring& key : {kClassKey, kProgIdKey, kProgIdKey + L".1", kInterfaceKey, kTypeLibraryKey})
      EXPECT_FALSE(Exists(key)) << Narrow(key);
  }
  DeleteFileW(garbage.c_str());
}

// The type library the DLL embeds, as the platform reads it: every operation
// in the vtable slot the console calls, with its name and parameter count.
TEST(EmbeddedTypeLibrary, PlacesEveryOperationInItsSlot) {
  com::ComPtr<ITypeLib> library;
  ASSERT_EQ(LoadTypeLibEx(Dll().c_str(), REGKIND_NONE, library.Put()), S_OK);
  com::ComPtr<ITypeInfo> info;
  ASSERT_EQ(library->GetTypeInfoOfGuid(IID_IVostelObject, info.Put()), S_OK);
  // A dual interface is found as its dispatch view; the vtable view is its reference -1.
  HREFTYPE vtableView = 0;
  com::ComPtr<ITypeInfo> table;
  // If there is no -1 reference, the interface is already the vtable view.
  if (info->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableView) == S_OK)
    ASSERT_EQ(info->GetRefTypeInfo(vtableView, table.Put()), S_OK);
  else
    table = info;
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(table->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->typekind, TKIND_INTERFACE);
  EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FDUAL);
  EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
  const UINT count = attributes->cFuncs;
  table->ReleaseTypeAttr(attributes);
  ASSERT_EQ(count, static_cast<UINT>(vostel::kOperationCount));
  for (UINT i = 0; i < count; ++i) {
    FUNCDESC* function = nullptr;
    ASSERT_EQ(table->GetFuncDesc(i, &function), S_OK);
    const vostel::OperationInfo* op = vostel::FindOperation(function->memid);
    ASSERT_NE(op, nullptr) << "dispatch identifier " << function->memid;
    // oVft is a byte offset and positions start at 1. With a first operation slot of 7, position 2
    // and 8-byte pointers, the expected offset is (7+2-1)*8 = 64.
    EXPECT_EQ(function->oVft, static_cast<SHORT>((vostel::kFirstOperationSlot + op->position - 1) * sizeof(void*)))
        << op->name;
    EXPECT_EQ(function->cParams, static_cast<SHORT>(op->params.size())) << op->name;
    com::Bstr name;
    // The name is looked up by the function's memid and must match the operation's name.
    table->GetDocumentation(function->memid, name.Out(), nullptr, nullptr, nullptr);
    EXPECT_EQ(name.ToUtf8(), op->name);
    table->ReleaseFuncDesc(function);
  }
}

}  // namespace
}  // namespace server
