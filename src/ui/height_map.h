// The heights of the lines of a word-wrapped text view, in rows: for each line
// how many rows it takes at the current width, either measured (the line has
// been laid out) or estimated from its length. Answers where a line starts
// and which line shows at a given row without laying out the lines before
// it, so that a view of millions of lines lays out only what it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ui {

class HeightMap {
 public:
  struct Position {
    std::size_t line = 0;
    std::int64_t rowInLine = 0;  // 0 for the first row of the line
  };

  std::size_t Count() const { return rows_.size(); }
  std::int64_t TotalRows() const;

  std::int64_t Rows(std::size_t line) const { return rows_[line] & kRowsMask; }
  bool Measured(std::size_t line) const { return (rows_[line] & kMeasured) != 0; }

  // Adds a last line of `rows` rows (an estimate).
  void Append(std::int64_t rows);
  // Replaces the `count` lines from `first` with `newLines` lines whose
  // height is not known yet; `estimate(i)` gives the rows of new line i.
  template <typename Estimate>
  void Replace(std::size_t first, std::size_t count, std::size_t newLines, Estimate estimate) {
    std::vector<std::uint32_t> added(newLines);
    for (std::size_t i = 0; i < newLines; ++i) added[i] = Clamp(estimate(i));
    Splice(first, count, added);
  }
  // Sets the height of `line`, measured by a layout.
  void SetMeasured(std::size_t line, std::int64_t rows);
  void Clear();
  // Bytes held, with spare capacity.
  std::size_t MemoryUsage() const;

  // The first row of `line` (line == Count() gives TotalRows()).
  std::int64_t RowOf(std::size_t line) const;
  // The line showing at `row`, clamped to the text: a row past the end gives
  // the last row of the last line. Count() must be above 0.
  Position At(std::int64_t row) const;

 private:
  static constexpr std::uint32_t kMeasured = 0x80000000u;
  static constexpr std::uint32_t kRowsMask = 0x7FFFFFFFu;
  static constexpr std::size_t kBlock = 1024;

  static std::uint32_t Clamp(std::int64_t rows);
  void Splice(std::size_t first, std::size_t count, const std::vector<std::uint32_t>& added);
  void RebuildBlocks(std::size_t fromBlock);
  void EnsurePrefix() const;

  std::vector<std::uint32_t> rows_;        // per line: rows, and kMeasured
  std::vector<std::int64_t> blockRows_;    // rows of each block of kBlock lines
  mutable std::vector<std::int64_t> blockStart_;  // first row of each block
  mutable std::size_t validPrefix_ = 0;    // blocks whose blockStart_ is right
};

}  // namespace ui
