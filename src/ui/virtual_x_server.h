// Test support for the window tests on an X server: a virtual X server
// (Xvfb) that a test program starts on a free display of its own and stops
// at the end, and the main of such a program. Kept apart from the X headers,
// whose macros clash with Qt's.
#pragma once

#include <sys/types.h>

#include <string>

namespace ui {

// Xvfb on the first free display number (it picks the number itself and
// reports it, so parallel runs cannot clash), listening on its Unix socket
// only; stopped when this object goes.
class VirtualXServer {
 public:
  VirtualXServer();
  ~VirtualXServer();
  VirtualXServer(const VirtualXServer&) = delete;
  VirtualXServer& operator=(const VirtualXServer&) = delete;

  // ":N", or "" when the server did not start.
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The whole main of a Google Test program whose tests need a QApplication
// on a virtual X server: listing the tests starts no server; otherwise the
// server is started, the program's Qt connects to it (xcb), the tests run
// and the server is stopped. Returns the program's exit code.
int RunQtTestsOnVirtualXServer(int argc, char** argv);

}  // namespace ui
