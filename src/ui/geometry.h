// Positions, sizes and fonts of a form laid out in design units, and their
// scaling to the resolution of the screen the form is shown on.
#pragma once

#include <string>

namespace ui {

// A rectangle relative to the form's client area. In a form's layout table the
// numbers are design units (pixels at the form's design resolution).
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const Rect&, const Rect&) = default;
};

// A font as a layout table gives it: the family, the character height in
// pixels at the design resolution (the em height, without internal leading),
// and the weight.
struct FontSpec {
  std::string family{};
  int pixelHeight = 0;
  bool bold = false;

  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// The factor that turns design units into screen pixels: screen DPI divided
// by design DPI (96 / 120 = 0.8 on an ordinary monitor for a form designed at
// 120 DPI).
class Scaling {
 public:
  Scaling(double screenDpi, int designDpi);

  // Each length and each coordinate is multiplied and rounded on its own, the
  // way the original platform scales a form when it loads it.
  int Length(int designUnits) const;
  Rect Apply(const Rect& designRect) const;

 private:
  double factor_;
};

}  // namespace ui
