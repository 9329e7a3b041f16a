// The main of every GUI test binary: lists tests without a display (CTest's
// discovery), and needs one to run them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("GUI tests need a display (run them under tests/with-xvfb)\n", stderr);
    return 1;
  }
  return RUN_ALL_TESTS();
}
