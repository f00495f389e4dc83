// The Qt window backend on a real X server (a virtual one, Xvfb, that the
// test program starts on a free display of its own and stops at the end):
// the wait cursor reaches the screen while a handler blocks without
// processing events, and a click made meanwhile is handled as soon as the
// handler returns, without the mouse moving again. Only a real window system
// connection shows these: the offscreen platform has no cursor and no input
// queue of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ui/qt_backend.h"
#include "ui/virtual_x_server.h"
#include "ui/x11_user.h"

namespace {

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

int main(int argc, char** argv) { return ui::RunQtTestsOnVirtualXServer(argc, argv); }
