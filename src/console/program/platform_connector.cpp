#include "console/program/platform_connector.h"

#include "vostel/call_trace.h"

namespace console {

#if VOSTEL_HAVE_CLIENT
namespace {

com::ComPtr<IVostelObject> Traced(com::ComPtr<IVostelObject> object,
                                  const std::function<void(const std::string&)>& trace) {
  if (!trace || !object) return object;
  return vostel::MakeTracingObject(std::move(object), trace);
}

}  // namespace
#endif

ServerConnector MakePlatformConnector(std::function<void(const std::string&)> trace) {
#if VOSTEL_HAVE_CLIENT
  return ServerConnector{
      [trace] { return Traced(CoVostelObject::Create(), trace); },
      [trace](std::string_view machine) { return Traced(CoVostelObject::CreateRemote(machine), trace); },
  };
#else
  (void)trace;
  return ServerConnector{
      []() -> com::ComPtr<IVostelObject> { throw com::Error("DCOM not installed"); },
      [](std::string_view) -> com::ComPtr<IVostelObject> { throw com::Error("DCOM not installed"); },
  };
#endif
}

}  // namespace console
