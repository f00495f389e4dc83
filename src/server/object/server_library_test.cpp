// The in-process server library as activation sees it: loaded with dlopen,
// entered through its exported functions.
#include <dlfcn.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "com/com.h"
#include "vostel/VostelServer_TLB.h"

namespace {

namespace fs = std::filesystem;

typedef HRESULT (*GetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT (*PlainFn)();

// The constructor points the library at a per-test folder: an in-memory database, a settings file
// and a registry file there. It unsets VOSTEL_SCENARIO so a scenario set in the caller's
// environment cannot change the answers. It does all this before dlopen, so the library sees these
// values from its first call.
class ServerLibraryTest : public ::testing::Test {
 protected:
  ServerLibraryTest() {
    dir_ = fs::temp_directory_path() / ("vostel_library_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ::setenv("VOSTEL_SERVER_DB", ":memory:", 1);
    ::setenv("VOSTEL_SERVER_CONFIG", (dir_ / "server.ini").c_str(), 1);
    ::setenv("VOSTEL_COM_REGISTRY", (dir_ / "com-registry").c_str(), 1);
    ::unsetenv("VOSTEL_SCENARIO");
    // VOSTEL_BINARY_DIR locates the built library; without it, the path is relative to the current
    // directory.
    const char* bin = std::getenv("VOSTEL_BINARY_DIR");
    path_ = std::string(bin ? bin : ".") + "/lib/libVostelServer.so";
    // RTLD_NOW resolves every symbol at load time, so an unresolved one fails here. handle_ is
    // then null, and each test stops at its first assertion, printing dlerror.
    handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  ~ServerLibraryTest() override {
    if (handle_) ::dlclose(handle_);
    fs::remove_all(dir_);
  }
  // dlsym yields null for a missing export, which the tests check before calling.
  template <class F>
  F Symbol(const char* name) {
    return reinterpret_cast<F>(::dlsym(handle_, name));
  }

  fs::path dir_;
  std::string path_;
  void* handle_ = nullptr;
};

// An interface id in place of the class id is refused. So is an outer object, since aggregation is
// not supported. After the factory is released, the live server alone keeps DllCanUnloadNow at
// S_FALSE. GetFirme's three firms come from the default store; releasing the server allows
// unloading.
TEST_F(ServerLibraryTest, CreatesTheServerAndStaysLoadedWhileObjectsLive) {
  ASSERT_NE(handle_, nullptr) << ::dlerror();
  auto get = Symbol<GetClassObjectFn>("DllGetClassObject");
  auto can_unload = Symbol<PlainFn>("DllCanUnloadNow");
  ASSERT_TRUE(get && can_unload);

  com::ComPtr<IClassFactory> factory;
  EXPECT_EQ(get(IID_IVostelObject, IID_IClassFactory, factory.PutVoid()), CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(get(CLSID_VostelObject, IID_IClassFactory, factory.PutVoid()), S_OK);
  com::ComPtr<IVostelObject> server;
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory.Get()), IID_IVostelObject, server.PutVoid()),
            CLASS_E_NOAGGREGATION);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IVostelObject, server.PutVoid()), S_OK);
  factory.Reset();
  EXPECT_EQ(can_unload(), S_FALSE);

  com::Variant firms;
  ASSERT_EQ(server->GetFirme(firms.Out()), S_OK);
  EXPECT_EQ(com::ReadTextList(firms.Get()).size(), 3u);
  server.Reset();
  EXPECT_EQ(can_unload(), S_OK);
}

// A lock outlives the factory that took it. Unlocking through a second factory and releasing that
// factory brings the count back to S_OK.
TEST_F(ServerLibraryTest, LockServerKeepsItLoaded) {
  ASSERT_NE(handle_, nullptr) << ::dlerror();
  com::ComPtr<IClassFactory> factory;
  ASSERT_EQ(Symbol<GetClassObjectFn>("DllGetClassObject")(CLSID_VostelObject, IID_IClassFactory, factory.PutVoid()),
            S_OK);
  factory->LockServer(TRUE);
  factory.Reset();
  auto can_unload = Symbol<PlainFn>("DllCanUnloadNow");
  EXPECT_EQ(can_unload(), S_FALSE);
  ASSERT_EQ(Symbol<GetClassObjectFn>("DllGetClassObject")(CLSID_VostelObject, IID_IClassFactory, factory.PutVoid()),
            S_OK);
  factory->LockServer(FALSE);
  factory.Reset();
  EXPECT_EQ(can_unload(), S_OK);
}

// The class object is still handed out. Only CreateInstance, which loads the settings, fails on
// the malformed line and returns no object.
TEST_F(ServerLibraryTest, ABrokenSettingsFileFailsTheCreation) {
  ASSERT_NE(handle_, nullptr) << ::dlerror();
  std::ofstream(dir_ / "server.ini") << "[Store]\nthis line is no setting\n";
  com::ComPtr<IClassFactory> factory;
  ASSERT_EQ(Symbol<GetClassObjectFn>("DllGetClassObject")(CLSID_VostelObject, IID_IClassFactory, factory.PutVoid()),
            S_OK);
  com::ComPtr<IVostelObject> server;
  EXPECT_TRUE(FAILED(factory->CreateInstance(nullptr, IID_IVostelObject, server.PutVoid())));
  EXPECT_FALSE(server);
}

// The registry here is the file named by VOSTEL_COM_REGISTRY. Registering adds the class id and
// the library name; unregistering removes the class id.
TEST_F(ServerLibraryTest, RegistersAndUnregistersItsClass) {
  ASSERT_NE(handle_, nullptr) << ::dlerror();
  ASSERT_EQ(Symbol<PlainFn>("DllRegisterServer")(), S_OK);
  std::stringstream text;
  text << std::ifstream(dir_ / "com-registry").rdbuf();
  EXPECT_THAT(text.str(), ::testing::HasSubstr("9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282"));
  EXPECT_THAT(text.str(), ::testing::HasSubstr("libVostelServer.so"));
  ASSERT_EQ(Symbol<PlainFn>("DllUnregisterServer")(), S_OK);
  std::stringstream after;
  after << std::ifstream(dir_ / "com-registry").rdbuf();
  EXPECT_THAT(after.str(), ::testing::Not(::testing::HasSubstr("9FCBA6AD")));
}

}  // namespace
