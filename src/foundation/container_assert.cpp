// Failure path of the container precondition checks.
#include "foundation/container_assert.h"

#include <cstdio>
#include <cstdlib>

void found_assert_fail(const char *cond, const char *file, int line) {
  std::fprintf(stderr, "Assertion failed: %s (%s:%d)\n", cond, file, line);
  std::fflush(stderr);
  std::abort();
}
