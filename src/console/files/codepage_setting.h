// The check of [Text] AnsiCodePage at start: a code page this machine cannot
// convert would otherwise be accepted and then fail every upload of a file
// without a byte-order mark and every save of the panel.
#pragma once

#include "console/files/settings.h"

namespace console {

// When the settings give a code page that cannot be converted, warns through
// `warn` naming the key and the value ("FILE:LINE: unknown code page 9999 of
// AnsiCodePage in [Text] ignored; using 1250") and puts the key back to its
// default (the code page of the user's locale; 65001 when that one cannot be
// converted either). Throws SettingsError, as Settings::GetInt, when the
// value is not a number.
void CheckCodePageSetting(Settings& settings, const Settings::Warn& warn);

}  // namespace console
