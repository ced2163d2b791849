// Branching priorities derived at the root. The row classification fills a
// priority array from the row structure (knapsack equalities lift their
// dominant column); here it is adjusted by the equality-row rule of the
// working data, slack-like columns (single-row, cost-free, in an inequality)
// are pushed below every other column, binaries are lifted above general
// integers when these dominate the model, and the array is kept only when it
// says something (some non-zero entry). The user's priorities, when the model
// carries them, are added on top; with BRANCH_PRIO 2 they alone are used.
// The search itself currently uses the user's priorities alone (see
// kDeriveBranchPriorities). The branching step reads bnb->prio group by
// group (highest first).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mip/bnb/bnb_internal.h"
#include "mip/data/lpdata_classify.h"
#include "model/model.h"

namespace {

// Derived priorities steer the search hard (a top group of one column is
// branched on without a strong-branching choice). Measured over small
// benchmark models they made the search slower overall (binaries forced
// before general integers tripled the time of a model of both), so the
// search branches by the user's priorities alone; the derivation stays
// available to the branching step through bnb_derive_branch_priorities.
constexpr bool kDeriveBranchPriorities = false;

// Facts gathered in one pass over the columns.
struct prio_scan {
  // sums
  long long S = 0;        // sum of |P[j]| after the class rules
  int pm = 0;             // min(0, smallest P[j])
  // integer columns
  int flagged = 0;        // integer columns flagged as implied by set rows
  int least_bin = -1;     // least P over binary-range columns (-1 none)
  int largest_other = -1; // largest P over the other integer columns (-1 none)
  bool has_bin = false;   // a binary-range column exists
  bool has_other = false; // a general-integer column exists
};

bool binary_range(const bnbdata *bnb, int k) { return bnb->ip.iub[k] == bnb->ip.ilb[k] + 1; }

// Slack-like columns of classes 3/4/21/22: one nonzero, no cost, in an
// inequality that is not treated as an equality.
bool slack_like(const bnbdata *bnb, int j, double c) {
  const lpdata &lp = bnb->lp;
  if (!lp.acol || std::abs(c) > bnb->zero_tol) return false;
  const int b = lp.acol->starts[j];
  if (lp.acol->starts[j + 1] - b != 1) return false;
  const int i = lp.acol->indices[b];
  return std::abs(lp.rowtype[i]) == 1 && !(lp.rowflags[i] & ROWF_EQLIKE);
}

// Class rules of the columns and the statistics of the result.
prio_scan apply_class_rules(bnbdata *bnb, int *P) {
  const lpdata &lp = bnb->lp;
  const int n = lp.n;
  int pmin = 0;
  for (int j = 0; j < n; ++j) pmin = std::min(pmin, P[j]);
  prio_scan s;
  for (int j = 0; j < n; ++j) {
    const double c = bnb->model->cost ? bnb->model->cost[j] : 0.0;
    const int cls = lp.colclass ? lp.colclass[j] : 0;
    if (cls == 3 || cls == 4 || cls == 21 || cls == 22) {
      if (slack_like(bnb, j, c)) P[j] = std::min(P[j], pmin - 1);
    } else if (cls == 14 || cls == 15) {
      if (std::abs(c) <= bnb->zero_tol) P[j] = pmin < 0 ? pmin : -1;
    } else if (cls == 12 || cls == 13) {
      P[j] = std::min(P[j], -1);
    }
    s.S += std::abs(P[j]);
    s.pm = std::min(s.pm, P[j]);
    const int k = bnb->ip.intmap[j];
    if (k < 0) continue;
    if (lp.colflags && (lp.colflags[j] & COLF_IMPLINT)) ++s.flagged;
    if (binary_range(bnb, k)) {
      s.least_bin = s.has_bin ? std::min(s.least_bin, P[j]) : P[j];
      s.has_bin = true;
    } else {
      s.largest_other = s.has_other ? std::max(s.largest_other, P[j]) : P[j];
      s.has_other = true;
    }
  }
  return s;
}

void lift_binaries(bnbdata *bnb, int *P, const prio_scan &s) {
  const int d = 1 + (std::max(s.largest_other, 0) - std::max(s.least_bin, 0));
  for (int j = 0; j < bnb->lp.n; ++j) {
    const int k = bnb->ip.intmap[j];
    if (k >= 0 && binary_range(bnb, k)) P[j] += d;
  }
}

// Range sum of the general integers (infinite bounds as stored).
double other_range(const bnbdata *bnb) {
  double R = 0;
  for (int k = 0; k < bnb->ip.nint; ++k)
    if (!binary_range(bnb, k)) R += static_cast<double>(bnb->ip.iub[k]) - bnb->ip.ilb[k];
  return R;
}

// Rules 4 to 6 over the scan; returns whether S counts as non-zero.
bool lift_rules(bnbdata *bnb, int *P, prio_scan &s) {
  bool nonzero = s.S != 0;
  const int n = bnb->lp.n;
  bool ran4 = false;
  if (2 * s.flagged > bnb->ip.nint) {
    const int v = s.least_bin - 1;
    for (int j = 0; j < n; ++j)
      if (bnb->ip.intmap[j] >= 0 && (bnb->lp.colflags[j] & COLF_IMPLINT)) P[j] = v;
    s.pm = std::min(s.pm, v);
    nonzero = ran4 = true;
  }
  if (bnb->branch_prio == 4 && s.has_other && (s.has_bin || ran4) &&
      s.least_bin <= s.largest_other) {
    lift_binaries(bnb, P, s);
    nonzero = true;
  }
  int nb = 0;
  for (int k = 0; k < bnb->ip.nint; ++k) nb += binary_range(bnb, k);
  const double R = other_range(bnb);
  if ((nb < 30 && R > 5.0 * nb) || (bnb->ip.nint - nb > 5 * nb)) lift_binaries(bnb, P, s);
  return nonzero;
}

}  // namespace

bool bnb_derive_branch_priorities(bnbdata *bnb, int *P) {
  lpdata &lp = bnb->lp;
  lpdata_set_varpriority_eq(&lp, &bnb->ip, bnb->lb, bnb->ub, bnb->model, lp.rowclass, P,
                            bnb->relax.x);
  prio_scan s = apply_class_rules(bnb, P);
  if (!lift_rules(bnb, P, s)) return false;
  if (s.pm < 0)
    for (int j = 0; j < lp.n; ++j) P[j] -= s.pm;
  return true;
}

void bnb_set_branch_priorities(bnbdata *bnb, int *P) {
  if (!P) return;
  const int n = bnb->lp.n;
  const int *user = bnb->model->nvars == n ? bnb->model->var_priority : nullptr;
  if (kDeriveBranchPriorities && bnb->branch_prio != 2 && bnb_derive_branch_priorities(bnb, P)) {
    if (user)
      for (int j = 0; j < n; ++j) P[j] += user[j];
    bnb->prio = P, bnb->prio_owned = 1;
    return;
  }
  if (user) {
    std::memcpy(P, user, sizeof(int) * static_cast<size_t>(n));
    bnb->prio = P, bnb->prio_owned = 2;
  } else {
    std::free(P);
    bnb->prio = nullptr, bnb->prio_owned = 0;
  }
}
