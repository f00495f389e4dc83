/*
 * Tests CheckCodePageSetting by loading a one-line [Text] section into fresh Settings built from a
 * made-up user environment. Each test runs the check with a warn callback that collects messages,
 * then compares the resulting code page and warnings.
 */
#include "console/files/codepage_setting.h"

#include <gtest/gtest.h>

namespace console {
namespace {

UserEnvironment Environment(int localeCodePage) {
  UserEnvironment env;
  env.configDir = "/home/u/.config/vostel";
  env.dataDir = "/home/u/.local/share/vostel";
  env.ansiCodePage = localeCodePage;
  return env;
}

// The code page in force after a settings file with `line` in [Text] is
// read at start, and the warnings of the start.
std::pair<int, std::vector<std::string>> Start(const std::string& line, int localeCodePage = 1250) {
  Settings settings(Environment(localeCodePage));
  std::vector<std::string> warnings;
  auto warn = [&](const std::string& w) { warnings.push_back(w); };
  settings.LoadText("[Text]\n" + line + "\n", "vostelcl.ini", warn);
  CheckCodePageSetting(settings, warn);
  return {settings.AnsiCodePage(), warnings};
}

TEST(CodePageSetting, AnUnknownCodePageIsNamedAtStartAndTheDefaultUsed) {
  using Warnings = std::vector<std::string>;
  EXPECT_EQ(Start("AnsiCodePage=1252"), std::pair(1252, Warnings{}));
  EXPECT_EQ(Start("AnsiCodePage = 65001"), std::pair(65001, Warnings{}));
  EXPECT_EQ(Start("AnsiCodePage=9999"),
            std::pair(1250, Warnings{"vostelcl.ini:2: unknown code page 9999 of AnsiCodePage in [Text] ignored; "
                                     "using 1250"}));
  EXPECT_EQ(Start("AnsiCodePage=-1"),
            std::pair(1250, Warnings{"vostelcl.ini:2: unknown code page -1 of AnsiCodePage in [Text] ignored; "
                                     "using 1250"}));
  // The locale code page 9998 is unsupported too, so the fallback ends at 65001.
  EXPECT_EQ(Start("AnsiCodePage=9999", 9998).first, 65001) << "the locale's own code page cannot be used either";
}

TEST(CodePageSetting, AValueThatIsNoNumberStillStopsTheStart) {
  Settings settings(Environment(1250));
  settings.LoadText("[Text]\nAnsiCodePage=utf8\n", "vostelcl.ini", nullptr);
  // A non-numeric value makes AnsiCodePage throw SettingsError before any support check, so the
  // null warn is never reached.
  EXPECT_THROW(CheckCodePageSetting(settings, nullptr), SettingsError);
}

}  // namespace
}  // namespace console
