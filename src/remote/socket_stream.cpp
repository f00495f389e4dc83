/*
 * Wraps a connected socket as a kj stream that keeps one read watch armed for its whole life and
 * watches for room only while a write is stuck. WatchReadable re-arms itself on every readable
 * edge, sets readable_ and wakes the pending read through read_waiter_. ReadFrom reads until it
 * holds minBytes; when it finds the socket empty it parks on WhenReadable and resumes with the
 * same buffer and count. WriteFrom hands up to 256 pieces at a time to writev, drops what was
 * written and, when the socket is full, waits on WhenWritable, which watches a duplicate
 * descriptor. Failed socket calls become kj exceptions, and AdoptSocket swaps a kj socket stream
 * for this class.
 */
#include "remote/socket_stream.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace vostel::remote {
namespace {

// Throws the failure of a socket call: a connection the peer reset or
// closed is DISCONNECTED, anything else FAILED.
[[noreturn]] void ThrowSocketError(const char* call, int error) {
  // Only these four errno values count as a lost connection; any other, such as EBADF or ENOBUFS,
  // becomes FAILED.
  bool lost = error == ECONNRESET || error == EPIPE || error == ENOTCONN || error == ETIMEDOUT;
  kj::throwFatalException(kj::Exception(lost ? kj::Exception::Type::DISCONNECTED : kj::Exception::Type::FAILED,
                                        __FILE__, __LINE__, kj::str(call, ": ", strerror(error))));
}

// Adds O_NONBLOCK and keeps the other flags, so reads and writes return EAGAIN instead of blocking
// the loop's thread.
void SetNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) ThrowSocketError("fcntl", errno);
}

}  // namespace

SocketStream::SocketStream(kj::UnixEventPort& port, kj::AutoCloseFd fd)
    : port_(port),
      fd_((SetNonBlocking(fd.get()), kj::mv(fd))),
      reader_(port, fd_.get(), kj::UnixEventPort::FdObserver::OBSERVE_READ),
      watch_(WatchReadable().eagerlyEvaluate(nullptr)) {}

SocketStream::~SocketStream() noexcept(false) = default;

kj::Promise<size_t> SocketStream::tryRead(void* buffer, size_t minBytes, size_t maxBytes) {
  return ReadFrom(static_cast<kj::byte*>(buffer), minBytes, maxBytes, 0);
}

kj::Promise<void> SocketStream::WatchReadable() {
  // Each edge sets readable_ and wakes a parked read, then calls WatchReadable again inside .then,
  // so the chain grows by continuation, not by stack depth.
  return reader_.whenBecomesReadable().then([this]() {
    readable_ = true;
    KJ_IF_MAYBE(waiter, read_waiter_) {
      (*waiter)->fulfill();
      // Cleared so that the next WhenReadable installs a fresh fulfiller.
      read_waiter_ = nullptr;
    }
    return WatchReadable();
  });
}

kj::Promise<void> SocketStream::WhenReadable() {
  // readable_ still true means no read has yet found the socket empty, so the caller tries read at
  // once.
  if (readable_) return kj::READY_NOW;
  auto paf = kj::newPromiseAndFulfiller<void>();
  // Only one waiter is held; a second call before the first resolves replaces it.
  read_waiter_ = kj::mv(paf.fulfiller);
  return kj::mv(paf.promise);
}

// `already` counts bytes placed in `buffer` across resumptions, so `buffer` must stay valid until
// the promise resolves.
kj::Promise<size_t> SocketStream::ReadFrom(kj::byte* buffer, size_t minBytes, size_t maxBytes, size_t already) {
  while (already < minBytes) {
    if (!readable_) {
      // Example: minBytes 5 and 3 bytes read before the socket empties; this resumes with already
      // = 3 and reads into buffer + 3.
      return WhenReadable().then([this, buffer, minBytes, maxBytes, already]() {
        return ReadFrom(buffer, minBytes, maxBytes, already);
      });
    }
    size_t wanted = maxBytes - already;
    // Asks for everything up to maxBytes, so one call can return more than minBytes. Example:
    // maxBytes 64 with 3 bytes waiting returns 3, marks the socket empty, and the next pass waits
    // instead of reading again.
    ssize_t n = ::read(fd_.get(), buffer + already, wanted);
    if (n > 0) {
      // A stream socket hands over all it holds: less than asked means empty.
      if (static_cast<size_t>(n) < wanted) readable_ = false;
      already += static_cast<size_t>(n);
      continue;
    }
    // Only here can fewer than minBytes come back; an end met before any byte gives 0.
    if (n == 0) return already;  // the end of the stream
    if (errno == EINTR) continue;
    // EAGAIN falls through to mark the socket empty, and the loop's next pass parks on
    // WhenReadable.
    if (errno != EAGAIN && errno != EWOULDBLOCK) ThrowSocketError("read", errno);
    readable_ = false;
  }
  // Reached once already >= minBytes.
  return already;
}

kj::Promise<void> SocketStream::write(const void* buffer, size_t size) {
  // The one-piece list lives on the stack; the overload below copies the list before returning.
  kj::ArrayPtr<const kj::byte> piece(static_cast<const kj::byte*>(buffer), size);
  return write(kj::arrayPtr(&piece, 1));
}

kj::Promise<void> SocketStream::write(kj::ArrayPtr<const kj::ArrayPtr<const kj::byte>> pieces) {
  // heapArray copies the list of pieces, not their bytes, so the caller may drop the list but not
  // the bytes.
  return WriteFrom(kj::heapArray(pieces), 0);
}

kj::Promise<void> SocketStream::WriteFrom(kj::Array<kj::ArrayPtr<const kj::byte>> pieces, size_t first) {
  for (;;) {
    while (first < pieces.size() && pieces[first].size() == 0) ++first;
    // Dropping writer_ ends the watch for room, so between writes the loop wakes only for reading;
    // write_fd_ stays open and is reused.
    if (first == pieces.size()) {
      writer_ = nullptr;  // nothing waits for room any more
      return kj::READY_NOW;
    }
    // At most 256 entries per writev, or IOV_MAX if that is smaller; later pieces go out on later
    // passes.
    constexpr size_t kMaxPieces = IOV_MAX < 256 ? IOV_MAX : 256;
    iovec parts[kMaxPieces];
    size_t count = 0;
    for (size_t i = first; i < pieces.size() && count < kMaxPieces; ++i) {
      parts[count].iov_base = const_cast<kj::byte*>(pieces[i].begin());
      parts[count].iov_len = pieces[i].size();
      ++count;
    }
    ssize_t n = ::writev(fd_.get(), parts, static_cast<int>(count));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) ThrowSocketError("writev", errno);
      // The piece list moves into the continuation so it outlives this frame, and writing resumes
      // at `first`.
      return WhenWritable().then([this, pieces = kj::mv(pieces), first]() mutable {
        return WriteFrom(kj::mv(pieces), first);
      });
    }
    // Drop what was written: whole pieces, then the front of the next.
    size_t written = static_cast<size_t>(n);
    // Example: pieces of 1000 and 9000 bytes with n = 1500 consume piece 0, leave written = 500
    // and slice piece 1 down to 8500 bytes. A write that ends on a piece boundary leaves written =
    // 0, so nothing is indexed past the end.
    while (written && written >= pieces[first].size()) {
      written -= pieces[first].size();
      ++first;
    }
    if (written) pieces[first] = pieces[first].slice(written, pieces[first].size());
  }
}

kj::Promise<void> SocketStream::WhenWritable() {
  if (writer_ == nullptr) {
    if (write_fd_.get() < 0) {
      // Room is watched on a separate descriptor, so the write watch is kept apart from reader_,
      // which watches fd_ for reading. The copy is created once and kept.
      int copy = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
      if (copy < 0) ThrowSocketError("fcntl", errno);
      write_fd_ = kj::AutoCloseFd(copy);
    }
    // Watched from now on; a socket that has room by now is reported at once.
    writer_ = kj::heap<kj::UnixEventPort::FdObserver>(port_, write_fd_.get(),
                                                      kj::UnixEventPort::FdObserver::OBSERVE_WRITE);
  }
  // writer_ was set just above, so this branch is always taken.
  KJ_IF_MAYBE(writer, writer_) { return (*writer)->whenBecomesWritable(); }
  KJ_UNREACHABLE;
}

kj::Promise<void> SocketStream::whenWriteDisconnected() { return kj::NEVER_DONE; }

void SocketStream::shutdownWrite() {
  // ENOTCONN is ignored, so shutting down a socket whose connection is already gone does not
  // throw.
  if (::shutdown(fd_.get(), SHUT_WR) < 0 && errno != ENOTCONN) ThrowSocketError("shutdown", errno);
}

// The result is ignored; later reads on this end see the end of the stream.
void SocketStream::abortRead() { ::shutdown(fd_.get(), SHUT_RD); }

void SocketStream::getsockopt(int level, int option, void* value, kj::uint* length) {
  // The caller's length goes in as socklen_t, and the size the kernel reports is written back.
  socklen_t size = *length;
  if (::getsockopt(fd_.get(), level, option, value, &size) < 0) ThrowSocketError("getsockopt", errno);
  *length = size;
}

void SocketStream::setsockopt(int level, int option, const void* value, kj::uint length) {
  if (::setsockopt(fd_.get(), level, option, value, length) < 0) ThrowSocketError("setsockopt", errno);
}

void SocketStream::getsockname(struct sockaddr* addr, kj::uint* length) {
  socklen_t size = *length;
  if (::getsockname(fd_.get(), addr, &size) < 0) ThrowSocketError("getsockname", errno);
  *length = size;
}

void SocketStream::getpeername(struct sockaddr* addr, kj::uint* length) {
  socklen_t size = *length;
  if (::getpeername(fd_.get(), addr, &size) < 0) ThrowSocketError("getpeername", errno);
  *length = size;
}

kj::Own<kj::AsyncIoStream> AdoptSocket(kj::UnixEventPort& port, kj::Own<kj::AsyncIoStream> stream) {
  KJ_IF_MAYBE(fd, stream->getFd()) {
    // The copy is taken before `stream` is dropped, because dropping it closes the original
    // descriptor.
    int copy = ::fcntl(*fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) ThrowSocketError("fcntl", errno);
    kj::AutoCloseFd owned(copy);
    stream = nullptr;  // closes the original descriptor and ends kj's watch on it
    return kj::heap<SocketStream>(port, kj::mv(owned));
  }
  // A stream without a descriptor is returned unchanged.
  return stream;
}

}  // namespace vostel::remote
