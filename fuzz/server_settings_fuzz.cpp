// The reference server's INI reader (server.ini): sections, drive mappings,
// quoted and relative paths. The reader takes a file, so each input is
// written to one scratch file of this process.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "server/object/settings.h"

namespace {

std::filesystem::path ScratchFile() {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vostel-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir / "server.ini";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path file = ScratchFile();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  server::Environment env = [](std::string_view name) -> std::optional<std::string> {
    if (name == "HOME") return std::string("/home/fuzz");
    return std::nullopt;
  };
  try {
    server::LoadSettings(file, env);
  } catch (const server::SettingsError&) {
    // A malformed line is reported with the file and line: the expected outcome.
  }
  return 0;
}
