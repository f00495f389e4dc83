/*
 * Checks [Text] AnsiCodePage once. An unconvertible code page is unset back to its default, with
 * 65001 as the last resort, and a warning names its origin, the bad value and the replacement.
 */
#include "console/files/codepage_setting.h"

#include <string>

#include "console/files/codepage.h"

namespace console {

void CheckCodePageSetting(Settings& settings, const Settings::Warn& warn) {
  const int given = settings.AnsiCodePage();
  if (IsCodePageSupported(given)) return;
  // This is read before Unset, which would drop where the bad value came from.
  const std::string origin = settings.Origin("Text", "AnsiCodePage");
  settings.Unset("Text", "AnsiCodePage");
  if (!IsCodePageSupported(settings.AnsiCodePage())) settings.Set("Text", "AnsiCodePage", std::to_string(kUtf8CodePage));
  if (warn)
    warn((origin.empty() ? "" : origin + ": ") + "unknown code page " + std::to_string(given) +
         " of AnsiCodePage in [Text] ignored; using " + std::to_string(settings.AnsiCodePage()));
}

}  // namespace console
