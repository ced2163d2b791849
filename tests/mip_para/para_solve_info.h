// What the parallel-search tests read back from a solved model: whether the
// rounds shared the work out, and the thread-count parameters the search
// holds at 1 inside its slaves and must put back.
#pragma once

#include <vector>

#include "model/model.h"
#include "tarvo.h"

namespace tarvo_test {

constexpr int kThreadIds[] = {5398, 1048, 1047, 3168, 2543, 6438, 6648, 8014, 8523, 1049};

// True when at least two threads did slave work: the rounds ran and some
// slave worked off the caller. Read from the threads' busy times, not from
// the load item's rounded shares ("|p0%|p1%|...|"), where a thread with
// under half a percent of the work reads 0% (which happened under load).
inline bool rounds_ran(ZQmodel *m) {
  const ZQmipsol *s = m->mipsol;
  if (!s || !s->thread_load) return false;
  int busy = 0;
  for (int t = 0; t < s->mip_threads; ++t) busy += s->thread_load[t] > 0;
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
