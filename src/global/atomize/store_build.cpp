// Builders on an instruction store shared by the reformulations (store_build.h).
#include "global/atomize/store_build.h"

#include <algorithm>
#include <cmath>

int store_add_variable(Instruction &st, double lb, double ub) {
  VariableTable &v = st.vars;
  const size_t j = static_cast<size_t>(v.count);
  // A vector already longer than count is left as it is, so slot j may hold old values and is
  // assigned explicitly below.
  auto grow = [&](auto &vec, auto fill) {
    if (vec.size() <= j) vec.resize(j + 1, fill);
  };
  grow(v.tags, 0), grow(v.lb, 0.0), grow(v.ub, 0.0), grow(v.start, 0.0), grow(v.types, 'C');
  if (!v.work.empty()) grow(v.work, 0.0);
  v.tags[j] = -(v.nadded + 1);
  v.lb[j] = lb, v.ub[j] = ub, v.types[j] = 'C';
  // Bounds [2, 5] give 2, [-4, -1] give -1 and [-1, 3] give 0.
  v.start[j] = std::fmax(lb, std::fmin(ub, 0.0));
  ++v.nadded;
  v.cap = std::max(v.cap, v.count + 1);
  return v.count++;
}
