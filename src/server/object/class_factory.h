// The class object of the reference server: creates VostelObject instances
// on the settings that `settings` gives at each creation (so a changed
// settings file or environment applies to the next connection).
#pragma once

#include <atomic>
#include <functional>

#include "com/unknown.h"
#include "server/object/settings.h"
#include "server/object/vostel_object.h"

namespace server {

class ClassFactory final : public IClassFactory {
 public:
  // Starts with one reference, which the creator adopts. `usage` (may be
  // null) counts this factory, its objects and its locks.
  ClassFactory(ModuleUsage* usage, std::function<Settings()> settings);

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
  std::atomic<ULONG> references_{1};
};

}  // namespace server
