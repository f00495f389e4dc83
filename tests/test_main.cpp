// The main() of every GoogleTest program: tells the tests where the source
// and build trees are (they start programs, load libraries and read samples
// from there), unless the environment already says so.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

void SetIfUnset(const char* name, const char* value) {
  if (std::getenv(name)) return;
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, /*overwrite=*/0);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  SetIfUnset("VOSTEL_SOURCE_DIR", VOSTEL_TEST_SOURCE_DIR);
  SetIfUnset("VOSTEL_BINARY_DIR", VOSTEL_TEST_BINARY_DIR);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
