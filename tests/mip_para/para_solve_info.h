// What the parallel-search tests read back from a solved model: whether the
// rounds shared the work out, and the thread-count parameters the search
// holds at 1 inside its slaves and must put back.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "tarvo.h"

namespace tarvo_test {

constexpr int kThreadLoadInfo = 11368;  // per-thread shares of the MIP search's work
constexpr int kThreadIds[] = {5398, 1048, 1047, 3168, 2543, 6438, 6648, 8014, 8523, 1049};

// True when at least two threads had a share of the search's work
// ("|p0%|p1%|...|"): the rounds ran and some slave worked off the caller.
inline bool rounds_ran(ZQmodel *m) {
  char load[256] = "";
  ZQgetInfo(m, kThreadLoadInfo, load);
  const std::string text(load);
  int busy = 0;
  for (size_t at = text.find('|'); at != std::string::npos && at + 1 < text.size();
       at = text.find('|', at + 1))
    busy += std::atoi(text.c_str() + at + 1) > 0;
  return busy >= 2;
}

// The thread-count parameters of m, in the order of kThreadIds.
inline std::vector<int> thread_params(ZQmodel *m) {
  std::vector<int> v;
  for (int id : kThreadIds) {
    int p = -1;
    ZQgetModelIntParameter(m, id, &p);
    v.push_back(p);
  }
  return v;
}

}  // namespace tarvo_test
