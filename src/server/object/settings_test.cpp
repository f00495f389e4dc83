/*
 * Tests the settings functions through an Environment built from a map, so no process variable is
 * read and HOME can be chosen. The file tests write server.ini into a temporary folder named by
 * the process id, call LoadSettings on it, and remove the folder afterwards.
 */
#include "server/object/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace server {
namespace {

namespace fs = std::filesystem;

// The lambda holds its own copy of the map, so the Environment outlives the argument.
Environment Env(std::map<std::string, std::string> vars) {
  return [vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// With only HOME set, every path falls under /home/ana, following the XDG defaults.
// XDG_CONFIG_HOME and XDG_DATA_HOME then move the settings file and the database.
// VOSTEL_SERVER_CONFIG names the file outright.
TEST(Settings, DefaultsFollowTheXdgFolders) {
  auto env = Env({{"HOME", "/home/ana"}});
  EXPECT_EQ(DefaultSettingsFile(env), fs::path("/home/ana/.config/vostel/server.ini"));
  Settings s = DefaultSettings(env);
  EXPECT_EQ(s.database, "/home/ana/.local/share/vostel/server.db");
  EXPECT_EQ(s.folders.documents, fs::path("/home/ana/.local/share/vostel/drives"));
  auto xdg = Env({{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}});
  EXPECT_EQ(DefaultSettingsFile(xdg), fs::path("/cfg/vostel/server.ini"));
  EXPECT_EQ(DefaultSettings(xdg).database, "/data/vostel/server.db");
  EXPECT_EQ(DefaultSettingsFile(Env({{"VOSTEL_SERVER_CONFIG", "/etc/x.ini"}})), fs::path("/etc/x.ini"));
}

class SettingsFileTest : public ::testing::Test {
 protected:
  SettingsFileTest() {
    dir_ = fs::temp_directory_path() / ("vostel_settings_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  ~SettingsFileTest() override { fs::remove_all(dir_); }
  fs::path Write(const std::string& text) {
    fs::path p = dir_ / "server.ini";
    std::ofstream(p) << text;
    return p;
  }
  fs::path dir_;
};

// The file has a comment line, a lower-case drive key and a quoted value with a space, which
// resolves against the file's folder. It also has an unknown section, which must be ignored.
TEST_F(SettingsFileTest, ReadsEveryKeyAndResolvesPathsAgainstTheFile) {
  fs::path ini = Write(
      "; setari\n[Store]\nDatabase = date/server.db\n[Documents]\nFolder=~/doc\n"
      "[Drives]\nc = /srv/c\nE = \"e dir\"\n[Scenario]\nFile = client.json\n[Altceva]\nCheie = 1\n");
  Settings s = LoadSettings(ini, Env({{"HOME", "/home/ana"}}));
  EXPECT_EQ(s.database, (dir_ / "date" / "server.db").string());
  EXPECT_EQ(s.folders.documents, fs::path("/home/ana/doc"));
  EXPECT_EQ(s.folders.drives.at('C'), fs::path("/srv/c"));
  EXPECT_EQ(s.folders.drives.at('E'), dir_ / "e dir");
  EXPECT_EQ(s.scenario_file, (dir_ / "client.json").string());
  EXPECT_EQ(s.source, ini);
}

// The environment wins over both keys. An empty VOSTEL_SCENARIO clears the scenario the file
// named.
TEST_F(SettingsFileTest, EnvironmentOverridesTheFile) {
  fs::path ini = Write("[Store]\nDatabase=/a.db\n[Scenario]\nFile=/s.json\n");
  Settings s = LoadSettings(ini, Env({{"HOME", "/h"}, {"VOSTEL_SERVER_DB", ":memory:"}, {"VOSTEL_SCENARIO", ""}}));
  EXPECT_EQ(s.database, ":memory:");
  EXPECT_EQ(s.scenario_file, "");
}

// The three broken files lack '=', leave a section unterminated, and give a two-letter drive key.
// Each must throw with the file name and "linia".
TEST_F(SettingsFileTest, AMissingFileKeepsTheDefaultsAndABrokenOneNamesItsLine) {
  Settings s = LoadSettings(dir_ / "nu_exista.ini", Env({{"HOME", "/h"}}));
  EXPECT_EQ(s.database, "/h/.local/share/vostel/server.db");
  EXPECT_TRUE(s.source.empty());
  for (const char* text : {"[Store]\nDatabase /a.db\n", "[Store\n", "[Drives]\nCD = /x\n"}) {
    fs::path ini = Write(text);
    try {
      LoadSettings(ini, Env({{"HOME", "/h"}}));
      ADD_FAILURE() << text;
    } catch (const SettingsError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr("server.ini, linia"));
    }
  }
}

}  // namespace
}  // namespace server
