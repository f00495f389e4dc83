#include "base/file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

TEST(UniqueFdTest, ClosesOnceAndMovesOwnership) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  base::UniqueFd writer(fds[1]);
  {
    base::UniqueFd reader(fds[0]);
    base::UniqueFd moved(std::move(reader));
    EXPECT_FALSE(reader.Valid());
    EXPECT_EQ(moved.Get(), fds[0]);
  }
  EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);  // closed with `moved`
  EXPECT_EQ(writer.Close(), 0);
  EXPECT_FALSE(writer.Valid());
}

// A pipe delivers a large text in many short reads; all of it arrives, and a
// limit stops reading with EFBIG.
TEST(ReadAllTest, ShortReadsAndLimit) {
  ::signal(SIGPIPE, SIG_IGN);  // the writer of the limited read meets a closed pipe
  const std::string text(300000, 'x');
  for (size_t limit : {text.size(), text.size() - 1}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    base::UniqueFd reader(fds[0]);
    std::thread writer([fd = fds[1], &text] {
      base::WriteAll(fd, text);
      ::close(fd);
    });
    std::string got;
    const int rc = base::ReadAll(reader.Get(), &got, limit);
    reader.Reset();  // lets a writer stopped by the limit finish
    writer.join();
    if (limit == text.size()) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(got, text);
    } else {
      EXPECT_EQ(rc, EFBIG);
    }
  }
}

TEST(ReadAllTest, ErrorsAreReported) {
  std::string got;
  EXPECT_EQ(base::ReadAll(-1, &got), EBADF);
  EXPECT_EQ(base::WriteAll(-1, "x"), EBADF);
}

}  // namespace
