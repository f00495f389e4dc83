// The socket stream: reads and writes that wait for the socket, and the
// ends of a connection.
#include "remote/socket_stream.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "remote/thread_loop.h"

namespace vostel::remote {
namespace {

class SocketStreamTest : public ::testing::Test {
 protected:
  SocketStreamTest() : loop_(ThreadLoop::ForThisThread()) {
    int fds[2];
    // The two connected ends of the pair go to a_ and b_, each as its own SocketStream.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    a_ = kj::heap<SocketStream>(loop_->eventPort(), kj::AutoCloseFd(fds[0]));
    b_ = kj::heap<SocketStream>(loop_->eventPort(), kj::AutoCloseFd(fds[1]));
  }
  ~SocketStreamTest() noexcept override {}

  kj::WaitScope& Wait() { return loop_->waitScope(); }

  std::shared_ptr<ThreadLoop> loop_;
  kj::Own<SocketStream> a_, b_;
};

TEST_F(SocketStreamTest, AWriteLargerThanTheSocketHoldsWaitsForRoomAndArrivesWhole) {
  // 8 MiB is far more than the socket buffers hold, so the write has to wait for room many times.
  std::string sent(8 * 1024 * 1024, '\0');
  // The pattern changes with position, so a lost, repeated or reordered chunk changes the received
  // bytes.
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 31 + i / 4096);
  // Two pieces, the second starting inside a page, to cut writes anywhere.
  kj::ArrayPtr<const kj::byte> pieces[] = {
      kj::arrayPtr(reinterpret_cast<const kj::byte*>(sent.data()), 1000),
      kj::arrayPtr(reinterpret_cast<const kj::byte*>(sent.data()) + 1000, sent.size() - 1000)};
  // Evaluated eagerly, so the write proceeds while the reads below drive the loop.
  auto writing = a_->write(kj::arrayPtr(pieces, 2)).eagerlyEvaluate(nullptr);
  std::string received(sent.size(), '\0');
  size_t got = 0;
  while (got < received.size()) got += b_->tryRead(received.data() + got, 1, 65536).wait(Wait());
  writing.wait(Wait());
  EXPECT_TRUE(received == sent);
}

TEST_F(SocketStreamTest, AReadThatEmptiedTheSocketWaitsForBytesThatComeLater) {
  char buffer[64];
  a_->write("abc", 3).wait(Wait());
  EXPECT_EQ(b_->tryRead(buffer, 1, sizeof buffer).wait(Wait()), 3u);  // empties the socket
  // Parks on an empty socket. The first write supplies 2 bytes, and the read resumes with already
  // = 2 until the second write completes it.
  auto reading = b_->tryRead(buffer, 5, sizeof buffer);
  a_->write("de", 2).wait(Wait());
  a_->write("fgh", 3).wait(Wait());
  EXPECT_EQ(reading.wait(Wait()), 5u);
  EXPECT_EQ(std::string(buffer, 5), "defgh");
}

TEST_F(SocketStreamTest, TheEndOfTheStreamGivesWhatCameBeforeIt) {
  char buffer[16];
  a_->write("xy", 2).wait(Wait());
  a_->shutdownWrite();
  EXPECT_EQ(b_->tryRead(buffer, 10, sizeof buffer).wait(Wait()), 2u);
  EXPECT_EQ(b_->tryRead(buffer, 1, sizeof buffer).wait(Wait()), 0u);
}

TEST_F(SocketStreamTest, AConnectionResetByThePeerIsADisconnection) {
  // The peer closes with bytes it never read: the connection is reset.
  b_->write("unread", 6).wait(Wait());
  // Closing a_ with "unread" still queued on it resets the connection.
  a_ = nullptr;
  char buffer[16];
  try {
    // Either this read or the write after it must throw; reaching FAIL means neither did.
    b_->tryRead(buffer, 1, sizeof buffer).wait(Wait());
    b_->write("more", 4).wait(Wait());
    FAIL() << "no error";
  } catch (const kj::Exception& e) {
    EXPECT_EQ(e.getType(), kj::Exception::Type::DISCONNECTED);
  }
}

}  // namespace
}  // namespace vostel::remote
