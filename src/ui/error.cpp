/*
 * Builds the out-of-bounds message with the rejected index embedded.
 */
#include "ui/error.h"

namespace ui {

ListIndexError::ListIndexError(int index)
    : Error("List index out of bounds (" + std::to_string(index) + ")"), index_(index) {}

}  // namespace ui
