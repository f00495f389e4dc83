// How the transport reads a peer's messages off a byte stream, so that what
// a peer can make this side hold is bounded by what it actually sends:
//
//  - A message's buffer grows as its bytes arrive (an announced size is a
//    claim, not a reservation); a large message's buffer is mapped memory of
//    its own, handed back to the system when the message is done with or
//    dropped half-way, whatever the heap keeps for itself.
//  - A message that holds a list whose elements take no bytes (a list of
//    empty structs or of Void) is malformed: such a list can claim any
//    length for nothing, and whoever reads it would do work for each
//    element.  The peer is dropped.
//  - A peer that starts a message and sends no further byte for the stall
//    timeout, or that stays silent between messages for the idle timeout
//    while it may not (see ReadLimits), is dropped.
//
// Writing batches small messages: those sent on one turn of the event loop
// leave in one write once the turn has nothing else to run (a small message
// counts as written when it is queued; a failed write fails the messages
// after it).  Large messages are written straight from their segments, in
// order with the rest.
#pragma once

#include <capnp/message.h>
#include <capnp/serialize-async.h>
#include <kj/async-io.h>
#include <kj/time.h>
#include <kj/timer.h>

#include <cstdint>
#include <functional>

namespace vostel::remote {

struct ReadLimits {
  // No timeouts without a timer.
  kj::Timer* timer = nullptr;
  // Longest wait for the next byte of a message that has begun.
  kj::Duration stall_timeout = 60 * kj::SECONDS;
  // Longest wait for the first byte of the next message while `may_idle`
  // answers false (or is empty); while it answers true the wait has no limit.
  kj::Duration idle_timeout = 60 * kj::SECONDS;
  std::function<bool()> may_idle;
};

// The sizes, in words, of a message's segments as its segment table gives
// them.  `table` is the whole table (4 bytes of segment count - 1, then 4
// bytes per segment, padded to a whole word).
struct SegmentTable {
  kj::Array<uint32_t> sizes;
  uint64_t total_words = 0;
};
// Bytes of the table whose first word is `first_word`.
size_t SegmentTableBytes(kj::ArrayPtr<const kj::byte> first_word);
// Reads a complete table; throws kj::Exception when it is malformed (more
// than 512 segments) or announces more than `limit_words`.
SegmentTable ReadSegmentTable(kj::ArrayPtr<const kj::byte> table, uint64_t limit_words);

// Throws kj::Exception when `message` holds a list with elements whose
// elements take no bytes on the wire (or is otherwise unreadable).
void CheckElementsCarryBytes(capnp::MessageReader& message);

// Reads one whole message held in `bytes` (segment table and segments, as
// on the wire) with the checks of the stream; the reader refers to `bytes`.
// Throws kj::Exception for anything malformed.  For the fuzz targets and tests.
kj::Own<capnp::MessageReader> ReadFlatMessage(kj::ArrayPtr<const kj::byte> bytes, capnp::ReaderOptions options);

class MessageBuffer;

class BoundedMessageStream final : public capnp::MessageStream {
 public:
  // Bytes read ahead of the message being read (a small message and the
  // start of the next one come in one read).
  static constexpr size_t kReadAheadBytes = 16 * 1024;
  // Messages up to this size are batched; larger ones are written at once.
  static constexpr size_t kBatchedMessageBytes = 16 * 1024;

  BoundedMessageStream(kj::AsyncIoStream& stream, ReadLimits limits);
  ~BoundedMessageStream() noexcept(false);

  kj::Promise<kj::Maybe<capnp::MessageReaderAndFds>> tryReadMessage(kj::ArrayPtr<kj::AutoCloseFd> fdSpace,
                                                                   capnp::ReaderOptions options,
                                                                   kj::ArrayPtr<capnp::word> scratchSpace) override;
  kj::Promise<void> writeMessage(kj::ArrayPtr<const int> fds,
                                 kj::ArrayPtr<const kj::ArrayPtr<const capnp::word>> segments) override;
  kj::Promise<void> writeMessages(
      kj::ArrayPtr<kj::ArrayPtr<const kj::ArrayPtr<const capnp::word>>> messages) override;
  kj::Maybe<int> getSendBufferSize() override;
  kj::Promise<void> end() override;

 private:
  // Reads at least `min` and at most `max` bytes into `into`, with `timeout`
  // (none without a timer or when `unlimited`); the count read (less than
  // `min` at the end of the stream).
  kj::Promise<size_t> Read(kj::byte* into, size_t min, size_t max, kj::Duration timeout, bool unlimited);
  // Reads until at least `n` bytes (at most kReadAheadBytes) are read
  // ahead.  `first`: the start of a message, where the stream may end
  // (false) and the idle timeout applies; otherwise an end throws.
  kj::Promise<bool> Fill(size_t n, bool first);
  // Reads the rest of a message's words into `buffer`, growing it as they come.
  kj::Promise<void> ReadBody(MessageBuffer* buffer, size_t* filled);
  // `write`, with its failure kept for the messages after it.
  kj::Promise<void> Recorded(kj::Promise<void> write);

  class ReadAhead;
  struct WriteBatch;

  kj::AsyncIoStream& stream_;
  capnp::AsyncIoMessageStream writer_;
  ReadLimits limits_;
  kj::Own<ReadAhead> ahead_;
  // The batch that small messages join, owned by its queued write; null
  // when the next small message starts a new one.
  WriteBatch* batch_ = nullptr;
  kj::Maybe<kj::Exception> write_failure_;
  // The last write queued; each write starts after the one before.  Last,
  // so that queued writes go before what they refer to.
  kj::ForkedPromise<void> writes_;
};

}  // namespace vostel::remote
