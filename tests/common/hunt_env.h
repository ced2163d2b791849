// Settings of the random hunts that the suite runs on a fixed set: an
// environment variable changes a seed, a model count or a level for longer
// runs outside the suite.
#pragma once

#include <cstdlib>

namespace tarvo_test {

// The integer value of environment variable `name`, or `fallback` when it
// is unset or empty.
inline int env_int(const char *name, int fallback) {
  const char *v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

}  // namespace tarvo_test
