// General disaggregation cuts ("DISAGG").
//
// A disaggregation row (a variable-upper-bound row: classes 7, 19, 27, and
// 20 with a zero right-hand side) ties columns x_c >= 0 to one binary z: with
// z at its off value the row forces them to 0 (every other term has a
// non-negative oriented coefficient and lower bound 0, and the oriented
// right-hand side net of fixed columns is 0, or a_z when z enters with a
// positive coefficient and is read complemented). setup_disagg_marker
// records for each such column the row that switches it (the one whose
// binary gives it the smallest bound z u_c at the point).
//
// Another row s a x <= s b that holds two or more columns switched by the
// same row, all with positive coefficients M, leaves them the room
// J = s b - (the least activity of all its other terms); that room is also
// their bound when z is on, and with z off they are 0:
//   sum_group M x - J z <= 0   (sum_group M x + J z <= J for a complemented z).
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_disagg.h"
#include "mip/data/lpdata_classify.h"

namespace {

constexpr double kBigBound = 1e8;  // a relevant bound beyond it makes the room infinite

bool binary(const search_view &sv, const cutgenar *cg, int j) {
  return sv.ip->intmap[j] >= 0 && cg->col_lb[j] == 0 && cg->col_ub[j] == 1;
}
bool fixed(const cutgenar *cg, int j) { return cg->col_lb[j] == cg->col_ub[j]; }

bool disagg_row_class(const search_view &sv, const cutgenar *cg, int r) {
  const int cls = sv.lp->rowclass[r];
  return cls == RCLS_VUB || cls == RCLS_VUB_EXACT || cls == RCLS_VUB_LOOSE ||
         (cls == RCLS_TIGHT1BIN && std::fabs(cg->row_rhs[r]) < sv.zero_tol);
}

bool cut_row_class(int cls) {
  return cls == RCLS_MIXED || cls == RCLS_CONT || cls == RCLS_INT_CONT || cls == RCLS_TIGHT1BIN ||
         cls == RCLS_CONT_EQ || cls == RCLS_INT_GEN || cls == RCLS_VUB_LOOSE ||
         cls == RCLS_INT_UNIT || cls == RCLS_INT_2CONT || cls == RCLS_CARD;
}

// The switching binary of disaggregation row r when its off value forces
// the row's other columns to 0; -1 otherwise. *comp: z enters with a
// positive oriented coefficient (its off value is 1).
int forcing_switch(const search_view &sv, const cutgenar *cg, int r, bool *comp) {
  const lmat *ar = sv.lp->arow;
  const double o = sv.lp->rowtype[r] == LPD_ROW_GE ? -1.0 : 1.0;
  int z = -1;
  double az = 0;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int j = ar->indices[p];
    if (fixed(cg, j)) continue;
    if (z < 0 && binary(sv, cg, j)) {
      z = j, az = o * ar->values[p];
      continue;
    }
    if (o * ar->values[p] < 0 || cg->col_lb[j] != 0) return -1;
  }
  if (z < 0 || az == 0) return -1;
  *comp = az > 0;
  const double off_rhs = o * cg->row_rhs[r] - (*comp ? az : 0.0);
  return std::fabs(off_rhs) <= sv.zero_tol ? z : -1;
}

}  // namespace

void setup_disagg_marker(cut_ctx *ctx, cutgenar *cg, const double *x, disagg_marks *dm) {
  const search_view &sv = ctx->view;
  const lmat *ar = sv.lp->arow;
  const int n = sv.lp->n, m = sv.lp->m;
  dm->col_row.assign(n, -1);
  dm->row_switch.assign(m, 0);
  // A column's best bound is read only once it has a row.
  const auto best = std::make_unique_for_overwrite<double[]>(n);
  for (int r = 0; r < m; ++r) {
    if (sv.lp->rowtype[r] == LPD_ROW_FREE || !disagg_row_class(sv, cg, r)) continue;
    bool comp = false;
    const int z = forcing_switch(sv, cg, r, &comp);
    if (z < 0) continue;
    const double zb = comp ? 1 - x[z] : x[z];
    for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
      const int c = ar->indices[p];
      if (c == z || fixed(cg, c) || binary(sv, cg, c)) continue;
      const double bound = zb * cg->col_ub[c];
      if (dm->col_row[c] >= 0 && !(best[c] > bound)) continue;
      dm->col_row[c] = r, best[c] = bound;
      dm->row_switch[r] = comp ? -(z + 1) : z + 1;
    }
  }
}

namespace {

struct group {
  int row;          // the owning disaggregation row
  int members = 0, positive = 0;
  double value = 0;  // sum M x of members not yet enforced
};

struct gen_env {
  cut_ctx *ctx;
  cutgenar *cg;
  const double *x;
  const disagg_marks *dm;
  int limit, *counter;
  double viol;
  int mode;
  bool fixedkeep;
};

// Whether row r read with orientation s has two positive terms on columns
// that another row switches: a group with two positive members needs them.
bool may_group(const gen_env &E, int r, double s) {
  const lmat *ar = E.ctx->view.lp->arow;
  const cutgenar *cg = E.cg;
  const int *owner = E.dm->col_row.data();
  int found = 0;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int j = ar->indices[p], o = owner[j];
    found += o >= 0 && o != r && cg->col_lb[j] == 0 && s * ar->values[p] > 0 && !fixed(cg, j);
    if (found >= 2) return true;
  }
  return false;
}

// The room J of row r read with orientation s and its groups; false when
// a relevant bound is infinite or no group has two positive members.
bool row_groups(const gen_env &E, int r, double s, double *J, std::vector<group> &groups) {
  if (!may_group(E, r, s)) return false;
  const search_view &sv = E.ctx->view;
  const lmat *ar = sv.lp->arow;
  const cutgenar *cg = E.cg;
  groups.clear();
  double room = s * cg->row_rhs[r];
  bool usable = false;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int j = ar->indices[p];
    const double M = s * ar->values[p];
    if (fixed(cg, j)) {
      if (!E.fixedkeep) room -= M * cg->col_lb[j];
      continue;
    }
    const int owner = E.dm->col_row[j];
    if (owner >= 0 && owner != r && cg->col_lb[j] == 0) {
      auto it = std::find_if(groups.begin(), groups.end(),
                             [&](const group &g) { return g.row == owner; });
      if (it == groups.end()) it = groups.insert(groups.end(), group{owner});
      const bool enforced = E.ctx->col_pass && (E.ctx->col_pass[j] & CUT_MARK_DISAGG);
      if (!enforced) it->value += E.x[j] * M;
      ++it->members;
      if (M > 0 && ++it->positive >= 2) usable = true;
    }
    const double bound = M >= 0 ? cg->col_lb[j] : cg->col_ub[j];
    if (!(M >= 0 ? bound > -kBigBound : bound < kBigBound)) return false;
    room -= M * bound;
  }
  *J = room;
  return usable;
}

// Files the cut of group g in row r; the funnel's answer, 0 when the group
// was passed over.
int group_cut(gen_env &E, int r, double s, double J, const group &g, bool tests) {
  const search_view &sv = E.ctx->view;
  const lmat *ar = sv.lp->arow;
  const cutgenar *cg = E.cg;
  const int R = E.dm->row_switch[g.row];
  const int z = std::abs(R) - 1;
  std::vector<int> ind;
  std::vector<double> val;
  bool all_enforced = true;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int j = ar->indices[p];
    if (fixed(cg, j) || E.dm->col_row[j] != g.row || cg->col_lb[j] != 0) continue;
    const double M = s * ar->values[p];
    if (tests && cg->col_ub[j] * M + sv.zero_tol < J) return 0;
    if (!(E.ctx->col_pass && (E.ctx->col_pass[j] & CUT_MARK_DISAGG))) all_enforced = false;
    ind.push_back(j), val.push_back(M);
  }
  if (tests && all_enforced) return 0;
  // The binary in column order among the members.
  const size_t at = std::lower_bound(ind.begin(), ind.end(), z) - ind.begin();
  ind.insert(ind.begin() + at, z);
  val.insert(val.begin() + at, R < 0 ? J : -J);
  const double rhs = R < 0 ? J : 0.0;
  const int got = bnb_add_cut(E.ctx, E.limit, 1, static_cast<int>(ind.size()), ind.data(),
                              val.data(), sv.zero_tol, rhs, E.counter, 0, nullptr, 0, "DISAGG");
  if (got == CUT_FILED && E.ctx->col_pass)
    for (int j : ind) E.ctx->col_pass[j] |= CUT_MARK_DISAGG;
  return got;
}

// Orientation of row r: -1 for >=, +1 for <=; for an equality the sign its
// switched columns share, 0 when they do not.
double orientation(const gen_env &E, int r) {
  const search_view &sv = E.ctx->view;
  const int type = sv.lp->rowtype[r];
  if (type != LPD_ROW_EQ) return type == LPD_ROW_GE ? -1.0 : 1.0;
  const lmat *ar = sv.lp->arow;
  int pos = 0, neg = 0, other = 0;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int j = ar->indices[p];
    if (fixed(E.cg, j)) continue;
    if (E.dm->col_row[j] < 0 || E.cg->col_lb[j] != 0) ++other;
    else if (ar->values[p] > 0) ++pos;
    else ++neg;
  }
  if (other) return 0;
  if (pos && !neg) return 1;
  if (neg && !pos) return -1;
  return 0;
}

double literal_value(const gen_env &E, int R) {
  const int z = std::abs(R) - 1;
  return R < 0 ? 1 - E.x[z] : E.x[z];
}

}  // namespace

int find_gen_disagg_cuts(cut_ctx *ctx, cutgenar *cg, const int *order, int start, int end,
                         int limit, int *counter, double viol, const double *x, int fixedkeep,
                         int mode, cut_stats *stats) {
  const search_view &sv = ctx->view;
  if (!sv.lp->arow) return 0;
  if (sv.abs_cut_tol > 0) viol = sv.abs_cut_tol;
  disagg_marks dm;
  setup_disagg_marker(ctx, cg, x, &dm);
  if (std::none_of(dm.row_switch.begin(), dm.row_switch.end(), [](int v) { return v != 0; }))
    return 0;
  gen_env E{ctx, cg, x, &dm, limit, counter, viol, mode, fixedkeep != 0};
  std::vector<group> groups;
  int filed = 0;
  for (int pos = std::max(start, 0); pos < end; ++pos) {
    const int r = order ? order[pos] : pos;
    if (sv.lp->rowtype[r] == LPD_ROW_FREE || !cut_row_class(sv.lp->rowclass[r])) continue;
    const double s = orientation(E, r);
    double J = 0;
    if (s == 0 || !row_groups(E, r, s, &J, groups)) continue;
    int best = -1;
    double best_diff = viol;
    for (size_t q = 0; q < groups.size(); ++q) {
      const group &g = groups[q];
      if (g.members < 2 || (g.positive != g.members && mode < 2)) continue;
      const double diff = g.value - literal_value(E, dm.row_switch[g.row]) * J;
      if (mode == 0) {
        if (g.positive == g.members && diff > best_diff)
          best_diff = diff, best = static_cast<int>(q);
        continue;
      }
      if (g.positive != g.members || (mode == 1 && !(diff > viol))) continue;
      const int got = group_cut(E, r, s, J, g, true);
      if (got == CUT_FILED) {
        ++filed;
        if (cg->row_used) cg->row_used[r] = 1;
        if (stats) ++stats->disagg_cuts;
      } else if (got == CUT_REFUSED) {
        return filed;
      } else if (got != 0) {
        break;
      }
    }
    if (mode == 0 && best >= 0) {
      const int got = group_cut(E, r, s, J, groups[best], false);
      if (got != CUT_FILED) return filed;
      ++filed;
        if (cg->row_used) cg->row_used[r] = 1;
      if (stats) ++stats->disagg_cuts;
    }
  }
  return filed;
}
