#include "remote/thread_loop.h"

namespace vostel::remote {
namespace {
// The live loop of each thread; owned by the connections that use it.
thread_local std::weak_ptr<ThreadLoop> this_thread_loop;
}  // namespace

ThreadLoop::ThreadLoop() : io_(kj::setupAsyncIo()), thread_(std::this_thread::get_id()) {}

ThreadLoop::~ThreadLoop() = default;

std::shared_ptr<ThreadLoop> ThreadLoop::ForThisThread() {
  std::shared_ptr<ThreadLoop> loop = this_thread_loop.lock();
  if (!loop) {
    loop = std::shared_ptr<ThreadLoop>(new ThreadLoop());
    this_thread_loop = loop;
  }
  return loop;
}

}  // namespace vostel::remote
