// The console's INI reader: every line form, unknown keys and sections, and
// the integer values read back from what the file set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/files/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  console::UserEnvironment env;
  env.configDir = "/nonexistent/config";
  env.dataDir = "/nonexistent/data";
  console::Settings settings(env);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t warnings = 0;
  settings.LoadText(text, "fuzz.ini", [&](const std::string&) { ++warnings; });
  for (const console::Settings::Entry& entry : settings.Entries()) {
    try {
      settings.GetInt(entry.section, entry.key);
    } catch (const console::SettingsError&) {
      // Not every key holds a number; a clear error is the expected outcome.
    }
  }
  settings.MapPath(settings.Get("Drives", "C", "C:\\"));
  return 0;
}
