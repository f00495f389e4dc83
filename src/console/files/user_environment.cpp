/*
 * Finds the per-user settings and data folders and the ANSI code page implied by the user's
 * locale. On Windows both folders are the roaming application-data folder plus a fixed name, and
 * the code page is the system's. Elsewhere the folders come from the XDG variables or the home
 * directory, and the code page comes from the LC_CTYPE locale through CodePageForLocale, which
 * depends only on its arguments.
 */
#include "console/files/user_environment.h"

#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>
#else
#include <langinfo.h>
#include <pwd.h>
#include <unistd.h>
#endif

#include <clocale>
#include <cstdlib>

#include "base/ascii.h"
#include "base/utf.h"

namespace console {

#ifdef _WIN32

namespace {

// The user's application-data folder (roaming), or "" when the system has none.
std::string ApplicationDataFolder() {
  // The buffer is freed whether or not the lookup succeeded; starting from null keeps that free
  // harmless when nothing was allocated.
  wchar_t* folder = nullptr;
  std::string path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder)))
    path = base::Utf16ToUtf8(reinterpret_cast<const char16_t*>(folder));
  CoTaskMemFree(folder);
  return path;
}

}  // namespace

// Settings and data live in the user's application-data folder; the code
// page of ANSI files is the system's.
UserEnvironment UserEnvironment::FromProcess() {
  UserEnvironment env;
  const std::string folder = ApplicationDataFolder() + "\\VostelCl";
  env.configDir = folder;
  env.dataDir = folder;
  env.ansiCodePage = static_cast<int>(GetACP());
  return env;
}

#else

namespace {

// An unset and an empty variable both give the fallback, so XDG_CONFIG_HOME="" still leads to the
// home directory's .config.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

// Tries HOME first, then the password entry of the real user id, and ends with /tmp.
std::string HomeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

}  // namespace

UserEnvironment UserEnvironment::FromProcess() {
  UserEnvironment env;
  const std::string home = HomeDir();
  // Example: with HOME=/home/a and no XDG_CONFIG_HOME, configDir is /home/a/.config/vostel.
  env.configDir = EnvOr("XDG_CONFIG_HOME", home + "/.config") + "/vostel";
  env.dataDir = EnvOr("XDG_DATA_HOME", home + "/.local/share") + "/vostel";

  // Ask for the user's character-type locale without changing the process's.
  std::string saved = std::setlocale(LC_CTYPE, nullptr);
  // Setting "" loads the locale named by the environment; a null result means it could not be
  // loaded, and the C locale's name and ASCII codeset are used instead.
  const char* name = std::setlocale(LC_CTYPE, "");
  std::string localeName = name ? name : "C";
  // The codeset is read while the user's locale is in force, before the old one is restored.
  std::string codeset = name ? nl_langinfo(CODESET) : "ANSI_X3.4-1968";
  // The old name was copied into a std::string because the next setlocale call may overwrite the
  // text it returned.
  std::setlocale(LC_CTYPE, saved.c_str());
  env.ansiCodePage = CodePageForLocale(localeName, codeset);
  return env;
}

#endif  // _WIN32

int CodePageForLocale(std::string_view localeName, std::string_view codeset) {
  const std::string set = base::Lower(codeset);
  // The codeset decides before the language, so ro_RO.UTF-8 gives 65001, not 1250.
  if (set == "utf-8" || set == "utf8") return 65001;

  // The language is the part before the first '_', '.' or '@', lowercased: "ro_RO.ISO-8859-2"
  // gives "ro" and "C" gives "c".
  const std::string lang = base::Lower(localeName.substr(0, localeName.find_first_of("_.@")));
  struct LanguageCodePage {
    std::string_view languages;  // blank-separated
    int codePage;
  };
  static constexpr LanguageCodePage table[] = {
      {"ro pl cs sk hu hr sl sq bs", 1250},
      {"ru uk bg be mk sr kk ky tt mn", 1251},
      {"el", 1253},
      {"tr az", 1254},
      {"he yi", 1255},
      {"ar fa ur", 1256},
      {"lt lv et", 1257},
      {"vi", 1258},
      {"th", 874},
      {"ja", 932},
      {"zh", 936},
      {"ko", 949},
  };
  // Each row's list is split at blanks and compared word by word, so a language matches only a
  // whole word, never part of one.
  for (const auto& row : table) {
    std::string_view rest = row.languages;
    while (!rest.empty()) {
      size_t blank = rest.find(' ');
      // For zh, "TW" or "HK" anywhere in the locale name picks 950: zh_TW.Big5 gives 950,
      // zh_CN.GB2312 gives 936.
      if (rest.substr(0, blank) == lang) {
        // Chinese in Taiwan and Hong Kong uses the traditional code page.
        if (lang == "zh" && (localeName.find("TW") != std::string_view::npos ||
                             localeName.find("HK") != std::string_view::npos))
          return 950;
        return row.codePage;
      }
      // The last word has no blank after it, so the row ends here.
      if (blank == std::string_view::npos) break;
      rest.remove_prefix(blank + 1);
    }
  }
  // Any language missing from the table, "c" and "posix" among them, gives 1252.
  return 1252;
}

}  // namespace console
