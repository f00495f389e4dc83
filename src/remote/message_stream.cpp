#include "remote/message_stream.h"

#include <capnp/any.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <kj/vector.h>

namespace vostel::remote {
namespace {

using capnp::word;

constexpr size_t kWordBytes = sizeof(word);
// Cap'n Proto's own limit on the segments of one message.
constexpr uint32_t kMaxSegments = 512;
// Messages up to this size take heap memory of their announced size at
// once; larger ones get mapped memory that grows as their bytes arrive.
constexpr size_t kHeapMessageBytes = 64 * 1024;
// Bytes read ahead of the message being read.
constexpr size_t kReadAheadBytes = BoundedMessageStream::kReadAheadBytes;
// The first mapping of a large message.
constexpr size_t kFirstMappingBytes = 256 * 1024;
// How far ahead of the bytes received a large message's pages are made
// resident, in one call rather than one page fault per page: a peer can
// make this side hold at most this much more than it has sent.
constexpr size_t kPopulateAheadBytes = 4 * 1024 * 1024;
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

uint32_t LittleEndian32(const kj::byte* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The segments of a message laid out one after the other in `words`.
kj::Array<kj::ArrayPtr<const word>> Segments(const SegmentTable& table, kj::ArrayPtr<const word> words) {
  auto segments = kj::heapArray<kj::ArrayPtr<const word>>(table.sizes.size());
  size_t at = 0;
  for (size_t i = 0; i < table.sizes.size(); ++i) {
    segments[i] = words.slice(at, at + table.sizes[i]);
    at += table.sizes[i];
  }
  return segments;
}

// A checked message with what its segments live in.
kj::Own<capnp::MessageReader> MakeReader(kj::Array<kj::ArrayPtr<const word>> segments, capnp::ReaderOptions options) {
  {
    // The check reads everything once; it gets a reader of its own so that
    // the message keeps its whole traversal allowance for its real reader.
    capnp::SegmentArrayMessageReader check(segments, options);
    CheckElementsCarryBytes(check);
  }
  kj::Own<capnp::MessageReader> reader = kj::heap<capnp::SegmentArrayMessageReader>(segments, options);
  return reader.attach(kj::mv(segments));
}

void CheckPointer(capnp::AnyPointer::Reader pointer);

void CheckStruct(capnp::AnyStruct::Reader s) {
  for (capnp::AnyPointer::Reader p : s.getPointerSection()) CheckPointer(p);
}

void CheckList(capnp::AnyList::Reader list) {
  if (list.size() == 0) return;
  switch (list.getElementSize()) {
    case capnp::ElementSize::VOID:
      KJ_FAIL_REQUIRE("message holds a list of elements that take no bytes");
    case capnp::ElementSize::POINTER:
      for (capnp::AnyPointer::Reader p : list.as<capnp::List<capnp::AnyPointer>>()) CheckPointer(p);
      return;
    case capnp::ElementSize::INLINE_COMPOSITE: {
      auto structs = list.as<capnp::List<capnp::AnyStruct>>();
      capnp::AnyStruct::Reader first = structs[0];
      bool has_pointers = first.getPointerSection().size() != 0;
      if (first.getDataSection().size() == 0 && !has_pointers)
        KJ_FAIL_REQUIRE("message holds a list of elements that take no bytes");
      if (has_pointers)
        for (capnp::AnyStruct::Reader s : structs) CheckStruct(s);
      return;
    }
    default:
      return;  // bits and bytes: each element is on the wire
  }
}

void CheckPointer(capnp::AnyPointer::Reader pointer) {
  switch (pointer.getPointerType()) {
    case capnp::PointerType::STRUCT:
      CheckStruct(pointer.getAs<capnp::AnyStruct>());
      return;
    case capnp::PointerType::LIST:
      CheckList(pointer.getAs<capnp::AnyList>());
      return;
    default:
      return;
  }
}

[[noreturn]] void ThrowDisconnected(const char* what) {
  kj::throwFatalException(KJ_EXCEPTION(DISCONNECTED, what));
}

}  // namespace

// The words of one message: the heap for small ones; for large ones an
// anonymous mapping that only grows (mremap, no copying) when bytes have
// filled what it holds, whose pages are made resident a few megabytes ahead
// of the bytes received, and which is unmapped with the message.
class MessageBuffer {
 public:
  explicit MessageBuffer(size_t total_bytes) : total_(total_bytes) {
    if (total_ <= kHeapMessageBytes) {
      heap_ = kj::heapArray<word>(total_ / kWordBytes);
      data_ = reinterpret_cast<kj::byte*>(heap_.begin());
      capacity_ = total_;
    } else {
      Map(std::min(total_, kFirstMappingBytes));
    }
  }
  ~MessageBuffer() {
    if (mapped_) ::munmap(data_, capacity_);
  }
  MessageBuffer(const MessageBuffer&) = delete;
  MessageBuffer& operator=(const MessageBuffer&) = delete;

  kj::byte* data() { return data_; }
  size_t capacity() const { return capacity_; }
  size_t total() const { return total_; }

  // Makes room for more bytes (up to the message's size).
  void Grow() {
    size_t wanted = std::min(total_, capacity_ * 2);
    void* moved = ::mremap(data_, capacity_, wanted, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<kj::byte*>(moved);
    capacity_ = wanted;
    if (populated_ > capacity_) populated_ = capacity_;
    Advise();
  }

  // The end of the room the next read may fill: resident pages only, so
  // that the copy from the socket does not stop at each new page.  Heap
  // buffers are used as they are.
  size_t ReadableEnd(size_t filled) {
    if (!mapped_) return capacity_;
    if (populated_ <= filled) {
      size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
      size_t from = filled / page * page;
      size_t to = std::min(capacity_, filled + kPopulateAheadBytes);
      // Without the call (older systems) the pages come one fault at a time.
      ::madvise(data_ + from, to - from, MADV_POPULATE_WRITE);
      populated_ = to;
    }
    return populated_;
  }

  kj::ArrayPtr<const word> words() const {
    return kj::arrayPtr(reinterpret_cast<const word*>(data_), total_ / kWordBytes);
  }

 private:
  void Map(size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<kj::byte*>(p);
    capacity_ = bytes;
    mapped_ = true;
    Advise();
  }

  // Large pages where the system offers them on request: fewer pages to
  // fault in and to map for a message of many megabytes.
  void Advise() { ::madvise(data_, capacity_, MADV_HUGEPAGE); }

  size_t total_;
  kj::Array<word> heap_;
  kj::byte* data_ = nullptr;
  size_t capacity_ = 0;
  size_t populated_ = 0;  // mapped buffers: bytes made resident from the start
  bool mapped_ = false;
};

size_t SegmentTableBytes(kj::ArrayPtr<const kj::byte> first_word) {
  KJ_REQUIRE(first_word.size() >= kWordBytes);
  uint64_t count = uint64_t{LittleEndian32(first_word.begin())} + 1;
  KJ_REQUIRE(count <= kMaxSegments, "message has too many segments", count);
  // The count, then one size per segment, padded to whole words.
  return static_cast<size_t>((4 * (1 + count) + kWordBytes - 1) / kWordBytes * kWordBytes);
}

SegmentTable ReadSegmentTable(kj::ArrayPtr<const kj::byte> table, uint64_t limit_words) {
  KJ_REQUIRE(table.size() >= kWordBytes && table.size() == SegmentTableBytes(table), "malformed segment table");
  uint64_t count = uint64_t{LittleEndian32(table.begin())} + 1;
  KJ_REQUIRE(count <= kMaxSegments, "message has too many segments", count);
  SegmentTable out;
  out.sizes = kj::heapArray<uint32_t>(count);
  for (uint64_t i = 0; i < count; ++i) {
    out.sizes[i] = LittleEndian32(table.begin() + 4 * (i + 1));
    out.total_words += out.sizes[i];
  }
  KJ_REQUIRE(out.total_words <= limit_words, "message is larger than the limit", out.total_words, limit_words);
  return out;
}

void CheckElementsCarryBytes(capnp::MessageReader& message) {
  CheckPointer(message.getRoot<capnp::AnyPointer>());
}

kj::Own<capnp::MessageReader> ReadFlatMessage(kj::ArrayPtr<const kj::byte> bytes, capnp::ReaderOptions options) {
  KJ_REQUIRE(bytes.size() >= kWordBytes, "message too short");
  size_t table_bytes = SegmentTableBytes(bytes);
  KJ_REQUIRE(bytes.size() >= table_bytes, "message too short");
  SegmentTable table = ReadSegmentTable(bytes.slice(0, table_bytes), options.traversalLimitInWords);
  KJ_REQUIRE((bytes.size() - table_bytes) / kWordBytes >= table.total_words, "message too short");
  // Copied so that the words are aligned whatever `bytes` is.
  auto words = kj::heapArray<word>(table.total_words);
  if (table.total_words) std::memcpy(words.begin(), bytes.begin() + table_bytes, words.size() * kWordBytes);
  kj::Own<capnp::MessageReader> reader = MakeReader(Segments(table, words), options);
  return reader.attach(kj::mv(words));
}

// Bytes read off the stream beyond the message being read: small messages,
// and a message with the start of the next one, come in one read.
class BoundedMessageStream::ReadAhead {
 public:
  kj::byte* begin() { return bytes_ + begin_; }
  size_t size() const { return end_ - begin_; }
  void Consume(size_t n) {
    begin_ += n;
    if (begin_ == end_) begin_ = end_ = 0;
  }
  // Room after the buffered bytes, with them moved to the front first.
  kj::ArrayPtr<kj::byte> Room() {
    if (begin_) {
      std::memmove(bytes_, bytes_ + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    return kj::arrayPtr(bytes_ + end_, sizeof bytes_ - end_);
  }
  void Added(size_t n) { end_ += n; }

 private:
  kj::byte bytes_[kReadAheadBytes];
  size_t begin_ = 0, end_ = 0;
};

// Small messages queued for the one write that carries them all.
struct BoundedMessageStream::WriteBatch {
  kj::Vector<kj::byte> bytes;
};

BoundedMessageStream::BoundedMessageStream(kj::AsyncIoStream& stream, ReadLimits limits)
    : stream_(stream),
      writer_(stream),
      limits_(std::move(limits)),
      ahead_(kj::heap<ReadAhead>()),
      writes_(kj::Promise<void>(kj::READY_NOW).fork()) {}

BoundedMessageStream::~BoundedMessageStream() noexcept(false) = default;

kj::Promise<size_t> BoundedMessageStream::Read(kj::byte* into, size_t min, size_t max, kj::Duration timeout,
                                               bool unlimited) {
  kj::Promise<size_t> read = stream_.tryRead(into, min, max);
  if (!limits_.timer || unlimited) return read;
  return limits_.timer->timeoutAfter(timeout, kj::mv(read));
}

kj::Promise<bool> BoundedMessageStream::Fill(size_t n, bool first) {
  if (ahead_->size() >= n) return true;
  bool between_messages = first && ahead_->size() == 0;
  bool unlimited = between_messages && limits_.may_idle && limits_.may_idle();
  kj::ArrayPtr<kj::byte> room = ahead_->Room();
  size_t wanted = n - ahead_->size();
  return Read(room.begin(), between_messages ? 1 : wanted, room.size(),
              between_messages ? limits_.idle_timeout : limits_.stall_timeout, unlimited)
      .then([this, n, between_messages](size_t got) -> kj::Promise<bool> {
        if (got == 0 && between_messages) return false;  // the peer closed between messages
        if (got == 0) ThrowDisconnected("peer closed the connection inside a message");
        ahead_->Added(got);
        return Fill(n, false);
      });
}

kj::Promise<kj::Maybe<capnp::MessageReaderAndFds>> BoundedMessageStream::tryReadMessage(
    kj::ArrayPtr<kj::AutoCloseFd>, capnp::ReaderOptions options, kj::ArrayPtr<word>) {
  // What one message being read holds; it lives until the message is complete or dropped.
  struct Incoming {
    SegmentTable segments;
    kj::Own<MessageBuffer> buffer;
    size_t filled = 0;
  };
  auto incoming = kj::heap<Incoming>();
  Incoming& in = *incoming;
  auto result =
      Fill(kWordBytes, true)
          .then([this](bool any) -> kj::Promise<bool> {
            if (!any) return false;
            return Fill(SegmentTableBytes(kj::arrayPtr(ahead_->begin(), kWordBytes)), false);
          })
          .then([this, &in, options](bool any) -> kj::Promise<bool> {
            if (!any) return false;
            size_t table_bytes = SegmentTableBytes(kj::arrayPtr(ahead_->begin(), kWordBytes));
            in.segments = ReadSegmentTable(kj::arrayPtr(ahead_->begin(), table_bytes), options.traversalLimitInWords);
            ahead_->Consume(table_bytes);
            size_t total = static_cast<size_t>(in.segments.total_words) * kWordBytes;
            in.buffer = kj::heap<MessageBuffer>(total);
            if (in.buffer->capacity() == total && total <= kReadAheadBytes) {
              // A small message comes whole through the read-ahead.
              return Fill(total, false).then([this, &in, total](bool) {
                if (total) std::memcpy(in.buffer->data(), ahead_->begin(), total);
                ahead_->Consume(total);
                in.filled = total;
                return true;
              });
            }
            // A large one takes what has arrived of it, then reads straight into its buffer.
            size_t taken = std::min(ahead_->size(), in.buffer->capacity());
            std::memcpy(in.buffer->data(), ahead_->begin(), taken);
            ahead_->Consume(taken);
            in.filled = taken;
            return ReadBody(in.buffer.get(), &in.filled).then([]() { return true; });
          })
          .then([&in, options](bool any) -> kj::Maybe<capnp::MessageReaderAndFds> {
            if (!any) return nullptr;
            kj::Own<capnp::MessageReader> reader = MakeReader(Segments(in.segments, in.buffer->words()), options);
            return capnp::MessageReaderAndFds{reader.attach(kj::mv(in.buffer)), nullptr};
          });
  return result.attach(kj::mv(incoming));
}

kj::Promise<void> BoundedMessageStream::ReadBody(MessageBuffer* buffer, size_t* filled) {
  if (*filled == buffer->total()) return kj::READY_NOW;
  if (*filled == buffer->capacity()) buffer->Grow();
  return Read(buffer->data() + *filled, 1, buffer->ReadableEnd(*filled) - *filled, limits_.stall_timeout, false)
      .then([this, buffer, filled](size_t got) {
        if (got == 0) ThrowDisconnected("peer closed the connection inside a message");
        *filled += got;
        return ReadBody(buffer, filled);
      });
}

kj::Promise<void> BoundedMessageStream::Recorded(kj::Promise<void> write) {
  return write.catch_([this](kj::Exception&& e) {
    // Messages after a failed write fail with its reason, which ends the connection.
    write_failure_ = kj::cp(e);
    kj::throwFatalException(kj::mv(e));
  });
}

kj::Promise<void> BoundedMessageStream::writeMessage(kj::ArrayPtr<const int>,
                                                     kj::ArrayPtr<const kj::ArrayPtr<const word>> segments) {
  KJ_IF_MAYBE(failure, write_failure_) { return kj::cp(*failure); }
  size_t table_bytes = (4 * (1 + segments.size()) + kWordBytes - 1) / kWordBytes * kWordBytes;
  size_t bytes = table_bytes;
  for (auto segment : segments) bytes += segment.size() * kWordBytes;
  if (bytes > kBatchedMessageBytes) {
    // A large message goes after everything queued before it, straight from
    // its segments; small ones after it start a batch of their own.
    batch_ = nullptr;
    writes_ = Recorded(writes_.addBranch().then([this, segments]() { return writer_.writeMessage(nullptr, segments); }))
                  .fork();
    return writes_.addBranch();
  }
  if (!batch_) {
    // The batch is written once nothing else is left to run on this turn of
    // the loop, so that messages sent together (a call and the release of
    // the previous answer, say) leave in one write.
    auto batch = kj::heap<WriteBatch>();
    batch_ = batch.get();
    writes_ = Recorded(writes_.addBranch().then([this, batch = kj::mv(batch)]() mutable {
                return kj::evalLast([this, batch = kj::mv(batch)]() mutable {
                  if (batch_ == batch.get()) batch_ = nullptr;
                  kj::Array<kj::byte> bytes = batch->bytes.releaseAsArray();
                  auto written = stream_.write(bytes.begin(), bytes.size());
                  return written.attach(kj::mv(bytes));
                });
              })).fork();
  }
  kj::Vector<kj::byte>& out = batch_->bytes;
  size_t at = out.size();
  out.resize(at + bytes);
  kj::byte* table = out.begin() + at;
  std::memset(table, 0, table_bytes);
  auto put32 = [](kj::byte* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<kj::byte>(v >> (8 * i));
  };
  put32(table, static_cast<uint32_t>(segments.size() - 1));
  for (size_t i = 0; i < segments.size(); ++i) put32(table + 4 * (i + 1), static_cast<uint32_t>(segments[i].size()));
  kj::byte* body = table + table_bytes;
  for (auto segment : segments) {
    std::memcpy(body, segment.begin(), segment.size() * kWordBytes);
    body += segment.size() * kWordBytes;
  }
  return kj::READY_NOW;
}

kj::Promise<void> BoundedMessageStream::writeMessages(
    kj::ArrayPtr<kj::ArrayPtr<const kj::ArrayPtr<const word>>> messages) {
  kj::Promise<void> last = kj::READY_NOW;
  for (auto message : messages) last = writeMessage(nullptr, message);
  return last;
}

kj::Maybe<int> BoundedMessageStream::getSendBufferSize() { return writer_.getSendBufferSize(); }

kj::Promise<void> BoundedMessageStream::end() {
  batch_ = nullptr;
  writes_ = writes_.addBranch().then([this]() { return writer_.end(); }).fork();
  return writes_.addBranch();
}

}  // namespace vostel::remote
