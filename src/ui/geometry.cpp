/*
 * Turns design units into screen pixels: the factor is screen DPI over design DPI, and each value
 * is multiplied and rounded with lround.
 */
#include "ui/geometry.h"

#include <cmath>
#include <stdexcept>

namespace ui {

Scaling::Scaling(double screenDpi, int designDpi) {
  // Written as !(x > 0) so that NaN is refused as well.
  if (!(screenDpi > 0) || designDpi <= 0) {
    throw std::invalid_argument("screen and design resolution must be positive");
  }
  factor_ = screenDpi / designDpi;
}

int Scaling::Length(int designUnits) const {
  return static_cast<int>(std::lround(designUnits * factor_));
}

Rect Scaling::Apply(const Rect& r) const {
  return Rect{Length(r.left), Length(r.top), Length(r.width), Length(r.height)};
}

}  // namespace ui
