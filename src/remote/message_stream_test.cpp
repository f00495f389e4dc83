// Reading a peer's messages: growing as bytes arrive, dropping a peer that
// stops or lies about its message, refusing lists of elements without bytes.
#include "remote/message_stream.h"

#include <capnp/any.h>
#include <capnp/message.h>
#include <capnp/serialize.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>
#include <string>

#include "remote/marshal.h"
#include "remote/thread_loop.h"

namespace vostel::remote {
namespace {

class MessageStreamTest : public ::testing::Test {
 protected:
  MessageStreamTest() : loop_(ThreadLoop::ForThisThread()), pipe_(loop_->provider().newTwoWayPipe()) {}
  // kj's handles may throw from their destructors; a test fixture's may not.
  ~MessageStreamTest() noexcept override {}

  // Reads one message with `limits`; the exception's type when reading fails.
  std::optional<kj::Exception::Type> ReadFails(ReadLimits limits = {}) {
    BoundedMessageStream stream(*pipe_.ends[1], std::move(limits));
    try {
      stream.tryReadMessage(nullptr, WireReaderOptions(), nullptr).wait(loop_->waitScope());
    } catch (const kj::Exception& e) {
      return e.getType();
    }
    return std::nullopt;
  }

  // Starts writing `bytes` (the reader takes them as the test reads), then
  // closes the writing side when `close`.
  void Send(std::string bytes, bool close) {
    sent_ = std::move(bytes);
    sending_ = pipe_.ends[0]
                   ->write(sent_.data(), sent_.size())
                   .then([this, close]() {
                     if (close) pipe_.ends[0]->shutdownWrite();
                   })
                   .eagerlyEvaluate(nullptr);
  }

  // A fresh pipe for the next case.
  void Reset() {
    sending_ = kj::READY_NOW;
    pipe_ = loop_->provider().newTwoWayPipe();
  }

  std::shared_ptr<ThreadLoop> loop_;
  kj::TwoWayPipe pipe_;
  std::string sent_;
  kj::Promise<void> sending_ = kj::READY_NOW;
};

// The bytes of a message holding one Data blob of `size` bytes.
kj::Array<capnp::word> BlobMessage(size_t size) {
  capnp::MallocMessageBuilder builder;
  auto value = builder.initRoot<wire::Variant>();
  value.setVt(VT_BSTR);
  auto bytes = value.initBytes(static_cast<unsigned>(size));
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<kj::byte>(i * 7);
  return capnp::messageToFlatArray(builder);
}

TEST_F(MessageStreamTest, AMessageArrivingInPiecesIsReadWhole) {
  // Larger than one first mapping, so that the buffer grows several times.
  kj::Array<capnp::word> message = BlobMessage(3 * 1024 * 1024 + 5);
  auto bytes = message.asBytes();
  auto writing = [&]() -> kj::Promise<void> {
    kj::Promise<void> chain = kj::READY_NOW;
    for (size_t at = 0; at < bytes.size(); at += 100'000) {
      size_t n = std::min<size_t>(100'000, bytes.size() - at);
      chain = chain.then([this, &bytes, at, n]() { return pipe_.ends[0]->write(bytes.begin() + at, n); });
    }
    return chain;
  }().eagerlyEvaluate(nullptr);
  BoundedMessageStream stream(*pipe_.ends[1], {});
  auto read = stream.tryReadMessage(nullptr, WireReaderOptions(), nullptr).wait(loop_->waitScope());
  writing.wait(loop_->waitScope());
  KJ_IF_MAYBE(got, read) {
    auto blob = got->reader->getRoot<wire::Variant>().getBytes();
    ASSERT_EQ(blob.size(), 3u * 1024 * 1024 + 5);
    for (size_t i = 0; i < blob.size(); ++i) ASSERT_EQ(blob[i], static_cast<kj::byte>(i * 7)) << i;
  } else {
    FAIL() << "no message";
  }
}

TEST_F(MessageStreamTest, APeerThatClosesBetweenMessagesEndsTheStream) {
  pipe_.ends[0]->shutdownWrite();
  BoundedMessageStream stream(*pipe_.ends[1], {});
  auto read = stream.tryReadMessage(nullptr, WireReaderOptions(), nullptr).wait(loop_->waitScope());
  EXPECT_TRUE(read == nullptr);
}

TEST_F(MessageStreamTest, AnAnnouncedSizeIsNotReservedAndAHalfMessageIsDropped) {
  // Announces a message just within the limit, sends a megabyte of it and goes.
  uint32_t words = static_cast<uint32_t>(kMaxMessageBytes / 8 - 1);
  std::string table("\0\0\0\0", 4);
  table.append(reinterpret_cast<const char*>(&words), 4);
  Send(table + std::string(1 << 20, 'x'), true);
  EXPECT_EQ(ReadFails(), kj::Exception::Type::DISCONNECTED);
}

TEST_F(MessageStreamTest, MalformedTablesAreRefusedBeforeAnyBody) {
  const std::string kTables[] = {
      // One word over the limit.
      std::string("\0\0\0\0", 4) + std::string("\x01\0\0\x08", 4),
      // 513 segments.
      std::string("\x00\x02\x00\x00", 4) + std::string(4 * 513, '\0'),
  };
  for (const std::string& table : kTables) {
    Reset();
    Send(table, false);
    EXPECT_EQ(ReadFails(), kj::Exception::Type::FAILED);
  }
}

TEST_F(MessageStreamTest, ListsOfElementsWithoutBytesAreRefusedWherever) {
  // A struct list, a list of empty structs and a Void list, each under a
  // struct of a struct (nothing of the transport's schema).
  struct Case {
    const char* name;
    capnp::ElementSize size;
    uint16_t data_words;
    bool refused;
  } cases[] = {
      {"structs with data", capnp::ElementSize::INLINE_COMPOSITE, 1, false},
      {"empty structs", capnp::ElementSize::INLINE_COMPOSITE, 0, true},
      {"void", capnp::ElementSize::VOID, 0, true},
  };
  for (const Case& c : cases) {
    capnp::MallocMessageBuilder builder;
    auto outer = builder.initRoot<capnp::AnyPointer>().initAsAnyStruct(0, 1);
    auto inner = outer.getPointerSection()[0].initAsAnyStruct(1, 1);
    auto slot = inner.getPointerSection()[0];
    if (c.size == capnp::ElementSize::VOID)
      slot.initAsAnyList(capnp::ElementSize::VOID, 50'000'000);
    else
      slot.initAsListOfAnyStruct(c.data_words, 0, c.data_words ? 3 : 50'000'000);
    kj::Array<capnp::word> flat = capnp::messageToFlatArray(builder);
    Reset();
    Send(std::string(reinterpret_cast<const char*>(flat.begin()), flat.size() * 8), true);
    EXPECT_EQ(ReadFails().has_value(), c.refused) << c.name;
    bool flat_refused = false;
    try {
      ReadFlatMessage(flat.asBytes(), WireReaderOptions());
    } catch (const kj::Exception&) {
      flat_refused = true;
    }
    EXPECT_EQ(flat_refused, c.refused) << c.name;
  }
}

TEST_F(MessageStreamTest, APeerThatStallsOrIdlesWithoutLeaveIsDropped) {
  ReadLimits limits;
  limits.timer = &loop_->timer();
  limits.stall_timeout = 100 * kj::MILLISECONDS;
  limits.idle_timeout = 100 * kj::MILLISECONDS;
  // Stops after five bytes of a message.
  Send(std::string("\0\0\0\0\x10", 5), false);
  EXPECT_EQ(ReadFails(limits), kj::Exception::Type::OVERLOADED);
  // Sends nothing, and may not idle.
  Reset();
  limits.may_idle = [] { return false; };
  EXPECT_EQ(ReadFails(limits), kj::Exception::Type::OVERLOADED);
}


// Forwards to a stream and counts the writes made on it.
class CountingStream final : public kj::AsyncIoStream {
 public:
  explicit CountingStream(kj::AsyncIoStream& inner) : inner_(inner) {}
  int writes = 0;
  kj::Promise<size_t> tryRead(void* buffer, size_t min, size_t max) override {
    return inner_.tryRead(buffer, min, max);
  }
  kj::Promise<void> write(const void* buffer, size_t size) override {
    ++writes;
    return inner_.write(buffer, size);
  }
  kj::Promise<void> write(kj::ArrayPtr<const kj::ArrayPtr<const kj::byte>> pieces) override {
    ++writes;
    return inner_.write(pieces);
  }
  kj::Promise<void> whenWriteDisconnected() override { return inner_.whenWriteDisconnected(); }
  void shutdownWrite() override { inner_.shutdownWrite(); }

 private:
  kj::AsyncIoStream& inner_;
};

TEST_F(MessageStreamTest, MessagesLeaveInOrderAndTheSmallOnesOfOneTurnInOneWrite) {
  // Two small messages, a large one, a small one, all sent on one turn.
  const size_t sizes[] = {10, 20, 200'000, 30};
  std::vector<kj::Own<capnp::MallocMessageBuilder>> messages;
  CountingStream counting(*pipe_.ends[0]);
  BoundedMessageStream writer(counting, {});
  std::vector<kj::Promise<void>> written;
  for (size_t size : sizes) {
    messages.push_back(kj::heap<capnp::MallocMessageBuilder>());
    auto value = messages.back()->initRoot<wire::Variant>();
    value.setVt(VT_BSTR);
    value.initBytes(static_cast<unsigned>(size))[0] = static_cast<kj::byte>(size);
    written.push_back(writer.writeMessage(nullptr, messages.back()->getSegmentsForOutput()));
  }
  BoundedMessageStream reader(*pipe_.ends[1], {});
  for (size_t size : sizes) {
    auto read = reader.tryReadMessage(nullptr, WireReaderOptions(), nullptr).wait(loop_->waitScope());
    KJ_IF_MAYBE(got, read) {
      auto bytes = got->reader->getRoot<wire::Variant>().getBytes();
      EXPECT_EQ(bytes.size(), size);
    } else {
      FAIL() << "message of " << size << " bytes missing";
    }
  }
  for (auto& promise : written) promise.wait(loop_->waitScope());
  EXPECT_EQ(counting.writes, 3);
}

TEST_F(MessageStreamTest, AfterAFailedWriteLaterMessagesFail) {
  capnp::MallocMessageBuilder message;
  message.initRoot<wire::Variant>().setVt(VT_I4);
  BoundedMessageStream writer(*pipe_.ends[0], {});
  pipe_.ends[1] = nullptr;  // the peer is gone
  writer.writeMessage(nullptr, message.getSegmentsForOutput()).wait(loop_->waitScope());
  loop_->waitScope().poll();  // the queued write runs and fails
  EXPECT_ANY_THROW(writer.writeMessage(nullptr, message.getSegmentsForOutput()).wait(loop_->waitScope()));
}

}  // namespace
}  // namespace vostel::remote
