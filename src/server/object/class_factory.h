// The class object of the reference server: creates VostelObject instances
// on the settings that `settings` gives at each creation (so a changed
// settings file or environment applies to the next connection).
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "com/unknown.h"
#include "server/object/automation.h"
#include "server/object/settings.h"
#include "server/object/vostel_object.h"

namespace server {

class ClassFactory final : public IClassFactory {
 public:
  // Whether the factory itself keeps its module in use. A library's factory
  // does (the library may not unload under it); a local server's registered
  // factory does not, or the server would never see its last object go.
  enum class Counting { FactoryObjectsAndLocks, ObjectsAndLocks };

  // Starts with one reference, which the creator adopts. `usage` (may be
  // null) counts what `counting` says. `automation` (may be null) is handed
  // to every object created, for calls by name.
  ClassFactory(ModuleUsage* usage, std::function<Settings()> settings, std::shared_ptr<Automation> automation = nullptr,
               Counting counting = Counting::FactoryObjectsAndLocks);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // No aggregation. A settings file that does not parse, a database that
  // cannot be opened or a scenario that does not parse fail the creation
  // with error information that names the file.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  ~ClassFactory();
  ModuleUsage* usage_;
  std::function<Settings()> settings_;
  std::shared_ptr<Automation> automation_;
  bool countsItself_;
  std::atomic<ULONG> references_{1};
};

}  // namespace server
