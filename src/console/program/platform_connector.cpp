/*
 * Builds the program's ServerConnector. Both its plain and its remote creation read the choice at
 * each call and create at the chosen place when one is chosen. Otherwise they fall back to
 * CoVostelObject's Create or CreateRemote, then wrap the result for tracing when a sink is set.
 */
#include "console/program/platform_connector.h"

#include "activation/server_creation.h"

namespace console {

namespace {

// A null object or an unset sink passes through unwrapped, so a failed creation still reads as
// null.
com::ComPtr<IVostelObject> Traced(com::ComPtr<IVostelObject> object, const vostel::CallSink& trace) {
  if (!trace || !object) return object;
  return vostel::MakeTracingObject(std::move(object), trace);
}

// The creation `choice` names, or nothing for the console's own choice.
com::ComPtr<IVostelObject> CreateChosen(ServerChoice choice, const std::string& remoteMachine) {
  switch (choice) {
    case ServerChoice::InProcess: return vostel::CreateVostelObjectIn(vostel::ServerPlace::InProcess, {});
    case ServerChoice::Local: return vostel::CreateVostelObjectIn(vostel::ServerPlace::Local, {});
    case ServerChoice::Remote: return vostel::CreateVostelObjectIn(vostel::ServerPlace::Remote, remoteMachine);
    case ServerChoice::Default: break;
  }
  return {};
}

}  // namespace

ServerConnector MakePlatformConnector(vostel::CallSink trace, const ServerChoice* choice, std::string remoteMachine) {
  // The pointer is captured, not its value, so a change made between creations takes effect at the
  // next one.
  auto chosen = [choice] { return choice ? *choice : ServerChoice::Default; };
  return ServerConnector{
      [=] {
        if (chosen() != ServerChoice::Default) return Traced(CreateChosen(chosen(), remoteMachine), trace);
        return Traced(CoVostelObject::Create(), trace);
      },
      [=](std::string_view machine) {
        // With a place chosen, the machine passed in is ignored: Remote uses the remoteMachine
        // given here.
        if (chosen() != ServerChoice::Default) return Traced(CreateChosen(chosen(), remoteMachine), trace);
        return Traced(CoVostelObject::CreateRemote(machine), trace);
      },
  };
}

}  // namespace console
