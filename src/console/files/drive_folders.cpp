#include "console/files/drive_folders.h"

#include <cstdlib>
#include <filesystem>
#include <set>

#include "base/ascii.h"

namespace console {

namespace fs = std::filesystem;

namespace {

bool IsFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

}  // namespace

std::string FindSamplesFolder(std::string_view executablePath, std::string_view sourceSamples) {
  if (const char* env = std::getenv("VOSTEL_SAMPLES_DIR"); env && *env) return IsFolder(env) ? env : "";
  fs::path installed = fs::path(executablePath).parent_path() / ".." / "share" / "vostel" / "samples";
  if (IsFolder(installed)) return fs::weakly_canonical(installed).string();
  if (!sourceSamples.empty() && IsFolder(fs::path(sourceSamples))) return std::string(sourceSamples);
  return "";
}

void PrepareDriveFolders(const Settings& settings, const std::string& samplesFolder, const Settings::Warn& warn) {
  for (const char* drive : {"C", "E"}) {
    if (settings.IsSet("Drives", drive)) continue;
    const fs::path folder = settings.Get("Drives", drive);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      if (warn) warn("cannot create the folder of drive " + std::string(drive) + ": " + folder.string() + ": " +
                     ec.message());
      continue;
    }
    if (samplesFolder.empty()) continue;
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(folder, ec)) present.insert(base::Lower(entry.path().filename().string()));
    for (const auto& sample : fs::directory_iterator(samplesFolder, ec)) {
      if (!sample.is_regular_file()) continue;
      if (present.count(base::Lower(sample.path().filename().string()))) continue;
      std::error_code copyError;
      fs::copy_file(sample.path(), folder / sample.path().filename(), copyError);
      if (copyError && warn) warn("cannot copy " + sample.path().string() + ": " + copyError.message());
    }
  }
}

}  // namespace console
