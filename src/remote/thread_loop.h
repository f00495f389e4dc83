// The event loop that a thread's proxies run their calls on.
//
// Calls through a proxy are synchronous: the calling thread sends the
// request and waits on its own kj event loop until the answer (or the loss of
// the connection) arrives.  Every connection a thread opens shares that loop;
// it lives while any of them does.
#pragma once

#include <kj/async-io.h>

#include <memory>
#include <thread>

namespace vostel::remote {

class ThreadLoop {
 public:
  // The calling thread's loop, created when none is alive.  Throws
  // kj::Exception when the thread already runs a kj event loop of its own.
  static std::shared_ptr<ThreadLoop> ForThisThread();

  ThreadLoop(const ThreadLoop&) = delete;
  ThreadLoop& operator=(const ThreadLoop&) = delete;
  ~ThreadLoop();

  kj::AsyncIoContext& io() { return io_; }
  kj::AsyncIoProvider& provider() { return *io_.provider; }
  kj::LowLevelAsyncIoProvider& lowLevel() { return *io_.lowLevelProvider; }
  kj::UnixEventPort& eventPort() { return io_.unixEventPort; }
  kj::WaitScope& waitScope() { return io_.waitScope; }
  kj::Timer& timer() { return io_.provider->getTimer(); }
  // Whether the caller runs on the loop's thread (the only one that may use it).
  bool OnThisThread() const { return std::this_thread::get_id() == thread_; }

 private:
  ThreadLoop();
  kj::AsyncIoContext io_;
  std::thread::id thread_;
};

}  // namespace vostel::remote
