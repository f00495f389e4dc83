// A compact list of UTF-8 lines: the text of a panel that may hold millions of
// lines. Lines live in chunks of a few thousand, each chunk one byte buffer
// plus the end offset of every line in it, so a line costs its bytes and four
// more, not an object and an allocation of its own. Editing one line
// rewrites one chunk; whole stores move into one another by their chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class LineStore {
 public:
  LineStore() = default;
  LineStore(LineStore&&) noexcept = default;
  LineStore& operator=(LineStore&&) noexcept = default;
  LineStore(const LineStore&) = default;
  LineStore& operator=(const LineStore&) = default;

  std::size_t Count() const { return count_; }
  bool Empty() const { return count_ == 0; }
  // The bytes of all lines, without any line ends.
  std::size_t Bytes() const { return bytes_; }

  // Line `index`, which must be below Count(). The view stays valid until
  // the store is changed.
  std::string_view Line(std::size_t index) const;

  // Adds `line` as one or more new last lines: every CR LF, lone CR or lone
  // LF inside it ends a line, and "" adds one empty line (as AppendAsLines).
  void Add(std::string_view line);
  // Adds the lines of `lines`, which holds whole lines each ended by '\n' and
  // no CR (the normalised form of AppendAsLines); "" adds nothing.
  void AddNormalized(std::string_view lines);
  // Moves every line of `other` to the end of this store; `other` is left
  // empty. Whole chunks are moved, not copied.
  void Splice(LineStore&& other);

  // Replaces the `count` lines from `first` (first + count <= Count()) with
  // `lines`, each one line without breaks.
  void Replace(std::size_t first, std::size_t count, std::span<const std::string> lines);

  // Removes the last line (the store must not be empty), in constant time.
  void PopBack();
  void Clear();

  // Lines [first, first + count) (within Count()), each followed by
  // `lineEnd`, appended to `out`.
  void AppendText(std::string& out, std::string_view lineEnd, std::size_t first, std::size_t count) const;

  // Calls visit(std::string_view) for lines [first, first + count).
  template <typename Visit>
  void ForEach(std::size_t first, std::size_t count, Visit visit) const {
    if (count == 0) return;
    std::size_t c = ChunkOf(first);
    std::size_t k = first - starts_[c];
    while (count > 0) {
      const Chunk& chunk = chunks_[c];
      for (; k < chunk.ends.size() && count > 0; ++k, --count) visit(chunk.LineAt(k));
      ++c;
      k = 0;
    }
  }

  // Bytes held by the store (its buffers and indexes, with their spare
  // capacity), for the record of what a panel costs.
  std::size_t MemoryUsage() const;

 private:
  struct Chunk {
    std::string text;
    std::vector<std::uint32_t> ends;  // end offset of each line in `text`

    std::string_view LineAt(std::size_t k) const {
      std::uint32_t begin = k == 0 ? 0 : ends[k - 1];
      return std::string_view(text).substr(begin, ends[k] - begin);
    }
  };

  // The chunk that holds line `index` (< Count()).
  std::size_t ChunkOf(std::size_t index) const;
  // A chunk with room for one more line of `size` bytes at the end.
  Chunk& TailFor(std::size_t size);
  void PushLine(std::string_view line);
  void Seal(Chunk& chunk);
  void Reindex(std::size_t fromChunk);

  std::vector<Chunk> chunks_;
  std::vector<std::size_t> starts_;  // index of the first line of each chunk
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace ui
