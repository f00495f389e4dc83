// A stream over a connected socket that the event loop wakes only for what
// it waits for.
//
// kj's own socket streams watch every socket for both reading and writing,
// edge-triggered, so each time the peer takes bytes off a socket the loop
// wakes up for room that nobody waits for: on a call that is one wasted
// wake-up (a system call and a context switch) on each side per message.
// This stream watches the socket for reading only; a write that finds the
// socket full watches a second descriptor of it for room, for as long as
// that write waits.  Its watch for reading stays armed, so a read that has
// emptied the socket waits for the next bytes without first trying a read
// that would find nothing.
#pragma once

#include <kj/async-io.h>
#include <kj/async-unix.h>

namespace vostel::remote {

class SocketStream final : public kj::AsyncIoStream {
 public:
  // Takes `fd`, a connected stream socket, which it makes non-blocking.
  SocketStream(kj::UnixEventPort& port, kj::AutoCloseFd fd);
  ~SocketStream() noexcept(false);

  // Reads at least `minBytes` (fewer only at the end of the stream).
  // Throws kj::Exception (DISCONNECTED for a reset connection).
  kj::Promise<size_t> tryRead(void* buffer, size_t minBytes, size_t maxBytes) override;
  // Writes all of `buffer` / `pieces`; the pieces' bytes must stay valid
  // until the promise resolves (the list of pieces need not).
  kj::Promise<void> write(const void* buffer, size_t size) override;
  kj::Promise<void> write(kj::ArrayPtr<const kj::ArrayPtr<const kj::byte>> pieces) override;
  // Never resolves: a lost peer shows as a failed read or write.
  kj::Promise<void> whenWriteDisconnected() override;
  void shutdownWrite() override;
  void abortRead() override;
  void getsockopt(int level, int option, void* value, kj::uint* length) override;
  void setsockopt(int level, int option, const void* value, kj::uint length) override;
  void getsockname(struct sockaddr* addr, kj::uint* length) override;
  void getpeername(struct sockaddr* addr, kj::uint* length) override;
  kj::Maybe<int> getFd() const override { return fd_.get(); }

 private:
  kj::Promise<size_t> ReadFrom(kj::byte* buffer, size_t minBytes, size_t maxBytes, size_t already);
  // Notes each time the socket becomes readable, for as long as the stream lives.
  kj::Promise<void> WatchReadable();
  // Resolves when the socket has become readable since it was last found empty.
  kj::Promise<void> WhenReadable();
  kj::Promise<void> WriteFrom(kj::Array<kj::ArrayPtr<const kj::byte>> pieces, size_t first);
  // Resolves when the socket has room again.
  kj::Promise<void> WhenWritable();

  kj::UnixEventPort& port_;
  kj::AutoCloseFd fd_;
  kj::UnixEventPort::FdObserver reader_;
  // False once a read has found the socket empty, until it becomes readable.
  bool readable_ = true;
  kj::Maybe<kj::Own<kj::PromiseFulfiller<void>>> read_waiter_;
  kj::Promise<void> watch_;
  // A second descriptor of the socket and its watch for room, while a write waits.
  kj::AutoCloseFd write_fd_;
  kj::Maybe<kj::Own<kj::UnixEventPort::FdObserver>> writer_;
};

// The socket under `stream` (a stream kj made from a socket descriptor) as
// a SocketStream; `stream` itself is closed.  Streams without a descriptor
// are passed back as they are.
kj::Own<kj::AsyncIoStream> AdoptSocket(kj::UnixEventPort& port, kj::Own<kj::AsyncIoStream> stream);

}  // namespace vostel::remote
