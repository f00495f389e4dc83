// Errors raised by the GUI class layer itself. They are console errors like
// any other (com::Error), shown with what() in the standard error box.
#pragma once

#include <string>

#include "com/olecheck.h"

namespace ui {

class Error : public com::Error {
 public:
  using com::Error::Error;
};

// Raised by indexed access to the items of a list box, a memo or a string list
// with an index outside 0..Count()-1. The message is the platform's:
// "List index out of bounds (-1)".
class ListIndexError : public Error {
 public:
  explicit ListIndexError(int index);

  int Index() const { return index_; }

 private:
  int index_;
};

}  // namespace ui
