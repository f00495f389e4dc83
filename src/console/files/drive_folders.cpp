/*
 * Prepares the folders that stand for drives C: and E:, and puts the shipped samples into such a
 * folder the first time it is created. FindSamplesFolder chooses the samples folder.
 * PrepareDriveFolders reads the record file once, then handles each drive the settings leave at
 * its default: it creates the folder, and copies samples only when the folder is new and not on
 * the record. It appends each filled folder to the record afterwards.
 */
#include "console/files/drive_folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace console {

namespace fs = std::filesystem;

namespace {

bool IsFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The folders listed in the record file; none when it cannot be read.
std::set<std::string> ReadRecord(const std::string& recordFile) {
  std::set<std::string> folders;
  // A missing file leaves the stream failed, so the loop reads nothing and the set is empty.
  std::ifstream in(recordFile);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) folders.insert(line);
  return folders;
}

void CopySamples(const std::string& samplesFolder, const fs::path& folder, const Settings::Warn& warn) {
  std::error_code ec;
  // With ec set, a folder that cannot be opened gives an empty loop, and that failure is reported
  // once after it.
  for (const auto& sample : fs::directory_iterator(samplesFolder, ec)) {
    if (!sample.is_regular_file()) continue;
    std::error_code copyError;
    fs::copy_file(sample.path(), folder / sample.path().filename(), copyError);
    if (copyError && warn) warn("cannot copy " + sample.path().string() + ": " + copyError.message());
  }
  if (ec && warn) warn("cannot read the samples folder " + samplesFolder + ": " + ec.message());
}

}  // namespace

std::string FindSamplesFolder(std::string_view executablePath, std::string_view sourceSamples) {
  // A non-empty variable decides alone: if it names no folder the result is "" and the other
  // places are not tried.
  if (const char* env = std::getenv("VOSTEL_SAMPLES_DIR"); env && *env) return IsFolder(env) ? env : "";
  fs::path installed = fs::path(executablePath).parent_path() / ".." / "share" / "vostel" / "samples";
  // weakly_canonical folds the "..", so a program at /opt/x/bin/prog gives
  // /opt/x/share/vostel/samples.
  if (IsFolder(installed)) return fs::weakly_canonical(installed).string();
  if (!sourceSamples.empty() && IsFolder(fs::path(sourceSamples))) return std::string(sourceSamples);
  return "";
}

void PrepareDriveFolders(const Settings& settings, const std::string& samplesFolder, const std::string& recordFile,
                         const Settings::Warn& warn) {
#ifdef _WIN32
  // The platform's drives are real, and nothing is put on them.
  (void)settings, (void)samplesFolder, (void)recordFile, (void)warn;
  return;
#endif
  const std::set<std::string> filledBefore = ReadRecord(recordFile);
  for (const char* drive : {"C", "E"}) {
    if (settings.IsSet("Drives", drive)) continue;
    const fs::path folder = settings.Get("Drives", drive);
    std::error_code ec;
    const bool created = fs::create_directories(folder, ec);
    if (ec) {
      if (warn) warn("cannot create the folder of drive " + std::string(drive) + ": " + folder.string() + ": " +
                     ec.message());
      continue;
    }
    // create_directories returns false for a folder that already existed, so only a new folder
    // gets samples; the record check keeps a folder the user deleted from being filled again.
    if (!created || samplesFolder.empty() || filledBefore.count(folder.string())) continue;
    CopySamples(samplesFolder, folder, warn);
    fs::create_directories(fs::path(recordFile).parent_path(), ec);
    std::ofstream record(recordFile, std::ios::app);
    record << folder.string() << '\n';
    record.flush();
    // A record folder that could not be created shows up here, because the stream then fails to
    // open.
    if (!record && warn) warn("cannot write " + recordFile + "; the samples may be copied again");
  }
}

}  // namespace console
