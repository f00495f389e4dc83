// The Qt window backend on a real X server (a virtual one, Xvfb, that the
// test program starts on a free display of its own and stops at the end):
// the wait cursor reaches the screen while a handler blocks without
// processing events, and a click made meanwhile is handled as soon as the
// handler returns, without the mouse moving again. Only a real window system
// connection shows these: the offscreen platform has no cursor and no input
// queue of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ui/qt_backend.h"
#include "ui/x11_user.h"

namespace {

// Xvfb on the first free display number (it picks the number itself and
// reports it, so parallel runs cannot clash), listening on its Unix socket
// only; stopped when this object goes.
class VirtualXServer {
 public:
  VirtualXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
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
  ~VirtualXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  VirtualXServer(const VirtualXServer&) = delete;
  VirtualXServer& operator=(const VirtualXServer&) = delete;

  // ":N", or "" when the server did not start.
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class QtOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = app_->CreateForm({"Form1", 1419, 958, {"MS Sans Serif", 14, true}});
    slow_ = &window_->AddButton({"getstocart", ui::ControlKind::Button, {902, 574, 196, 22}, "GetStocart"});
    other_ = &window_->AddButton({"SAVETOFILE", ui::ControlKind::Button, {699, 325, 139, 31}, "SAVETOFILE"});
    QWidget* window = ui::QtWindowOf(*window_);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(100);
  }

  QPoint CentreOf(ui::Button& button) {
    QWidget* w = ui::QtWidgetOf(button);
    return w->mapToGlobal(w->rect().center());
  }

  // What a server call does to the GUI thread: it blocks, processing nothing.
  static void ServerWorks() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

  std::unique_ptr<ui::Backend> app_ = ui::MakeQtBackend();
  std::unique_ptr<ui::Form> window_;
  ui::Button* slow_ = nullptr;
  ui::Button* other_ = nullptr;
  ui::X11User user_;
};

TEST_F(QtOnX11, AClickMadeWhileAHandlerBlocksRunsAsSoonAsTheHandlerReturns) {
  std::vector<std::string> order;
  other_->SetOnClick([&] { order.push_back("other"); });
  slow_->SetOnClick([&] {
    order.push_back("slow starts");
    app_->SetCursor(ui::crHourGlass);
    user_.Click();  // the pointer rests on the other button
    ServerWorks();
    app_->SetCursor(ui::crDefault);
    order.push_back("slow ends");
  });
  user_.MoveTo(CentreOf(*other_).x(), CentreOf(*other_).y());
  QTest::qWait(100);
  QTest::mouseClick(ui::QtWidgetOf(*slow_), Qt::LeftButton);  // the slow handler runs now
  ASSERT_EQ(order, (std::vector<std::string>{"slow starts", "slow ends"}));
  // No further input: the queued click alone must reach the other button.
  EXPECT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }, 3000)) << "the click waits for the mouse";
  EXPECT_EQ(order.back(), "other");
}

TEST_F(QtOnX11, TheHourGlassShowsWhileTheHandlerBlocks) {
  user_.MoveTo(CentreOf(*other_).x(), CentreOf(*other_).y());
  QTest::qWait(100);
  const std::vector<unsigned long> arrow = user_.CursorImage();
  std::vector<unsigned long> during;
  slow_->SetOnClick([&] {
    app_->SetCursor(ui::crHourGlass);
    ServerWorks();
    during = user_.CursorImage();
    app_->SetCursor(ui::crDefault);
  });
  slow_->Click();
  QTest::qWait(100);
  ASSERT_FALSE(arrow.empty());
  EXPECT_NE(during, arrow) << "the wait cursor did not show while the handler blocked";
  EXPECT_EQ(user_.CursorImage(), arrow);
}

}  // namespace

int main(int argc, char** argv) {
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
  ui::PrepareQtApplication();
  int result = 0;
  {
    QApplication application(argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
