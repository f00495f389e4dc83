#include "console/program/platform_connector.h"

#include "vostel/call_trace.h"

namespace console {

namespace {

com::ComPtr<IVostelObject> Traced(com::ComPtr<IVostelObject> object,
                                  const std::function<void(const std::string&)>& trace) {
  if (!trace || !object) return object;
  return vostel::MakeTracingObject(std::move(object), trace);
}

}  // namespace

ServerConnector MakePlatformConnector(std::function<void(const std::string&)> trace) {
  return ServerConnector{
      [trace] { return Traced(CoVostelObject::Create(), trace); },
      [trace](std::string_view machine) { return Traced(CoVostelObject::CreateRemote(machine), trace); },
  };
}

}  // namespace console
