/*
 * Builds IVostelObject's operation metadata at compile time by expanding the operation table
 * twice: first into one ParamInfo array per called operation, then into the 171-entry kOperations
 * array. The lookups index kOperations by position minus one, and static asserts confirm that
 * order.
 */
#include "vostel/operations.h"

#include <array>

#include "vostel/operation_table.h"

namespace vostel {
namespace {

// Each params span in kOperations points into these arrays, so they must be defined before
// kOperations.
#define VOSTEL_PARAMS_OF(position, name, ...) \
  constexpr ParamInfo k##name##Params[] = {VOSTEL_FOR_EACH(VOSTEL_PARAM_INFO, __VA_ARGS__)};
#define VOSTEL_NO_PARAMS(position)
VOSTEL_OPERATIONS(VOSTEL_PARAMS_OF, VOSTEL_NO_PARAMS)
#undef VOSTEL_PARAMS_OF
#undef VOSTEL_NO_PARAMS

#define VOSTEL_INFO_OF(position, name, ...) OperationInfo{position, #name, k##name##Params, true},
#define VOSTEL_RESERVED_INFO(position) OperationInfo{position, "Reserved" #position, {}, false},
constexpr std::array<OperationInfo, kOperationCount> kOperations = {
    VOSTEL_OPERATIONS(VOSTEL_INFO_OF, VOSTEL_RESERVED_INFO)};
#undef VOSTEL_INFO_OF
#undef VOSTEL_RESERVED_INFO

constexpr bool PositionsAreInOrder() {
  for (int i = 0; i < kOperationCount; ++i)
    if (kOperations[i].position != i + 1) return false;
  return true;
}
// FindOperation and OperationOf rely on this to index by position - 1.
static_assert(PositionsAreInOrder(), "the operation table must list positions 1..171 in order");
static_assert(PositionOf(Op::GetParteneri) == 9 && PositionOf(Op::GetUM) == 169 && PositionOf(Op::Reserved171) == 171);

}  // namespace

std::span<const OperationInfo> Operations() { return kOperations; }

const OperationInfo* FindOperation(int position) {
  if (position < 1 || position > kOperationCount) return nullptr;
  return &kOperations[position - 1];
}

const OperationInfo& OperationOf(Op op) { return kOperations[PositionOf(op) - 1]; }

// This is a linear scan with exact, case-sensitive comparison; it returns the first match.
const OperationInfo* FindOperation(std::string_view name) {
  for (const OperationInfo& op : kOperations)
    if (op.name == name) return &op;
  return nullptr;
}

}  // namespace vostel
