/*
 * Tests Settings against a fixed user environment, so expected defaults and mapped paths can be
 * written out in full. The cases cover placeholder expansion, loading INI text with its warnings,
 * read errors, access to undeclared keys and integer parsing. They also cover drive-letter
 * mapping, including ".." at a drive's root and letter case in non-ASCII names. Finally, they
 * check the code page chosen for a locale and that the settings documentation lists each key with
 * its default.
 */
#include "console/files/settings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace console {
namespace {

UserEnvironment TestEnvironment() {
  UserEnvironment env;
  env.configDir = "/home/u/.config/vostel";
  env.dataDir = "/home/u/.local/share/vostel";
  env.ansiCodePage = 1250;
  return env;
}

TEST(Settings, DefaultsWithPlaceholdersFilledIn) {
  Settings s(TestEnvironment());
  EXPECT_EQ(s.Get("Server", "RemoteMachine"), "127.0.0.1");
  EXPECT_EQ(s.Get("Paths", "SaveFile"), "c:\\vostelcl.txt");
  EXPECT_EQ(s.AnsiCodePage(), 1250);
  EXPECT_EQ(s.Get("Drives", "C"), "/home/u/.local/share/vostel/drives/c");
  EXPECT_EQ(s.Get("Server", "CA"), "/home/u/.config/vostel/ca.pem");
}

TEST(Settings, AFileOverridesKnownKeysAndWarnsAboutTheRest) {
  Settings s(TestEnvironment());
  std::vector<std::string> warnings;
  // The key under [Nowhere] gives no warning of its own, since an unknown section is reported only
  // at its header. Lower-case [server] and remotemachine still match, and the blanks and CR around
  // the value are dropped.
  s.LoadText(
      "; comment\n"
      "[server]\n"
      "remotemachine = 127.0.0.5 \r\n"
      "Colour=blue\n"
      "[Nowhere]\n"
      "Key=1\n"
      "not a setting\n"
      "[Text]\n"
      "AnsiCodePage=65001\n",
      "test.ini", [&](const std::string& w) { warnings.push_back(w); });
  EXPECT_EQ(s.Get("Server", "RemoteMachine"), "127.0.0.5");
  EXPECT_EQ(s.AnsiCodePage(), 65001);
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "test.ini:4: unknown setting Colour in [server] ignored",
                          "test.ini:5: unknown section [Nowhere] ignored",
                          "test.ini:7: line ignored, not a [Section], Key=Value or comment: not a setting",
                      }));
}

TEST(Settings, AMissingFileIsAnErrorThatNamesIt) {
  Settings s(TestEnvironment());
  try {
    s.LoadFile("/nonexistent/vostelcl.ini", {});
    FAIL();
  } catch (const SettingsError& e) {
    EXPECT_STREQ(e.what(), "Cannot read the settings file /nonexistent/vostelcl.ini: No such file or directory");
  }
  // The root folder opens as a stream but is a directory, so it must throw too.
  EXPECT_THROW(s.LoadFile("/", {}), SettingsError);
}

TEST(Settings, GenericAccessForKeysOfOtherTables) {
  Settings s(TestEnvironment());
  EXPECT_EQ(s.Get("Queries", "NotDeclared", "fallback"), "fallback");
  EXPECT_EQ(s.Get("Server", "RemoteMachine", "ignored"), "127.0.0.1");
  EXPECT_THROW(s.Get("Queries", "NotDeclared"), std::invalid_argument);
  EXPECT_THROW(s.Set("Queries", "NotDeclared", "x"), std::invalid_argument);
}

TEST(Settings, AnIntegerSettingOfTheWrongFormNamesTheKey) {
  Settings s(TestEnvironment());
  // Set accepts any text for a declared key; the form is checked only when GetInt reads it.
  s.Set("Text", "AnsiCodePage", "utf8");
  try {
    s.AnsiCodePage();
    FAIL();
  } catch (const SettingsError& e) {
    EXPECT_STREQ(e.what(), "[Text] AnsiCodePage: 'utf8' is not a valid integer value");
  }
}

TEST(Settings, DrivePathsMapToTheirFolders) {
  Settings s(TestEnvironment());
  s.Set("Drives", "C", "/srv/c/");
  // The trailing slash of "/srv/c/" is stripped before names are appended, so the result has no
  // double slash.
  EXPECT_EQ(s.MapPath("c:\\vostelcl.txt"), "/srv/c/vostelcl.txt");
  EXPECT_EQ(s.MapPath("C:/dir\\sub/f.txt"), "/srv/c/dir/sub/f.txt");
  EXPECT_EQ(s.MapPath("E:\\PLATI.TXT"), "/home/u/.local/share/vostel/drives/e/PLATI.TXT");
  EXPECT_EQ(s.MapPath("/tmp/x.txt"), "/tmp/x.txt");
  EXPECT_EQ(s.MapPath("relative\\x.txt"), "relative\\x.txt");
}

TEST(Settings, DotDotStopsAtTheDrivesRoot) {
  Settings s(TestEnvironment());
  s.Set("Drives", "C", "/srv/c");
  // Each case climbs above the drive's root and must stay inside /srv/c; "C:.." names the drive's
  // folder itself.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\..\\..\\etc\\passwd", "/srv/c/etc/passwd"},
      {"c:/../../../../x.txt", "/srv/c/x.txt"},
      {"C:\\a\\..\\b.txt", "/srv/c/b.txt"},
      {"C:\\a\\b\\..\\..\\..\\x", "/srv/c/x"},
      {"C:\\.\\a\\.\\b", "/srv/c/a/b"},
      {"C:..", "/srv/c"},
      {"C:\\..", "/srv/c"},
  };
  for (const auto& [platformPath, mapped] : cases) EXPECT_EQ(s.MapPath(platformPath), mapped) << platformPath;
  s.Set("Drives", "D", "/");
  // With the drive at "/", the root check keeps the result from starting with two slashes.
  EXPECT_EQ(s.MapPath("D:\\..\\tmp"), "/tmp") << "a drive mapped to the root folder";
}

TEST(Settings, NamesOfAnyScriptAreFoundWithoutLetterCase) {
  namespace fs = std::filesystem;
  const fs::path drive = fs::temp_directory_path() / ("vostel_settings_drive_" + std::to_string(::getpid()));
  fs::remove_all(drive);
  // A real folder is needed, since matching without letter case looks at the names that exist.
  fs::create_directories(drive / "Încasări");
  std::ofstream(drive / "Încasări" / "NC.TXT") << "x";
  Settings s(TestEnvironment());
  s.Set("Drives", "C", drive.string());
  EXPECT_EQ(s.MapPath("C:\\ÎNCASĂRI\\nc.txt"), (drive / "Încasări" / "NC.TXT").string());
  // The ".." is resolved before any lookup, so the lower-case name is never searched; new.txt does
  // not exist and keeps its spelling.
  EXPECT_EQ(s.MapPath("C:\\încasări\\..\\ÎNCASĂRI\\new.txt"), (drive / "Încasări" / "new.txt").string())
      << "a name that does not exist is kept as written";
  fs::remove_all(drive);
}

TEST(CodePageForLocale, FollowsTheLanguageUnlessTheCharacterSetIsUtf8) {
  // A UTF-8 character set decides alone; otherwise the language before '_' chooses, and the plain
  // C locale gets the same value as de_DE.
  EXPECT_EQ(CodePageForLocale("ro_RO.UTF-8", "UTF-8"), 65001);
  EXPECT_EQ(CodePageForLocale("ro_RO", "ISO-8859-2"), 1250);
  EXPECT_EQ(CodePageForLocale("ru_RU.KOI8-R", "KOI8-R"), 1251);
  EXPECT_EQ(CodePageForLocale("de_DE@euro", "ISO-8859-15"), 1252);
  EXPECT_EQ(CodePageForLocale("C", "ANSI_X3.4-1968"), 1252);
  EXPECT_EQ(CodePageForLocale("zh_TW.BIG5", "BIG5"), 950);
}

}  // namespace
}  // namespace console

namespace console {
namespace {

// docs/settings.md names every key the settings file accepts, with its
// default for keys whose default is a plain value.
TEST(SettingsDocumentation, NamesEveryKeyWithItsDefault) {
  const char* source = std::getenv("VOSTEL_SOURCE_DIR");
  ASSERT_TRUE(source && *source) << "VOSTEL_SOURCE_DIR is not set";
  std::ifstream in(std::string(source) + "/docs/settings.md");
  ASSERT_TRUE(in) << "docs/settings.md is missing";
  std::ostringstream text;
  text << in.rdbuf();
  const std::string doc = text.str();
  for (const SettingKey& key : AllSettingKeys()) {
    if (key.section == "Drives") continue;  // documented as the range A ... Z
    const std::string section = "[" + std::string(key.section) + "]";
    const size_t at = doc.find(section);
    ASSERT_NE(at, std::string::npos) << section << " is not documented in docs/settings.md";
    const std::string name = "`" + std::string(key.key) + "`";
    // The row is searched from the section's header onward, as a table cell holding the key in
    // backticks.
    const size_t row = doc.find("| " + name + " |", at);
    EXPECT_NE(row, std::string::npos) << section << " " << key.key << " is not documented in docs/settings.md";
    // Defaults with placeholders differ per user, so for them only the row is required.
    if (row == std::string::npos || key.defaultValue.find('{') != std::string_view::npos) continue;
    std::string value(key.defaultValue);
    // A '|' inside a Markdown table cell is written as "\|"; stepping by two skips the inserted
    // backslash and the pipe itself, so each pipe is escaped once.
    for (size_t p = 0; (p = value.find('|', p)) != std::string::npos; p += 2) value.insert(p, "\\");
    // With no newline after the row, find gives npos and substr takes the rest of the text.
    const std::string line = doc.substr(row, doc.find('\n', row) - row);
    EXPECT_NE(line.find(value.empty() ? "(empty)" : "`" + value + "`"), std::string::npos)
        << section << " " << key.key << ": the documented default differs from " << key.defaultValue;
  }
}

}  // namespace
}  // namespace console
