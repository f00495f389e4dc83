#include "ui/geometry.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ui {
namespace {

struct LengthCase {
  double screenDpi;
  int design;
  int expected;
};

class ScalingLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ScalingLength, MultipliesAndRoundsEachLength) {
  const auto& c = GetParam();
  EXPECT_EQ(Scaling(c.screenDpi, 120).Length(c.design), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    DesignedAt120Dpi, ScalingLength,
    ::testing::Values(LengthCase{96, 1419, 1135},  // client width: 1135.2
                      LengthCase{96, 958, 766},    // client height: 766.4
                      LengthCase{96, 14, 11},      // form font: 11.2
                      LengthCase{96, 15, 12},      // Button36's font: exactly 12
                      LengthCase{96, 22, 18},      // 17.6 rounds up
                      LengthCase{96, 0, 0}, LengthCase{120, 1419, 1419}, LengthCase{144, 958, 1150},
                      LengthCase{192, 14, 22}));

TEST(Scaling, AppliesToEveryFieldOfARectangleSeparately) {
  // A button of the console's layout: 902, 574, 196 x 22 at 120 DPI.
  Rect scaled = Scaling(96, 120).Apply(Rect{902, 574, 196, 22});
  // 721.6, 459.2, 156.8, 17.6. Rounding the right edge (878.4) and taking
  // the width from it would give 156 instead of 157.
  EXPECT_EQ(scaled, (Rect{722, 459, 157, 18}));
}

TEST(Scaling, RejectsResolutionsThatAreNotPositive) {
  EXPECT_THROW(Scaling(0, 120), std::invalid_argument);
  EXPECT_THROW(Scaling(96, 0), std::invalid_argument);
}

}  // namespace
}  // namespace ui
