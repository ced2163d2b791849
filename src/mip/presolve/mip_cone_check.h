// Cone checks after the linear reductions. The linear passes fix and remove
// columns without looking at the cones; this step, per cone, bounds the one
// member the fixed ones then determine, proves the model infeasible,
// resolves the cone, or brings removed members back as fixed columns so the
// cone can go whole into the reduced model.
#pragma once

#include <vector>

#include "mip/presolve/presolve_data.h"

struct ZQmodel;

// One cone as loaded: type 'Q', 'R', 'E' or 'P', power a of a 'P' cone,
// member columns (the head first). readable is false when its data could
// not be read.
struct cone_members {
  char type = 'Q';
  double alpha = 0.0;
  std::vector<int> cols;
  bool readable = true;
};

// Per-cone status after the check.
constexpr int CONE_KEPT = 0;       // the cone goes on into the reduced model
constexpr int CONE_RESOLVED = -1;  // settled here, or its data unreadable

// 0 nothing changed, 1 changed (a bound, a restored member, a resolved
// cone), -1 infeasible, 3 a postsolve push failed. status gets one entry
// per cone.
int check_cone_list(predata *pd, presize *ps, poststack *st, const std::vector<cone_members> &cones,
                    std::vector<int> &status);
// The same over the model's cones (0 at once without cones).
int check_cones(predata *pd, ZQmodel *model, presize *ps, poststack *st, std::vector<int> &status);

// Brings removed column j back as a fixed column of no cost, its stale
// matrix entries cleared (its rows hold its value in their sides).
void restore_fixed_col(predata *pd, presize *ps, int j);
