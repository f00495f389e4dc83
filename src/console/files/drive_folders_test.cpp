/*
 * Checks PrepareDriveFolders against a scratch data folder and a samples folder of two files under
 * the temporary directory, removed before and after each test. Each Start builds a fresh Settings
 * from the fixture's environment, as a new run of the console would, and collects the warnings
 * instead of printing them. The record file lives in the data folder, so it persists across the
 * starts of one test.
 */
#include "console/files/drive_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace console {
namespace {

namespace fs = std::filesystem;

// A per-user data folder and a samples folder of two files, both fresh.
class DriveFoldersTest : public ::testing::Test {
 protected:
  // The process id keeps test runs that happen at the same time from sharing the folder.
  DriveFoldersTest() : root_(fs::temp_directory_path() / ("vostel_drive_folders_" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "samples");
    std::ofstream(root_ / "samples" / "NC.TXT") << "sample";
    std::ofstream(root_ / "samples" / "PLATI.TXT") << "sample";
    env_.dataDir = (root_ / "data").string();
  }
  ~DriveFoldersTest() override { fs::remove_all(root_); }

  // One start of the console with `settings`; returns its warnings.
  std::vector<std::string> Start(const Settings& settings) {
    std::vector<std::string> warnings;
    PrepareDriveFolders(settings, (root_ / "samples").string(), env_.dataDir + "/drives-with-samples",
                        [&](const std::string& w) { warnings.push_back(w); });
    return warnings;
  }
  std::vector<std::string> Start() { return Start(Settings(env_)); }
  // Lower-case letters match the default [Drives] folders {data}/drives/c and so on.
  fs::path Drive(char letter) const { return root_ / "data" / "drives" / std::string(1, letter); }

  fs::path root_;
  UserEnvironment env_;
};

TEST_F(DriveFoldersTest, TheFirstStartFillsTheFoldersItCreates) {
  EXPECT_TRUE(Start().empty());
  for (char drive : {'c', 'e'}) {
    EXPECT_TRUE(fs::exists(Drive(drive) / "NC.TXT")) << drive;
    EXPECT_TRUE(fs::exists(Drive(drive) / "PLATI.TXT")) << drive;
  }
  EXPECT_FALSE(fs::exists(Drive('d'))) << "only the drives of the built-in paths";
}

TEST_F(DriveFoldersTest, WhatTheUserDeletedNeverComesBack) {
  Start();
  fs::remove(Drive('c') / "NC.TXT");
  fs::remove_all(Drive('e'));
  // On the second start C: exists and is left alone, while E: is created again but is on the
  // record, so it stays empty.
  Start();
  EXPECT_FALSE(fs::exists(Drive('c') / "NC.TXT")) << "a deleted sample";
  EXPECT_TRUE(fs::exists(Drive('c') / "PLATI.TXT"));
  EXPECT_TRUE(fs::is_directory(Drive('e'))) << "the drive folder itself is there again";
  EXPECT_TRUE(fs::is_empty(Drive('e'))) << "a deleted drive folder comes back empty";
}

TEST_F(DriveFoldersTest, AFolderThatAlreadyExistsIsNeverFilled) {
  fs::create_directories(Drive('c'));
  std::ofstream(Drive('c') / "mine.txt") << "user";
  Start();
  EXPECT_FALSE(fs::exists(Drive('c') / "NC.TXT"));
  EXPECT_TRUE(fs::exists(Drive('e') / "NC.TXT"));
}

TEST_F(DriveFoldersTest, AFolderNamedInTheSettingsIsLeftAlone) {
  Settings settings(env_);
  settings.Set("Drives", "C", (root_ / "elsewhere").string());
  // Only E: is prepared; the named C: folder is neither created nor filled, and neither is the
  // default one.
  Start(settings);
  EXPECT_FALSE(fs::exists(root_ / "elsewhere"));
  EXPECT_FALSE(fs::exists(Drive('c')));
}

}  // namespace
}  // namespace console
