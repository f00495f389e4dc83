// Which server the form's creations make: the console's own choice (in this
// process or the local server, whichever activation finds first; GetFirme
// the settings' remote machine), or one place for every creation, as a
// script's "server KIND" line and a comparison run name it.
#pragma once

#include <optional>
#include <string_view>

namespace console {

enum class ServerChoice { Default, InProcess, Local, Remote };

// "default", "inprocess", "local" or "remote"; nothing for any other text.
std::optional<ServerChoice> ParseServerChoice(std::string_view name);
std::string_view ServerChoiceName(ServerChoice choice);

}  // namespace console
