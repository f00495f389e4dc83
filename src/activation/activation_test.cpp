// Activation on this machine: the apartment rules, in-process creation from
// registered libraries and every way it can fail.  Local servers and remote
// machines are exercised against the real daemon in tools/.
#include "activation/activation.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "com/com.h"
#include "registry/registry.h"
#include "remote/testing/test_classes.h"
#include "vostel/VostelServer_TLB.h"

namespace com {
namespace {

using vostel::testing::kMirrorClsid;
using vostel::testing::kPlainClsid;

// Root of every test library path: VOSTEL_BINARY_DIR when it is set, otherwise the current
// directory.
std::string BinaryDir() {
  const char* dir = std::getenv("VOSTEL_BINARY_DIR");
  return dir ? dir : ".";
}
std::string TestLibrary() { return BinaryDir() + "/lib/libvostel_test_server.so"; }

// With RTLD_NOLOAD, dlopen returns a handle only when the library is already mapped and never
// loads it. The handle it does return adds a reference, so it is closed at once to leave the
// library's load count as it was.
bool IsLoaded(const std::string& path) {
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return false;
  ::dlclose(handle);
  return true;
}

// A thread with its apartment and a registry file of its own.
class ActivationTest : public ::testing::Test {
 protected:
  // The directory is named after the process id and the test name, so concurrent runs and
  // consecutive tests never share a registry file. It is removed first in case an earlier run of
  // the same test left files in it. The apartment is opened before the options are set because
  // SetActivationOptions answers CO_E_NOTINITIALIZED on a thread without one.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vostel-activation-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ActivationOptions options;
    options.registry_file = Registry();
    ASSERT_EQ(SetActivationOptions(options), S_OK);
  }
  // This closes the single initialisation opened in SetUp. Being the last one, it also drops the
  // thread's options, including the registry path, before that path's directory is deleted.
  void TearDown() override {
    CoUninitialize();
    std::filesystem::remove_all(dir_);
  }

  std::string Registry() const { return (dir_ / "com-registry").string(); }
  // Load, add, save: the registrations already made in this test are kept. On the first call the
  // file does not exist yet, and the test expects LoadRegistryFile to succeed anyway. Of the
  // entry's fields only the library is set; the two later fields are the local server socket and
  // start command used further down.
  void Register(REFCLSID clsid, const std::string& library) {
    ClassRegistry registry;
    std::string error;
    ASSERT_EQ(LoadRegistryFile(Registry(), &registry, &error), S_OK) << error;
    registry.Put({clsid, "", library, "", ""});
    ASSERT_EQ(SaveRegistryFile(Registry(), registry, &error), S_OK) << error;
  }

  std::filesystem::path dir_;
};

// A plain TEST on a fresh std::thread, because the fixture's thread already has an apartment and
// this test must start from none.
TEST(Apartment, InitialisationNestsAndKeepsItsModel) {
  std::thread([] {
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(kMirrorClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(SetActivationOptions({}), CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    // The first two calls leave the count at two. This call asks for another model, is refused and
    // adds nothing. That is why the first CoUninitialize keeps port 1234 and only the second
    // resets it to the default.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    ActivationOptions options;
    options.remote_port = 1234;
    EXPECT_EQ(SetActivationOptions(options), S_OK);
    CoUninitialize();
    EXPECT_EQ(GetActivationOptions().remote_port, 1234) << "one initialisation is still open";
    CoUninitialize();
    EXPECT_EQ(GetActivationOptions().remote_port, kDefaultRemotePort);
    EXPECT_EQ(CoCreateInstance(kMirrorClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);
  }).join();
}

// Both contexts are allowed, but the class is registered with a library only, so the in-process
// attempt, which comes first, is the one that succeeds.
TEST_F(ActivationTest, CreatesARegisteredInProcessServerAndCallsIt) {
  Register(kMirrorClsid, TestLibrary());
  ComPtr<IVostelObject> server;
  ASSERT_EQ(CoCreateInstance(kMirrorClsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IVostelObject,
                             server.PutVoid()),
            S_OK);
  LONG status = 0;
  Bstr name("Alfa");
  ASSERT_EQ(server->SetNumeFirma(name.Get(), &status), S_OK);
  EXPECT_EQ(status, 4);
}

// The test class is expected to refuse the name "fail" and set error information inside the
// library. OleErrorMessage then returns that text rather than the system's text for E_FAIL, which
// shows the information reaches the calling thread.
TEST_F(ActivationTest, ErrorInformationSetInsideTheLibraryReachesTheCaller) {
  Register(kMirrorClsid, TestLibrary());
  ComPtr<IVostelObject> server;
  ASSERT_EQ(CoCreateInstance(kMirrorClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IVostelObject, server.PutVoid()), S_OK);
  LONG status = 0;
  Bstr fail("fail");
  EXPECT_EQ(server->SetNumeFirma(fail.Get(), &status), E_FAIL);
  EXPECT_EQ(OleErrorMessage(E_FAIL), "Mirror refuses");
}

TEST_F(ActivationTest, AnUnregisteredClassIsReported) {
  // A non-null sentinel, so the check below proves that *ppv is cleared on failure and not merely
  // left untouched.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(kMirrorClsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(SystemErrorText(REGDB_E_CLASSNOTREG), "Class not registered");
}

// This entry has only a socket path. The in-process context therefore finds no fitting server and
// gives REGDB_E_CLASSNOTREG. The local context finds the entry, but nothing answers on the socket,
// which gives CO_E_SERVER_EXEC_FAILURE.
TEST_F(ActivationTest, AClassRegisteredOnlyAsLocalServerIsNotCreatedInProcess) {
  ClassRegistry registry;
  registry.Put({kMirrorClsid, "", "", "/nonexistent/socket", ""});
  std::string error;
  ASSERT_EQ(SaveRegistryFile(Registry(), registry, &error), S_OK);
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(kMirrorClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(kMirrorClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object),
            CO_E_SERVER_EXEC_FAILURE);
}

// A registered start command that ends without ever listening fails the
// creation as soon as it has ended, not when the start times out.
TEST_F(ActivationTest, ALocalServerCommandThatEndsAtOnceFailsWithoutWaiting) {
  // The start timeout is raised to two minutes and the elapsed time is checked against one. A pass
  // therefore means the failure came from the command ending, not from the timeout. The three
  // commands cover an exit with status 1, an exit with status 0, and a program that cannot be
  // executed at all.
  ActivationOptions options = GetActivationOptions();
  options.local_server_start_timeout = std::chrono::minutes(2);
  ASSERT_EQ(SetActivationOptions(options), S_OK);
  const std::string socket = (dir_ / "server.sock").string();
  for (const std::string& command :
       {std::string("/bin/false"), std::string("/bin/sh -c exit"), "/nonexistent/vostel-server --socket " + socket}) {
    ClassRegistry registry;
    registry.Put({kMirrorClsid, "", "", socket, command});
    std::string error;
    ASSERT_EQ(SaveRegistryFile(Registry(), registry, &error), S_OK) << error;
    const auto start = std::chrono::steady_clock::now();
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(kMirrorClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object),
              CO_E_SERVER_EXEC_FAILURE)
        << command;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1)) << command << ": waited for the timeout";
  }
  EXPECT_EQ(SystemErrorText(CO_E_SERVER_EXEC_FAILURE), "Server execution failed");
}

// kPlainClsid's object has no IVostelObject. Creation succeeds but the query fails, so the out
// pointer stays empty, while the same class answers IUnknown.
TEST_F(ActivationTest, AnObjectWithoutTheInterfaceIsCreatedButNotQueried) {
  Register(kPlainClsid, TestLibrary());
  ComPtr<IVostelObject> server;
  EXPECT_EQ(CoCreateInstance(kPlainClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IVostelObject, server.PutVoid()),
            E_NOINTERFACE);
  EXPECT_FALSE(server);
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(CoCreateInstance(kPlainClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, unknown.PutVoid()), S_OK);
}

// One failing-library case: the name becomes the instance's test-name suffix, path builds (and may
// write) the library file inside the test's directory, and expected is the HRESULT the loader
// failure must give.
struct BadLibrary {
  const char* name;
  std::string (*path)(const std::filesystem::path& dir);
  HRESULT expected;
};

// A file that exists but is not a shared library gives the same ERROR_MOD_NOT_FOUND as an absent
// file. Only a library that loads but lacks the DllGetClassObject export gives
// ERROR_PROC_NOT_FOUND.
const BadLibrary kBadLibraries[] = {
    {"Missing", [](const std::filesystem::path& dir) { return (dir / "absent.so").string(); },
     HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
    {"NotALibrary",
     [](const std::filesystem::path& dir) {
       std::string path = (dir / "text.so").string();
       // The temporary stream is flushed and closed at the end of this statement, before the path
       // is returned and registered.
       std::ofstream(path) << "this is not a shared library\n";
       return path;
     },
     HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
    {"WithoutDllGetClassObject",
     [](const std::filesystem::path&) { return BinaryDir() + "/lib/libvostel_test_noexport.so"; },
     HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)},
};

class LibraryThatFails : public ActivationTest, public ::testing::WithParamInterface<BadLibrary> {};

TEST_P(LibraryThatFails, GivesTheLoadersCode) {
  Register(kMirrorClsid, GetParam().path(dir_));
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(kMirrorClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), GetParam().expected);
  EXPECT_EQ(object, nullptr);
  // Each loader code must have some system text, since the console shows that text.
  EXPECT_FALSE(SystemErrorText(GetParam().expected).empty());
}

INSTANTIATE_TEST_SUITE_P(Activation, LibraryThatFails, ::testing::ValuesIn(kBadLibraries),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ActivationTest, ARegistryThatDoesNotParseIsAnErrorNamingFileAndLine) {
  std::ofstream(Registry()) << "[{6B1D2C7E-3A0F-4F59-9C1E-5D7A2B8E4F01}]\nInprocServer = relative.so\n";
  void* object = nullptr;
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(CoCreateInstance(kMirrorClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_READREGDB);
  EXPECT_EQ(OleErrorMessage(REGDB_E_READREGDB).rfind(Registry() + ", line 2: ", 0), 0u);
}

// While an object lives, CoFreeUnusedLibraries must keep the library mapped. After Reset drops the
// last reference, the same call is expected to unload it, and IsLoaded observes this without
// reloading.
TEST_F(ActivationTest, TheLibraryStaysLoadedWhileItsObjectsLive) {
  Register(kMirrorClsid, TestLibrary());
  ComPtr<IVostelObject> server;
  ASSERT_EQ(CoCreateInstance(kMirrorClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IVostelObject, server.PutVoid()), S_OK);
  CoFreeUnusedLibraries();
  ASSERT_TRUE(IsLoaded(TestLibrary()));
  LONG status = 0;
  Bstr name("abc");
  EXPECT_EQ(server->SetNumeFirma(name.Get(), &status), S_OK);
  server.Reset();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(IsLoaded(TestLibrary()));
  // And it loads again for the next creation.
  ASSERT_EQ(CoCreateInstance(kMirrorClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IVostelObject, server.PutVoid()), S_OK);
}

// The factory itself is passed only as a non-null outer unknown, which CreateInstance must refuse.
// Asking the local context for the class object gives REGDB_E_CLASSNOTREG even though the class is
// registered, since only in-process class objects are served.
TEST_F(ActivationTest, TheClassFactoryComesFromTheLibrary) {
  Register(kMirrorClsid, TestLibrary());
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(kMirrorClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.PutVoid()), S_OK);
  ComPtr<IVostelObject> server;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IVostelObject, server.PutVoid()), S_OK);
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory.Get()), IID_IUnknown, server.PutVoid()),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoGetClassObject(kMirrorClsid, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, factory.PutVoid()),
            REGDB_E_CLASSNOTREG);
}

// Two of the three interfaces exist, so the call as a whole answers CO_S_NOTALLINTERFACES. Each
// found interface carries its own reference, which is adopted so that it is released at the end of
// the test. The missing one is left with a null pItf and E_NOINTERFACE.
TEST_F(ActivationTest, CreateInstanceExAnswersEachInterfaceAskedFor) {
  Register(kMirrorClsid, TestLibrary());
  MULTI_QI results[] = {{&IID_IUnknown, nullptr, S_OK}, {&IID_IVostelObject, nullptr, S_OK},
                        {&IID_IClassFactory, nullptr, S_OK}};
  EXPECT_EQ(CoCreateInstanceEx(kMirrorClsid, nullptr, CLSCTX_INPROC_SERVER, nullptr, 3, results),
            CO_S_NOTALLINTERFACES);
  ComPtr<IUnknown> unknown = ComPtr<IUnknown>::Adopt(results[0].pItf);
  ComPtr<IUnknown> vostel = ComPtr<IUnknown>::Adopt(results[1].pItf);
  EXPECT_EQ(results[0].hr, S_OK);
  EXPECT_EQ(results[1].hr, S_OK);
  EXPECT_EQ(results[2].hr, E_NOINTERFACE);
  EXPECT_EQ(results[2].pItf, nullptr);
}

TEST_F(ActivationTest, AggregationIsRefused) {
  Register(kMirrorClsid, TestLibrary());
  void* object = nullptr;
  // The fixture's address serves only as a non-null outer unknown.
  IUnknown* outer = reinterpret_cast<IUnknown*>(this);
  EXPECT_EQ(CoCreateInstance(kMirrorClsid, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            CLASS_E_NOAGGREGATION);
}

// Stage one has no certificate options, stage two names files that do not exist, and both give
// ERROR_NOT_SUPPORTED. In stage three the files exist, and the bad names still give
// CO_E_BAD_SERVER_NAME, so the name is checked before any file is read. The bad names are a space,
// a port above 65535, a non-numeric port, and a ';'. Only the valid address then reaches the "not
// PEM" contents and gives E_INVALIDARG.
TEST_F(ActivationTest, RemoteCreationNeedsItsCertificatesAndAUsableName) {
  EXPECT_FALSE(RemoteActivationAvailable());
  std::u16string machine = u"127.0.0.1";
  COSERVERINFO info{0, machine.data(), nullptr, 0};
  MULTI_QI result{&IID_IUnknown, nullptr, S_OK};
  EXPECT_EQ(CoCreateInstanceEx(kMirrorClsid, nullptr, CLSCTX_REMOTE_SERVER, &info, 1, &result),
            HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));

  ActivationOptions options = GetActivationOptions();
  options.certificate = (dir_ / "c.pem").string();
  options.key = (dir_ / "c.key").string();
  options.ca = (dir_ / "ca.pem").string();
  ASSERT_EQ(SetActivationOptions(options), S_OK);
  EXPECT_FALSE(RemoteActivationAvailable()) << "the files do not exist";
  EXPECT_EQ(CoCreateInstanceEx(kMirrorClsid, nullptr, CLSCTX_REMOTE_SERVER, &info, 1, &result),
            HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
  for (const char* name : {"c.pem", "c.key", "ca.pem"}) std::ofstream(dir_ / name) << "not PEM\n";
  // Replacing the permissions with owner read and write makes the key unreadable by others.
  // Without this, the call would fail with E_ACCESSDENIED before the PEM contents were parsed.
  std::filesystem::permissions(dir_ / "c.key", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(RemoteActivationAvailable());
  for (std::u16string bad : {u"host name", u"127.0.0.1:99999", u"127.0.0.1:x", u"a;b"}) {
    COSERVERINFO bad_info{0, bad.data(), nullptr, 0};
    EXPECT_EQ(CoCreateInstanceEx(kMirrorClsid, nullptr, CLSCTX_REMOTE_SERVER, &bad_info, 1, &result),
              CO_E_BAD_SERVER_NAME);
  }
  EXPECT_EQ(CoCreateInstanceEx(kMirrorClsid, nullptr, CLSCTX_REMOTE_SERVER, &info, 1, &result), E_INVALIDARG);
}

// Two leading backslashes before the host name are accepted. An address, even the loopback one, is
// not taken for this computer, because the comparison is by name.
TEST_F(ActivationTest, ThisComputerIsNamedByAnEmptyNameOrItsHostName) {
  EXPECT_TRUE(NamesThisComputer(""));
  EXPECT_TRUE(NamesThisComputer(LocalComputerName()));
  EXPECT_TRUE(NamesThisComputer("\\\\" + LocalComputerName()));
  EXPECT_FALSE(NamesThisComputer("127.0.0.1"));
}

// Widening each char to char16_t gives correct UTF-16 for an ASCII host name. Because the name is
// this computer's and the in-process context is allowed, the registered library answers, with no
// certificate options set. Adopting into a temporary releases that reference at the end of the
// statement.
TEST_F(ActivationTest, RemoteContextOnThisComputerUsesTheLocalRegistration) {
  Register(kMirrorClsid, TestLibrary());
  std::u16string machine;
  for (char c : LocalComputerName()) machine += static_cast<char16_t>(c);
  COSERVERINFO info{0, machine.data(), nullptr, 0};
  MULTI_QI result{&IID_IVostelObject, nullptr, S_OK};
  ASSERT_EQ(CoCreateInstanceEx(kMirrorClsid, nullptr, CLSCTX_REMOTE_SERVER | CLSCTX_INPROC_SERVER, &info, 1, &result),
            S_OK);
  ComPtr<IUnknown>::Adopt(result.pItf);
}

// The test is skipped when libVostelServer.so has not been built. Of GetFirme's result it checks
// only that the VARIANT carries the VT_ARRAY flag, not the element type.
TEST_F(ActivationTest, TheReferenceServerIsCreatedInProcess) {
  std::string library = BinaryDir() + "/lib/libVostelServer.so";
  if (!std::filesystem::exists(library)) GTEST_SKIP() << "the reference server library is not built";
  Register(CLSID_VostelObject, library);
  ComPtr<IVostelObject> server;
  ASSERT_EQ(CoCreateInstance(CLSID_VostelObject, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                             IID_IVostelObject, server.PutVoid()),
            S_OK);
  Variant companies;
  ASSERT_EQ(server->GetFirme(companies.Out()), S_OK);
  EXPECT_TRUE(companies.vt() & VT_ARRAY);
}

}  // namespace
}  // namespace com
