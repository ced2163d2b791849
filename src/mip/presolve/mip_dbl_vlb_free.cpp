// Variable lower bounds x >= rho l over free literals. A literal l (a
// binary y, or 1 - y) is free when its bound row is the only row that
// raising l tightens and its cost does not oppose raising it: some optimum
// then has l = 1 exactly when x >= rho. So
//  - literals of equal ratio can be equal: each follower's bound row
//    becomes l_head = l_follower;
//  - literals of ratios rho_1 < ... < rho_G can be ordered: the first
//    bound row becomes x >= rho_1 l_1 + sum_j (rho_j - rho_j-1) l_j and the
//    others the order rows l_j <= l_j-1 (the sum then telescopes to the
//    largest rho whose literal is 1).
// Rows that lack room are left, with the room requested in the working
// record's room counters. Nothing is pushed.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "mip/presolve/mip_dbl_passes.h"
#include "mip/presolve/mip_entry_insert.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr double kMinStep = 1e-5;  // ratios closer than this (but not equal) stop the chain

using entries = std::vector<std::pair<int, double>>;

// The term c l as column entries; the constant it moves to the right-hand
// side of a <= row goes to *shift.
void add_literal(entries &e, const vlb_literal &l, double c, double *shift) {
  if (l.comp) {
    e.push_back({l.col, -c});
    *shift -= c;
  } else {
    e.push_back({l.col, c});
  }
}

// Asks for room for a rewrite of row i that gains k entries.
void request_room(predata *pd, int i, int k, const std::vector<std::pair<int, int>> &need) {
  if (!pd->rowroom || !pd->colroom) return;
  if (k > 0) pd->rowroom[i] += k;
  for (auto [j, n] : need) pd->colroom[j] += n;
  ++pd->nroomreq;
}

// Writes row i as sum <= rhs (or = rhs).
void write_row(predata *pd, presize *ps, int i, const entries &e, double rhs, int type,
               std::vector<char> &seen) {
  lpdata *lp = pd->lp;
  rewrite_row(pd, ps, i, e);
  lp->rowtype[i] = type;
  pd->rhs[i] = rhs;
  lp->rowclass[i] = static_cast<char>(RCLS_MIXED);
  flag_unsafe(lp, i);
  refresh_row(pd, i);
  seen[i] = 1;
}

// Each follower's bound row becomes l_head - l_follower = 0. 1 when one did.
int link_equal_ratios(predata *pd, presize *ps, const std::vector<vlb_literal> &lits,
                      std::vector<char> &seen) {
  int changed = 0;
  size_t head = 0;
  for (size_t t = 1; t < lits.size(); ++t) {
    if (std::fabs(lits[t].ratio - lits[head].ratio) > pd->par.ztol) {
      head = t;
      continue;
    }
    entries e;
    double shift = 0.0;
    add_literal(e, lits[head], 1.0, &shift);
    add_literal(e, lits[t], -1.0, &shift);
    // x's entry gives way to the head's: the row keeps its length.
    const std::vector<std::pair<int, int>> need{{lits[head].col, 1}};
    if (!make_rewrite_room(pd, lits[t].row, 0, need)) {
      request_room(pd, lits[t].row, 0, need);
      continue;
    }
    write_row(pd, ps, lits[t].row, e, shift, 0, seen);
    changed = 1;
  }
  return changed;
}

// The chain over literals of increasing ratio. 1 when written.
int chain(predata *pd, presize *ps, int x, const std::vector<vlb_literal> &lits,
          std::vector<char> &seen) {
  const size_t G = lits.size();
  const int B = lits[0].row;
  // Room: B gains G - 1 terms; l_1 and l_G one entry each, the middle ones two.
  std::vector<std::pair<int, int>> need;
  for (size_t t = 0; t < G; ++t) need.push_back({lits[t].col, (t > 0) + (t + 1 < G)});
  if (!make_rewrite_room(pd, B, static_cast<int>(G) - 1, need)) {
    request_room(pd, B, static_cast<int>(G) - 1, need);
    return 0;
  }
  // Order rows first: l_j - l_j-1 <= 0 in the bound rows of l_2 .. l_G.
  for (size_t t = 1; t < G; ++t) {
    entries e;
    double shift = 0.0;
    add_literal(e, lits[t], 1.0, &shift);
    add_literal(e, lits[t - 1], -1.0, &shift);
    write_row(pd, ps, lits[t].row, e, shift, 1, seen);
  }
  // B: -x + rho_1 l_1 + sum (rho_j - rho_j-1) l_j <= 0.
  entries e{{x, -1.0}};
  double shift = 0.0;
  add_literal(e, lits[0], lits[0].ratio, &shift);
  for (size_t t = 1; t < G; ++t) add_literal(e, lits[t], lits[t].ratio - lits[t - 1].ratio, &shift);
  write_row(pd, ps, B, e, shift, 1, seen);
  return 1;
}

}  // namespace

bool vlb_literal_free(const predata *pd, const vlb_literal &l, const std::vector<char> &seen) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  int pos = 0, neg = 0;
  for (int p = ac->starts[l.col]; p < ac->starts[l.col + 1]; ++p) {
    const int i = ac->indices[p];
    if (ac->values[p] == 0.0 || !row_live(lp, i)) continue;
    const int t = lp->rowtype[i];
    if (seen[i] || row_nl(lp, i) || (t != 1 && t != -1)) return false;
    ++(ac->values[p] * t > 0 ? pos : neg);
  }
  const double w = pd->cost[l.col] * lp->objsign, zt = pd->par.ztol;
  return l.comp ? neg == 1 && w >= -zt : pos == 1 && w <= zt;
}

int agg_rows_replace_LB_clique(predata *pd, presize *ps, int x,
                               const std::vector<vlb_literal> &lits, std::vector<char> &seen) {
  if (lits.size() < 2) return 0;
  bool followers = false, small_step = false;
  for (size_t t = 1; t < lits.size(); ++t) {
    const double d = lits[t].ratio - lits[t - 1].ratio;
    if (d <= pd->par.ztol) followers = true;
    else if (d < kMinStep) small_step = true;
  }
  if (followers) return link_equal_ratios(pd, ps, lits, seen);
  if (small_step) return 0;
  return chain(pd, ps, x, lits, seen);
}
