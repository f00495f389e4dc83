// The reference implementation of IVostelObject: one object per console
// connection, with its own store connection, session and (in scenario mode)
// scripted answers. Calls are unpacked by one table of handlers (interface
// position -> handler) into the session's plain-typed methods and packed
// back; positions the console never calls answer E_NOTIMPL. Every failure
// HRESULT carries error information.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "com/errorinfo.h"
#include "com/unknown.h"
#include "com/variant.h"
#include "server/object/automation.h"
#include "server/object/scenario.h"
#include "server/logic/session.h"
#include "server/object/settings.h"
#include "server/store/store.h"
#include "vostel/call_frame.h"

namespace server {

// Counts what keeps a server library loaded: live objects and locks. A
// local server's program overrides Add and Remove (calling these) to learn
// when its last object goes.
class ModuleUsage {
 public:
  virtual ~ModuleUsage() = default;
  virtual void Add() { ++count_; }
  virtual void Remove() { --count_; }
  bool InUse() const { return count_ > 0; }

 private:
  std::atomic<long> count_{0};
};

class VostelObject final : public vostel::FrameObject, public ISupportErrorInfo {
 public:
  // Opens the store and loads the scenario file named by the settings. On
  // failure returns the HRESULT with error information set (the message
  // names the database or the scenario file and the place). `automation`
  // (may be null) answers calls by name.
  static HRESULT Create(const Settings& settings, ModuleUsage* usage, com::ComPtr<IVostelObject>* out,
                        std::shared_ptr<Automation> automation = nullptr);

  // Every failure of IVostelObject carries error information.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return FrameObject::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return FrameObject::Release(); }
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override;

  // For tests: the session behind the interface.
  Session& session() { return session_; }

 protected:
  HRESULT HandleCall(vostel::CallFrame& frame) override;

 private:
  VostelObject(const Settings& settings, std::optional<Scenario> scenario, ModuleUsage* usage,
               std::shared_ptr<Automation> automation);
  ~VostelObject() override;
  HRESULT Answer(const ScriptedAnswer& answer, vostel::CallFrame& frame);
  HRESULT Dispatch(vostel::CallFrame& frame);

  std::mutex mutex_;  // one call at a time on the session
  Store store_;
  Session session_;
  std::optional<Scenario> scenario_;
  // The message list a scripted answer left for the next GetErori; empty
  // after an operation the server answered itself.
  std::optional<com::Variant> scriptedMessages_;
  ModuleUsage* usage_;
  std::shared_ptr<Automation> automation_;
};

// The handlers' view of the interface, for tests: the positions that have a
// handler, and the parameter kinds each handler reads and writes (which must
// match the operation table).
struct HandlerInfo {
  int position;
  std::vector<vostel::ParamKind> kinds;
};
std::vector<HandlerInfo> HandledOperations();

}  // namespace server
