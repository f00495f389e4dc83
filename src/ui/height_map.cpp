/*
 * Keeps one 32-bit word per line, with the rows in the low 31 bits and the measured flag in the
 * top bit, plus a row sum per block of 1024 lines. The first row of each block is a prefix sum
 * filled in lazily. Edits lower validPrefix_ to where it goes stale, and EnsurePrefix recomputes
 * from there when a query needs it. RowOf and At find the block through the prefix and then walk
 * at most one block of lines.
 */
#include "ui/height_map.h"

#include <algorithm>

namespace ui {

std::uint32_t HeightMap::Clamp(std::int64_t rows) {
  // Every line takes at least one row, and a height can never reach the flag bit: 0 or -3 becomes
  // 1.
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(rows, 1, kRowsMask));
}

std::int64_t HeightMap::TotalRows() const {
  if (blockRows_.empty()) return 0;
  EnsurePrefix();
  return blockStart_.back() + blockRows_.back();
}

void HeightMap::Append(std::int64_t rows) {
  const std::uint32_t value = Clamp(rows);
  rows_.push_back(value);
  const std::size_t block = (rows_.size() - 1) / kBlock;
  if (block == blockRows_.size()) blockRows_.push_back(0);
  blockRows_[block] += value;
  validPrefix_ = std::min(validPrefix_, block + 1);
}

void HeightMap::SetMeasured(std::size_t line, std::int64_t rows) {
  const std::uint32_t value = Clamp(rows);
  const std::size_t block = line / kBlock;
  // Adjusts the block sum by the difference from the old height (3 to 5 adds 2) without resumming
  // the block.
  blockRows_[block] += static_cast<std::int64_t>(value) - Rows(line);
  rows_[line] = value | kMeasured;
  validPrefix_ = std::min(validPrefix_, block + 1);
}

void HeightMap::Splice(std::size_t first, std::size_t count, const std::vector<std::uint32_t>& added) {
  auto at = rows_.begin() + static_cast<std::ptrdiff_t>(first);
  if (count == added.size()) {
    std::copy(added.begin(), added.end(), at);
  } else {
    rows_.erase(at, at + static_cast<std::ptrdiff_t>(count));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(first), added.begin(), added.end());
  }
  // A change in line count shifts every later line into another block, so all blocks from the
  // first one touched are resummed.
  RebuildBlocks(first / kBlock);
}

void HeightMap::RebuildBlocks(std::size_t fromBlock) {
  blockRows_.resize((rows_.size() + kBlock - 1) / kBlock);
  for (std::size_t b = fromBlock; b < blockRows_.size(); ++b) {
    std::int64_t sum = 0;
    const std::size_t end = std::min(rows_.size(), (b + 1) * kBlock);
    for (std::size_t i = b * kBlock; i < end; ++i) sum += rows_[i] & kRowsMask;
    blockRows_[b] = sum;
  }
  validPrefix_ = std::min(validPrefix_, fromBlock + 1);
}

void HeightMap::EnsurePrefix() const {
  if (validPrefix_ >= blockRows_.size() && blockStart_.size() == blockRows_.size()) return;
  blockStart_.resize(blockRows_.size());
  for (std::size_t b = std::min(validPrefix_, blockStart_.size()); b < blockStart_.size(); ++b)
    blockStart_[b] = b == 0 ? 0 : blockStart_[b - 1] + blockRows_[b - 1];
  validPrefix_ = blockStart_.size();
}

void HeightMap::Clear() {
  rows_.clear();
  rows_.shrink_to_fit();
  blockRows_.clear();
  blockStart_.clear();
  validPrefix_ = 0;
}

std::size_t HeightMap::MemoryUsage() const {
  return rows_.capacity() * sizeof(std::uint32_t) + (blockRows_.capacity() + blockStart_.capacity()) * sizeof(std::int64_t);
}

std::int64_t HeightMap::RowOf(std::size_t line) const {
  if (line >= rows_.size()) return TotalRows();
  EnsurePrefix();
  const std::size_t block = line / kBlock;
  std::int64_t row = blockStart_[block];
  for (std::size_t i = block * kBlock; i < line; ++i) row += rows_[i] & kRowsMask;
  return row;
}

HeightMap::Position HeightMap::At(std::int64_t row) const {
  const std::int64_t total = TotalRows();
  // With a last line of 3 rows, any row at or past the total gives that line with rowInLine 2.
  if (row >= total) return {rows_.size() - 1, Rows(rows_.size() - 1) - 1};
  row = std::max<std::int64_t>(row, 0);
  // Block starts rise strictly because every line has at least one row, so the block just before
  // the first start above row holds row.
  auto after = std::upper_bound(blockStart_.begin(), blockStart_.end(), row);
  const auto block = static_cast<std::size_t>(after - blockStart_.begin()) - 1;
  std::int64_t start = blockStart_[block];
  std::size_t line = block * kBlock;
  while (start + Rows(line) <= row) start += Rows(line++);
  return {line, row - start};
}

}  // namespace ui
