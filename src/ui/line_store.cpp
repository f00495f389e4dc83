#include "ui/line_store.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace ui {

namespace {

// A chunk holds at most this many lines, and is closed before a line would
// take it past kChunkBytes (a longer line gets a chunk of its own). Editing a
// line rewrites its chunk, so the bound keeps a keystroke cheap; the line
// count keeps the per-chunk index small.
constexpr std::size_t kChunkLines = 4096;
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

}  // namespace

std::size_t LineStore::ChunkOf(std::size_t index) const {
  auto after = std::upper_bound(starts_.begin(), starts_.end(), index);
  return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

std::string_view LineStore::Line(std::size_t index) const {
  std::size_t c = ChunkOf(index);
  return chunks_[c].LineAt(index - starts_[c]);
}

void LineStore::Seal(Chunk& chunk) {
  // Growth by doubling may leave up to half a buffer unused; a closed chunk
  // gives it back unless the waste is small.
  if (chunk.text.capacity() > chunk.text.size() + chunk.text.size() / 8) chunk.text.shrink_to_fit();
  if (chunk.ends.capacity() > chunk.ends.size() + chunk.ends.size() / 8) chunk.ends.shrink_to_fit();
}

LineStore::Chunk& LineStore::TailFor(std::size_t size) {
  if (!chunks_.empty()) {
    Chunk& tail = chunks_.back();
    bool full = tail.ends.size() >= kChunkLines || (!tail.ends.empty() && tail.text.size() + size > kChunkBytes);
    if (!full) return tail;
    Seal(tail);
  }
  // Lines tend to look like the ones before them: the new chunk starts with
  // room for as many bytes as the last one took.
  std::size_t expected = chunks_.empty() ? std::min(kChunkBytes, (size + 1) * 64) : chunks_.back().text.size();
  chunks_.emplace_back();
  chunks_.back().text.reserve(std::max(expected, size));
  starts_.push_back(count_);
  return chunks_.back();
}

void LineStore::PushLine(std::string_view line) {
  if (line.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("line too long");
  Chunk& chunk = TailFor(line.size());
  chunk.text.append(line);
  chunk.ends.push_back(static_cast<std::uint32_t>(chunk.text.size()));
  ++count_;
  bytes_ += line.size();
}

void LineStore::Add(std::string_view line) {
  // Most lines hold no break: two vectorised searches settle that.
  const bool plain = line.empty() || (std::memchr(line.data(), '\n', line.size()) == nullptr &&
                                      std::memchr(line.data(), '\r', line.size()) == nullptr);
  if (plain) {
    PushLine(line);
    return;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c != '\r' && c != '\n') continue;
    PushLine(line.substr(start, i - start));
    if (c == '\r' && i + 1 < line.size() && line[i + 1] == '\n') ++i;
    start = i + 1;
  }
  PushLine(line.substr(start));
}

void LineStore::AddNormalized(std::string_view lines) {
  const char* p = lines.data();
  const char* end = p + lines.size();
  while (p < end) {
    const auto* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (nl == nullptr) nl = end;  // a last line without its '\n' still counts
    PushLine(std::string_view(p, static_cast<std::size_t>(nl - p)));
    p = nl + 1;
  }
}

void LineStore::Splice(LineStore&& other) {
  if (other.Empty()) return;
  if (Empty()) {
    *this = std::move(other);
    other.Clear();
    return;
  }
  if (other.count_ < kChunkLines) {
    // A few lines are copied, so that many small additions do not leave
    // the store in many small chunks.
    other.ForEach(0, other.count_, [this](std::string_view line) { PushLine(line); });
  } else {
    Seal(chunks_.back());
    for (Chunk& chunk : other.chunks_) {
      starts_.push_back(count_);
      count_ += chunk.ends.size();
      bytes_ += chunk.text.size();
      chunks_.push_back(std::move(chunk));
    }
  }
  other.Clear();
}

void LineStore::Replace(std::size_t first, std::size_t count, std::span<const std::string> lines) {
  if (first > count_ || count > count_ - first) throw std::out_of_range("LineStore::Replace");
  if (chunks_.empty()) {
    for (const auto& line : lines) PushLine(line);
    return;
  }
  // The chunks that hold the replaced lines (or the last one, when lines
  // are added at the end) are rebuilt from their kept lines and the new ones.
  const std::size_t c0 = first < count_ ? ChunkOf(first) : chunks_.size() - 1;
  const std::size_t c1 = count > 0 ? ChunkOf(first + count - 1) : c0;
  LineStore rebuilt;
  for (std::size_t k = 0; k < first - starts_[c0]; ++k) rebuilt.PushLine(chunks_[c0].LineAt(k));
  for (const auto& line : lines) rebuilt.PushLine(line);
  const Chunk& last = chunks_[c1];
  for (std::size_t k = first + count - starts_[c1]; k < last.ends.size(); ++k) rebuilt.PushLine(last.LineAt(k));
  if (!rebuilt.chunks_.empty()) Seal(rebuilt.chunks_.back());

  std::size_t removedBytes = 0;
  std::size_t removedLines = 0;
  for (std::size_t c = c0; c <= c1; ++c) {
    removedBytes += chunks_[c].text.size();
    removedLines += chunks_[c].ends.size();
  }
  auto from = chunks_.begin() + static_cast<std::ptrdiff_t>(c0);
  chunks_.erase(from, chunks_.begin() + static_cast<std::ptrdiff_t>(c1 + 1));
  chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(c0), std::make_move_iterator(rebuilt.chunks_.begin()),
                 std::make_move_iterator(rebuilt.chunks_.end()));
  count_ = count_ - removedLines + rebuilt.count_;
  bytes_ = bytes_ - removedBytes + rebuilt.bytes_;
  Reindex(c0);
}

void LineStore::Reindex(std::size_t fromChunk) {
  starts_.resize(chunks_.size());
  for (std::size_t c = fromChunk; c < chunks_.size(); ++c)
    starts_[c] = c == 0 ? 0 : starts_[c - 1] + chunks_[c - 1].ends.size();
}

void LineStore::PopBack() {
  Chunk& tail = chunks_.back();
  const std::string_view last = tail.LineAt(tail.ends.size() - 1);
  bytes_ -= last.size();
  tail.text.resize(tail.text.size() - last.size());
  tail.ends.pop_back();
  --count_;
  if (tail.ends.empty()) {
    chunks_.pop_back();
    starts_.pop_back();
  }
}

void LineStore::Clear() {
  chunks_.clear();
  chunks_.shrink_to_fit();
  starts_.clear();
  starts_.shrink_to_fit();
  count_ = 0;
  bytes_ = 0;
}

void LineStore::AppendText(std::string& out, std::string_view lineEnd, std::size_t first, std::size_t count) const {
  if (first == 0 && count == count_) out.reserve(out.size() + bytes_ + count * lineEnd.size());
  ForEach(first, count, [&](std::string_view line) {
    out.append(line);
    out.append(lineEnd);
  });
}

std::size_t LineStore::MemoryUsage() const {
  std::size_t total = chunks_.capacity() * sizeof(Chunk) + starts_.capacity() * sizeof(std::size_t);
  for (const Chunk& chunk : chunks_) total += chunk.text.capacity() + chunk.ends.capacity() * sizeof(std::uint32_t);
  return total;
}

}  // namespace ui
