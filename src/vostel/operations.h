// Metadata of IVostelObject's operations, derived from the operation table:
// what the frame object, the dispatcher, the call trace and the remote
// marshaller read to handle any operation without code of its own.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vostel {

inline constexpr int kOperationCount = 171;
// Vtable slot of position 1: IUnknown's three and IDispatch's four come first.
inline constexpr int kFirstOperationSlot = 7;

enum class ParamKind : unsigned char { InBstr, InLong, InVariant, OutBstr, OutLong, OutDouble, OutVariant };

constexpr bool IsOut(ParamKind k) { return k >= ParamKind::OutBstr; }
std::string_view ParamKindName(ParamKind k);

struct ParamInfo {
  ParamKind kind;
  std::string_view name;
};

struct OperationInfo {
  int position;                      // 1-based place after IDispatch's methods
  std::string_view name;             // "Reserved10" for a position kept only for order
  std::span<const ParamInfo> params; // in declaration order, ins before outs
  bool used;                         // false for the reserved positions
};

// All 171 operations, index = position - 1.
std::span<const OperationInfo> Operations();
// The operation at `position` (1..171); nullptr when out of range.
const OperationInfo* FindOperation(int position);
// The operation named `name` exactly; nullptr when there is none.
const OperationInfo* FindOperation(std::string_view name);

}  // namespace vostel
