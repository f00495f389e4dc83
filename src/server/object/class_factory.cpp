/*
 * Creates VostelObject instances for COM clients and keeps the module's usage count. Under
 * Counting::FactoryObjectsAndLocks the factory adds one use for its own lifetime. In either mode,
 * LockServer adds or removes one use per call.
 */
#include "server/object/class_factory.h"

#include "com/errorinfo.h"

namespace server {

ClassFactory::ClassFactory(ModuleUsage* usage, std::function<Settings()> settings,
                           std::shared_ptr<Automation> automation, Counting counting)
    : usage_(usage),
      settings_(std::move(settings)),
      automation_(std::move(automation)),
      countsItself_(counting == Counting::FactoryObjectsAndLocks) {
  // The destructor removes the use under the same condition, so the count balances in both modes.
  if (usage_ && countsItself_) usage_->Add();
}

ClassFactory::~ClassFactory() {
  if (usage_ && countsItself_) usage_->Remove();
}

HRESULT ClassFactory::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClassFactory)) {
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// references_ starts at 1 for the creator, and Release deletes the factory when the count reaches
// 0.
ULONG ClassFactory::AddRef() { return ++references_; }

ULONG ClassFactory::Release() {
  ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  Settings settings;
  try {
    // Settings are read again on every creation. An exception becomes E_FAIL with its text as
    // error information, because a C++ exception must not escape a COM method.
    settings = settings_();
  } catch (const std::exception& e) {
    return com::ReportError(E_FAIL, e.what(), "VostelServer");
  }
  com::ComPtr<IVostelObject> created;
  HRESULT hr = VostelObject::Create(settings, usage_, &created, automation_);
  if (FAILED(hr)) return hr;
  // The caller's reference comes from this QueryInterface; created gives up its own when it goes
  // out of scope. So for an unsupported riid the new object does not stay alive.
  return created->QueryInterface(riid, object);
}

HRESULT ClassFactory::LockServer(BOOL lock) {
  if (usage_) {
    if (lock) usage_->Add();
    else usage_->Remove();
  }
  return S_OK;
}

}  // namespace server
