// Host's view: the public header compiles on its own and the exported
// functions link against the shared library.
#include "tarvo.h"

#include <gtest/gtest.h>

TEST(PublicHeader, TicIsExportedAndMonotone) {
  double a = ZQgetTic();
  volatile double x = 0;
  for (int i = 0; i < 100000; ++i) x = x + i;
  double b = ZQgetTic();
  EXPECT_GE(b, a);
}
