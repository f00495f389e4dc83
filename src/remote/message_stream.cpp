#include "remote/message_stream.h"

#include <capnp/any.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace vostel::remote {
namespace {

using capnp::word;

constexpr size_t kWordBytes = sizeof(word);
// Cap'n Proto's own limit on the segments of one message.
constexpr uint32_t kMaxSegments = 512;
// Messages up to this size take heap memory of their announced size at
// once; larger ones get mapped memory that grows as their bytes arrive.
constexpr size_t kHeapMessageBytes = 64 * 1024;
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

BoundedMessageStream::BoundedMessageStream(kj::AsyncIoStream& stream, ReadLimits limits)
    : stream_(stream), writer_(stream), limits_(std::move(limits)) {}

kj::Promise<size_t> BoundedMessageStream::Read(kj::byte* into, size_t min, size_t max, kj::Duration timeout,
                                               bool unlimited) {
  kj::Promise<size_t> read = stream_.tryRead(into, min, max);
  if (!limits_.timer || unlimited) return read;
  return limits_.timer->timeoutAfter(timeout, kj::mv(read));
}

kj::Promise<kj::Maybe<capnp::MessageReaderAndFds>> BoundedMessageStream::tryReadMessage(
    kj::ArrayPtr<kj::AutoCloseFd>, capnp::ReaderOptions options, kj::ArrayPtr<word>) {
  // What one message being read holds; it lives until the message is complete or dropped.
  struct Incoming {
    kj::byte first[kWordBytes];
    kj::Array<kj::byte> table;
    SegmentTable segments;
    kj::Own<MessageBuffer> buffer;
    size_t filled = 0;
  };
  auto incoming = kj::heap<Incoming>();
  Incoming& in = *incoming;
  bool may_idle = limits_.may_idle && limits_.may_idle();
  auto result =
      Read(in.first, 1, kWordBytes, limits_.idle_timeout, may_idle)
          .then([this, &in](size_t got) -> kj::Promise<bool> {
            if (got == 0) return false;  // the peer closed between messages
            if (got == kWordBytes) return true;
            return Read(in.first + got, kWordBytes - got, kWordBytes - got, limits_.stall_timeout, false)
                .then([got](size_t more) {
                  if (got + more < kWordBytes) ThrowDisconnected("peer closed the connection inside a message");
                  return true;
                });
          })
          .then([this, &in, options](bool any) -> kj::Promise<bool> {
            if (!any) return false;
            size_t table_bytes = SegmentTableBytes(kj::arrayPtr(in.first, kWordBytes));
            in.table = kj::heapArray<kj::byte>(table_bytes);
            std::memcpy(in.table.begin(), in.first, kWordBytes);
            size_t rest = table_bytes - kWordBytes;
            kj::Promise<size_t> read = rest ? Read(in.table.begin() + kWordBytes, rest, rest, limits_.stall_timeout, false)
                                            : kj::Promise<size_t>(size_t{0});
            return read.then([this, &in, rest, options](size_t got) -> kj::Promise<bool> {
              if (got < rest) ThrowDisconnected("peer closed the connection inside a message");
              in.segments = ReadSegmentTable(in.table, options.traversalLimitInWords);
              in.buffer = kj::heap<MessageBuffer>(static_cast<size_t>(in.segments.total_words) * kWordBytes);
              return ReadBody(in.buffer.get(), &in.filled).then([]() { return true; });
            });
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

kj::Promise<void> BoundedMessageStream::writeMessage(kj::ArrayPtr<const int> fds,
                                                     kj::ArrayPtr<const kj::ArrayPtr<const word>> segments) {
  return writer_.writeMessage(fds, segments);
}

kj::Promise<void> BoundedMessageStream::writeMessages(
    kj::ArrayPtr<kj::ArrayPtr<const kj::ArrayPtr<const word>>> messages) {
  return writer_.writeMessages(messages);
}

kj::Maybe<int> BoundedMessageStream::getSendBufferSize() { return writer_.getSendBufferSize(); }

kj::Promise<void> BoundedMessageStream::end() { return writer_.end(); }

}  // namespace vostel::remote
