// Test support for the Qt backend's tests: the offscreen platform with one
// screen of a chosen resolution, so that the same tests run at 96 DPI and at
// the forms' design resolution of 120 DPI (VOSTEL_TEST_DPI, default 96).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ui/qt_backend.h"

namespace ui::qt_test {

// The resolution the test program runs at.
inline int TestScreenDpi() {
  const char* dpi = std::getenv("VOSTEL_TEST_DPI");
  return dpi != nullptr && *dpi != '\0' ? std::atoi(dpi) : 96;
}

// The size of the test screen in pixels: a small desktop, so that boxes
// and windows that must stay within the screen are tried where it is tight.
inline constexpr int kTestScreenWidth = 1024;
inline constexpr int kTestScreenHeight = 768;

// Prepares the process for the backend and selects the offscreen platform
// with one screen of TestScreenDpi(). Call before creating the
// QApplication; the returned file describes the screen and may be removed
// once the QApplication exists.
inline std::filesystem::path UseOffscreenTestScreen() {
  PrepareQtApplication();
  std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("vostel-offscreen-" + std::to_string(getpid()) + ".json");
  std::ofstream(config) << R"({"screens": [{"name": "Test", "x": 0, "y": 0, "width": )" << kTestScreenWidth
                        << R"(, "height": )" << kTestScreenHeight << R"(, "logicalDpi": )" << TestScreenDpi()
                        << R"(, "logicalBaseDpi": 96, "dpr": 1}]})";
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
  return config;
}

}  // namespace ui::qt_test
