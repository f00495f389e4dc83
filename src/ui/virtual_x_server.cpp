#include "ui/virtual_x_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "ui/qt_backend.h"

namespace ui {

VirtualXServer::VirtualXServer() {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    // A test program killed on a time limit takes its server along.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c = 0;
  while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

VirtualXServer::~VirtualXServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

int RunQtTestsOnVirtualXServer(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();  // listing needs no server
  VirtualXServer server;
  if (server.Display().empty()) {
    std::fprintf(stderr, "Xvfb did not start (scripts/setup.sh installs it)\n");
    return 1;
  }
  setenv("DISPLAY", server.Display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // The virtual display has no desktop session: keep Qt off any session
  // message bus (the user's, or none, where libdbus leaks on the way).
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  PrepareQtApplication();
  int result = 0;
  {
    QApplication application(argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}

}  // namespace ui
