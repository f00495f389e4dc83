// What an array value may be wherever it travels: the limits of the remote
// transport, which whatever builds arrays for a caller (the scenario mode,
// say) checks too, so that a value it accepts can reach the console.
#pragma once

#include <cstdint>

namespace vostel {

// Arrays have one or two dimensions.
inline constexpr unsigned kMaxArrayDims = 2;
// Elements of one array (Cap'n Proto's limit for one list).
inline constexpr uint64_t kMaxArrayElements = (uint64_t{1} << 29) - 1;

}  // namespace vostel
