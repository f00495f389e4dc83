// The test server library: see test_classes.h.  Built a second time with
// VOSTEL_TEST_SERVER_ALL_PLAIN as libvostel_test_plain_server.so, whose
// classes (CLSID_VostelObject included) are all the plain object.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "registry/registry.h"
#include "remote/testing/test_classes.h"
#include "vostel/VostelServer_TLB.h"
#include "vostel/call_frame.h"

namespace vostel::testing {
namespace {

// Objects and server locks alive; the library may be unloaded at zero.
constinit std::atomic<long> module_locks{0};

// The row is always exactly kMirrorRowLength characters: i = 7 gives "row 0000007 " (12
// characters), then 52 'x'.
std::string MirrorRow(long i) {
  char head[32];
  std::snprintf(head, sizeof head, "row %07ld ", i);
  std::string row = head;
  row.resize(kMirrorRowLength, 'x');
  return row;
}

// Dispatches on the operation's position in the table. Each instance holds one module lock for its
// whole life, so DllCanUnloadNow answers S_FALSE while any instance lives.
class MirrorObject final : public FrameObject {
 public:
  MirrorObject() { ++module_locks; }
  ~MirrorObject() override { --module_locks; }

 protected:
  HRESULT HandleCall(CallFrame& frame) override {
    switch (frame.op().position) {
      case 5:  // SendDocFile
        // GetErori has no case of its own: it falls to Generic, whose out variants return copies
        // of what is kept here.
        return VariantCopy(kept_.Out(), &frame[0]);
      case 2:  // GetLuni
        return Rows(frame);
      case 3:  // SetNumeFirma
        return Status(frame);
      default:
        return Generic(frame);
    }
  }

 private:
  HRESULT Rows(CallFrame& frame) {
    std::string text = frame.Text(0);
    com::SafeArray rows;
    // "rows:3" makes a zero-based vector of three rows, indices 0 to 2.
    if (text.rfind("rows:", 0) == 0) {
      long n = std::stol(text.substr(5));
      rows = com::SafeArray::CreateVector(VT_BSTR, 0, static_cast<ULONG>(n));
      for (long i = 0; i < n; ++i) {
        com::Bstr row(MirrorRow(i));
        rows.Put(i, row.Get());
      }
    } else {
      rows = com::SafeArray::CreateVector(VT_BSTR, 0, 1);
      // The single element is the caller's BSTR as given, rather than the converted text.
      rows.Put(0, frame[0].bstrVal);
    }
    com::Variant list(std::move(rows));
    VARIANT v = list.Detach();
    frame.SetVariant(1, &v);
    return S_OK;
  }

  HRESULT Status(CallFrame& frame) {
    std::string text = frame.Text(0);
    if (text == "fail") return com::ReportError(E_FAIL, "Mirror refuses", "MirrorObject");
    // "sleep:250" waits 250 ms and returns S_OK without setting the status.
    if (text.rfind("sleep:", 0) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(text.substr(6))));
      return S_OK;
    }
    // The status counts UTF-16 units, not UTF-8 bytes: "ăî" gives 2.
    frame.SetLong(1, static_cast<LONG>(SysStringLen(frame[0].bstrVal)));
    return S_OK;
  }

  // Example: in LONGs 3 and 4 and an in BSTR "a" give ins = 3 and sum = 7, so each out LONG is 10
  // and each out BSTR is "a". At position 7, each out double is 7.5.
  HRESULT Generic(CallFrame& frame) {
    LONG sum = 0, ins = 0;
    std::string texts;
    for (size_t i = 0; i < frame.size(); ++i) {
      if (IsOut(frame.kind(i))) continue;
      ++ins;
      if (frame.kind(i) == ParamKind::InLong) sum += frame.Long(i);
      // The separator depends on texts being non-empty, so an empty first text makes the next one
      // start without "|". Texts that are all empty also lead to the operation's name below.
      if (frame.kind(i) == ParamKind::InBstr) texts += (texts.empty() ? "" : "|") + frame.Text(i);
    }
    if (texts.empty()) texts = std::string(frame.op().name);
    for (size_t i = 0; i < frame.size(); ++i) {
      switch (frame.kind(i)) {
        case ParamKind::OutLong:
          frame.SetLong(i, sum + ins);
          break;
        case ParamKind::OutDouble:
          frame.SetDouble(i, frame.op().position + 0.5);
          break;
        case ParamKind::OutBstr:
          frame.SetText(i, texts);
          break;
        case ParamKind::OutVariant: {
          com::Variant copy = kept_.Copy();
          VARIANT v = copy.Detach();
          frame.SetVariant(i, &v);
          break;
        }
        default:
          break;
      }
    }
    return S_OK;
  }

  com::Variant kept_;
};

// The reference count starts at 1, which is the reference that ComPtr::Adopt in CreateInstance
// takes over; Release deletes the object at 0.
class PlainObject final : public IUnknown {
 public:
  PlainObject() { ++module_locks; }
  virtual ~PlainObject() { --module_locks; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown)) {
      *object = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> references_{1};
};

class Factory final : public IClassFactory {
 public:
  // mirror_ decides, for each factory, whether CreateInstance makes a mirror or a plain object;
  // the factory holds a module lock too.
  explicit Factory(bool mirror) : mirror_(mirror) { ++module_locks; }
  virtual ~Factory() { --module_locks; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    com::ComPtr<IUnknown> created;
    if (mirror_)
      created = com::ComPtr<IUnknown>::Adopt(new MirrorObject());
    else
      created = com::ComPtr<IUnknown>::Adopt(new PlainObject());
    // PlainObject answers only IID_IUnknown, so asking it for any other interface returns
    // E_NOINTERFACE and a null pointer.
    return created->QueryInterface(riid, object);
  }
  // Counts into the same module_locks as live objects and factories, so a locked server keeps
  // DllCanUnloadNow at S_FALSE even with no objects.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      ++module_locks;
    else
      --module_locks;
    return S_OK;
  }

 private:
  bool mirror_;
  std::atomic<ULONG> references_{1};
};

// dladdr on a function of this library yields the shared object's own file rather than the
// program's; the result is empty when dladdr fails.
std::string ThisLibraryPath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ThisLibraryPath), &info) || !info.dli_fname) return {};
  return info.dli_fname;
}

}  // namespace
}  // namespace vostel::testing

using namespace vostel::testing;

extern "C" __attribute__((visibility("default"))) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid,
                                                                                        REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
#ifdef VOSTEL_TEST_SERVER_ALL_PLAIN
  // The variant of this library whose every class is the plain object.
  constexpr bool kAllPlain = true;
#else
  constexpr bool kAllPlain = false;
#endif
  // Known classes are checked before kAllPlain applies, so the all-plain build still answers
  // CLASS_E_CLASSNOTAVAILABLE for other classes and changes only which object is made.
  bool mirror = IsEqualCLSID(clsid, kMirrorClsid) || IsEqualCLSID(clsid, CLSID_VostelObject);
  if (!mirror && !IsEqualCLSID(clsid, kPlainClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  if (kAllPlain) mirror = false;
  com::ComPtr<IClassFactory> factory = com::ComPtr<IClassFactory>::Adopt(new Factory(mirror));
  return factory->QueryInterface(riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return module_locks == 0 ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT STDAPICALLTYPE DllRegisterServer() {
  std::string path = ThisLibraryPath();
  // Both test CLSIDs are registered under this library's path. The loop stops at the first failing
  // HRESULT and returns it, and CLSID_VostelObject is not registered here.
  for (const CLSID& clsid : {kMirrorClsid, kPlainClsid}) {
    HRESULT hr = com::RegisterClassInprocServer(clsid, path, "VostelCl test class");
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

extern "C" __attribute__((visibility("default"))) HRESULT STDAPICALLTYPE DllUnregisterServer() {
  for (const CLSID& clsid : {kMirrorClsid, kPlainClsid}) {
    HRESULT hr = com::UnregisterClassInprocServer(clsid);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
