// The per-user places and the locale the console's defaults depend on, read
// once by main() and passed on.
#pragma once

#include <string>
#include <string_view>

namespace console {

struct UserEnvironment {
  std::string configDir;  // $XDG_CONFIG_HOME/vostel, else ~/.config/vostel
  std::string dataDir;    // $XDG_DATA_HOME/vostel, else ~/.local/share/vostel
  int ansiCodePage = 1252;

  // From the process environment (HOME, XDG_CONFIG_HOME, XDG_DATA_HOME) and
  // the user's locale (LC_ALL, LC_CTYPE, LANG, as setlocale sees them).
  static UserEnvironment FromProcess();

  // The settings file read when no --settings is given.
  std::string DefaultSettingsFile() const { return configDir + "/vostelcl.ini"; }
};

// The ANSI code page the platform gives a user with locale `localeName`
// ("ro_RO.ISO-8859-2", "de_DE@euro", "C") whose character set is `codeset`
// (as nl_langinfo(CODESET) gives it): 65001 for UTF-8, else the code page of
// the language: 1250 for Central European, 1251 Cyrillic, 1253 Greek, 1254
// Turkish, 1255 Hebrew, 1256 Arabic, 1257 Baltic, 1258 Vietnamese, 874 Thai,
// 932/936/949/950 for East Asian, 1252 for every other (and for "C").
int CodePageForLocale(std::string_view localeName, std::string_view codeset);

}  // namespace console
