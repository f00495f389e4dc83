// Metadata of IVostelObject's operations, derived from the operation table:
// what the frame object, the dispatcher, the call trace and the remote
// marshaller read to handle any operation without code of its own.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "vostel/operation_table.h"

namespace vostel {

// IVostelObject's operations by name, each with its interface position as
// value (Op::GetParteneri == 9); the positions kept only for order are
// Op::Reserved10 and so on. Tables of the console and the server name their
// operations with these, never with bare positions.
enum class Op : int {
#define VOSTEL_OP_NAME(position, name, ...) name = position,
#define VOSTEL_OP_RESERVED(position) Reserved##position = position,
  VOSTEL_OPERATIONS(VOSTEL_OP_NAME, VOSTEL_OP_RESERVED)
#undef VOSTEL_OP_NAME
#undef VOSTEL_OP_RESERVED
};

constexpr int PositionOf(Op op) { return static_cast<int>(op); }

// The operations the console calls (every one but the reserved positions),
// in interface order: what a server must answer.
inline constexpr Op kCalledOperations[] = {
#define VOSTEL_OP_CALLED(position, name, ...) Op::name,
#define VOSTEL_OP_SKIPPED(position)
    VOSTEL_OPERATIONS(VOSTEL_OP_CALLED, VOSTEL_OP_SKIPPED)
#undef VOSTEL_OP_CALLED
#undef VOSTEL_OP_SKIPPED
};

inline constexpr int kOperationCount = 171;
// Vtable slot of position 1: IUnknown's three and IDispatch's four come first.
inline constexpr int kFirstOperationSlot = 7;

enum class ParamKind : unsigned char { InBstr, InLong, InVariant, OutBstr, OutLong, OutDouble, OutVariant };

constexpr bool IsOut(ParamKind k) { return k >= ParamKind::OutBstr; }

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
// The operation `op` names.
const OperationInfo& OperationOf(Op op);
// The operation named `name` exactly; nullptr when there is none.
const OperationInfo* FindOperation(std::string_view name);

}  // namespace vostel
