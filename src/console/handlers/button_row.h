// Finding a button's row in a handler family's table, while compiling.
//
// A family whose buttons differ only in data is one routine over one table;
// each row names its button by the TForm1 member that holds it. A handler
// picks its row with RowOf<&TForm1::Button>(table): the lookup runs in the
// compiler, so a button without a row (or a typo) does not build, and a
// click costs no search.
#pragma once

#include <cstddef>

namespace console {

template <auto Button, class Row, std::size_t N>
consteval const Row& RowOf(const Row (&table)[N]) {
  const Row* found = nullptr;
  for (const Row& row : table) {
    if (row.button != Button) continue;
    if (found) throw "two rows for this button";
    found = &row;
  }
  if (!found) throw "no row for this button";
  return *found;
}

}  // namespace console
