/*
 * Tests for the backend. They check how a window title is taken from the executable's path and how
 * Backend::HandleException reports errors. The headless backend records in Exceptions() each
 * message its default handler shows. A silent com::Abort adds no entry, and an exception that is
 * not a std::exception is recorded as "Unknown exception". A handler set with SetExceptionHandler
 * takes the place of the default handler, and an error thrown by that handler goes to the default
 * display.
 */
#include "ui/backend.h"

#include <gtest/gtest.h>

#include "com/olecheck.h"
#include "ui/error.h"
#include "ui/headless_backend.h"

namespace ui {
namespace {

TEST(TitleFromPath, DropsFolderAndLastExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/vostel/bin/vostelcl", "vostelcl"},
      {"/x/VostelCl.exe", "VostelCl"},
      {"vostelcl", "vostelcl"},
      {"./build/bin/ui.tests.bin", "ui.tests"},
      {"/home/u/.hidden", ".hidden"},
      {"/dir.d/prog", "prog"},
  };
  // Only the last extension is dropped ("ui.tests.bin" gives "ui.tests"), a leading dot is no
  // extension (".hidden"), and a dot in a folder name ("dir.d") does not count.
  for (const auto& [path, title] : cases) EXPECT_EQ(TitleFromPath(path), title) << path;
}

TEST(ExecutableTitle, IsTheNameOfThisTestProgram) { EXPECT_EQ(ExecutableTitle(), "ui_tests"); }

class HandleExceptionTest : public ::testing::Test {
 protected:
  // Throwing by value and catching at once gives an exception_ptr to an object of the argument's
  // own type, so each case reaches HandleException as it would be thrown in real code.
  static std::exception_ptr Raise(auto error) {
    try {
      throw error;
    } catch (...) {
      return std::current_exception();
    }
  }
  std::unique_ptr<HeadlessBackend> app_ = MakeHeadlessBackend({.title = "t"});
};

TEST_F(HandleExceptionTest, ByDefaultShowsTheMessageAndNothingForTheSilentAbort) {
  app_->HandleException(Raise(Error("'x' is not a valid integer value")));
  app_->HandleException(Raise(com::Abort()));
  app_->HandleException(Raise(std::runtime_error("plain")));
  app_->HandleException(Raise(42));
  EXPECT_EQ(app_->Exceptions(),
            (std::vector<std::string>{"'x' is not a valid integer value", "plain", "Unknown exception"}));
}

TEST_F(HandleExceptionTest, AHandlerOfItsOwnReplacesTheDefaultAndItsOwnErrorIsShown) {
  std::vector<std::string> seen;
  app_->SetExceptionHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      seen.emplace_back(x.what());
      // The second call throws out of the handler itself; only that error reaches Exceptions(),
      // while "one" and "two" went to the handler alone.
      if (seen.size() == 2) throw Error("handler failed");
    }
  });
  app_->HandleException(Raise(Error("one")));
  app_->HandleException(Raise(Error("two")));
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(app_->Exceptions(), (std::vector<std::string>{"handler failed"}));

  // An empty function gives the default handler back, so "three" is recorded again.
  app_->SetExceptionHandler({});
  app_->HandleException(Raise(Error("three")));
  EXPECT_EQ(app_->Exceptions().back(), "three");
}

}  // namespace
}  // namespace ui
