// The main() of every GoogleTest program: tells the tests where the source
// and build trees are (they start programs, load libraries and read samples
// from there), unless the environment already says so.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("VOSTEL_SOURCE_DIR", VOSTEL_TEST_SOURCE_DIR, /*overwrite=*/0);
  setenv("VOSTEL_BINARY_DIR", VOSTEL_TEST_BINARY_DIR, /*overwrite=*/0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
