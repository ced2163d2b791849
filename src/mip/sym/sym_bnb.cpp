// Symmetry in the branch and bound.
//
// At the start of a solve the model's symmetry group is searched (always at
// level 2, generators without presolve; the host's level setting is left as
// it was). Mode 2, and mode -1 when the group looks worth it, switch on
// orbital fixing: at a feasible node the columns branched to 1 on its path
// are collected, the orbits of the generators that keep them together are
// computed, and the free binaries of an orbit are fixed to 0 when another
// member was set to 0 on the path (to 1 when one was raised to 1). Mode 1
// files chain cuts x_a <= x_b on the members of one orbit on which the group
// acts as the full symmetric group: any feasible point has an image sorted
// on that orbit, so the cuts keep one image of every point. Cuts on several
// orbits at once, or on orbits with a smaller group, could cut off every
// image of a feasible point, so none are filed then.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "env/param_records.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"
#include "mip/sym/sym.h"
#include "mip/sym/sym_bnb.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

// Columns below which orbital fixing in the automatic mode goes without
// strong branching.
constexpr int kSmallFixingModel = 150;

SymInfo *sym(bnbdata *bnb) { return static_cast<SymInfo *>(bnb->syminfo); }

bool binary_column(const ZQmodel *m, int j) {
  const char t = m->vartype ? m->vartype[j] : 'C';
  return (t == 'B' || t == 'I') && m->lb[j] >= 0.0 && m->ub[j] <= 1.0;
}

void set_strategy_bit(bnbdata *bnb, bool on) {
  if (!bnb->model->mipsol) return;
  if (on) bnb->model->mipsol->strategy_mask |= 1;
  else bnb->model->mipsol->strategy_mask &= ~1;
}

void switch_on_orbital_fixing(bnbdata *bnb) {
  bnb->orbital_fixing = 1;
  set_strategy_bit(bnb, true);
  bnb->prelevel_tree &= ~(2 | 32 | 128);
}

// Mode -1: orbital fixing only when there are enough integer columns per
// integer orbit for the model's size. Without orbital fixing the symmetry is
// not used at all and strong branching is left as set. With it, strong
// branching is switched off on a model of fewer than 150 columns, where a
// node is cheap and the fixing prunes the tree well enough (stein27 and
// misc03 ran faster without the trials), and left as set on a larger one
// (rout is proven in about a third of the time with both, p0201 takes far
// fewer nodes). Tree cuts are switched off when orbital fixing is on, and
// otherwise on models with 100 columns or rows or in a nested search.
void automatic_mode(bnbdata *bnb) {
  const long long nz = bnb->model->nnz;
  const int limit = bnb->symmetry_nonz;
  const int norb = ZQIgetNumberOfIntOrbits(sym(bnb));
  const int r = norb > 0 ? bnb->ip.nint / norb : 0;
  const bool on = (nz <= std::min(limit, 10000) && r >= 2) ||
                  (nz > 10000 && nz <= std::min(limit, 20000) && r >= 5) ||
                  (nz > 20000 && nz <= limit && r >= 50);
  if (on) {
    switch_on_orbital_fixing(bnb);
    bnb->cutlevel_tree = 0;
    if (bnb->model->nvars < kSmallFixingModel) {
      bnb->strongbranchdonum = 0;
      bnb->strongbranchlevel = 0;
    }
    return;
  }
  bnb->symmetry_mode = 0;
  if (bnb->model->nvars >= 100 || bnb->model->ncons >= 100 || bnb->sub_level != 0)
    bnb->cutlevel_tree = 0;
}

// True when the generators, restricted to the orbit, hold transpositions
// that connect all its members: the group then acts on it as the full
// symmetric group.
bool full_symmetric_on(const SymInfo *info, const int *members, int s) {
  const int n = info->ncols;
  std::vector<int> root(static_cast<size_t>(s)), at(static_cast<size_t>(n), -1);
  for (int t = 0; t < s; ++t) {
    root[static_cast<size_t>(t)] = t;
    at[static_cast<size_t>(members[t])] = t;
  }
  auto find = [&](int x) {
    while (root[static_cast<size_t>(x)] != x) x = root[static_cast<size_t>(x)];
    return x;
  };
  int joined = 0;
  for (int g = 0; g < info->num_generators; ++g) {
    const int *gen = info->generators + static_cast<size_t>(g) * n;
    int moved[3], nm = 0;
    for (int t = 0; t < s && nm < 3; ++t)
      if (gen[members[t]] != members[t]) moved[nm++] = t;
    if (nm != 2) continue;
    const int a = find(moved[0]), b = find(moved[1]);
    if (a != b) {
      root[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
      ++joined;
    }
  }
  return joined == s - 1;
}

// Mode 1: chain cuts on the first binary orbit with a full symmetric group.
int symmetry_cuts(bnbdata *bnb) {
  const SymInfo *info = sym(bnb);
  const ZQmodel *m = bnb->model;
  const int n = info->ncols;
  if (bnb->iwork_len < 3 * n) return ZQERR_OUT_OF_MEMORY;
  int *members = bnb->iwork;
  for (int k = 0; k < info->num_col_orbits; ++k) {
    const int first = ZQIgetOrbitFirstIndex(info, k);
    if (!binary_column(m, first)) continue;
    int size = 0;
    if (int rc = ZQIgetOrbitInfo(info, nullptr, 0, k, members, &size, nullptr)) return rc;
    if (size < 2 || !full_symmetric_on(info, members, size)) continue;
    cut_ctx ctx;
    cut_ctx_init(&ctx, bnb, 0);
    int filed = 0;
    const double val[2] = {1.0, -1.0};
    for (int t = 0; t + 1 < size; ++t) {
      const int ind[2] = {members[t], members[t + 1]};
      filed = 0;
      bnb_add_cut(&ctx, 1, 1, 2, ind, val, bnb->zero_tol, 0.0, &filed, 0, nullptr, 0, "DISAGG");
    }
    return 0;  // one orbit only: cuts on more could remove every image of a point
  }
  return 0;
}

}  // namespace

int bnb_initialize_symmetry(bnbdata *bnb) {
  set_strategy_bit(bnb, false);
  bnb->orbital_fixing = 0;
  ZQmodel *m = bnb->model;
  const int mode = bnb->symmetry_mode;
  if (mode <= 0 && mode != -1) return 0;
  if (mode == -1 && m->nnz > bnb->symmetry_nonz) return 0;
  if (m->nnlp_nnz > 0 || m->nnlp_obj_nnz > 0 || m->nqc_nnz > 0 || bnb->ip.nint == 0) return 0;
  // The search runs at level 2; the host's setting is put back after it.
  BandBPam *bp = m->BandBPam_;
  const int saved_level = bp->find_symmetry_level;
  bp->find_symmetry_level = 2;
  int err = 0;
  // A nested solve's model is often a sibling's with other bounds; the top
  // solve starts with no graph kept.
  if (bnb->sub_level == 0) lsym_forget_known_graph();
  SymInfo *info = bnb->sub_level != 0 ? lsym_search_nested(m, &err) : ZQIsearchSymInfo(m, &err);
  bp->find_symmetry_level = saved_level;
  ZQIdeleteSymInfo(reinterpret_cast<SymInfo **>(&bnb->syminfo));
  bnb->syminfo = info;
  if (err) return err;
  if (!info || info->num_generators == 0) return 0;
  if (mode == -1) automatic_mode(bnb);
  else if (mode == 2) switch_on_orbital_fixing(bnb);
  else if (mode == 1) return symmetry_cuts(bnb);
  return 0;
}

void bnb_release_symmetry(bnbdata *bnb) {
  ZQIdeleteSymInfo(reinterpret_cast<SymInfo **>(&bnb->syminfo));
  // The nested solves are over with the top solve: their graph goes too.
  if (bnb->sub_level == 0) lsym_forget_known_graph();
}
