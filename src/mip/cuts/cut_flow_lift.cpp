// The lifting functions of the flow cover cuts and the family's work arrays.
//
// Both flow cover builders lift the arcs outside the cover from the sorted
// capacities of the cover's large arcs: M_0 >= ... the prefix sums (M_k the
// sum of the k + 1 largest), lambda the cover's excess. An arc of amount z
// outside the cover costs the cover at least f(z): h lambda on the flat
// pieces [M_(h-1), M_h - lambda] and (h + 1) lambda - (M_h - z) on the
// slopes, capped at v, the most the row can carry. liftc2 returns -f(z);
// liftc1 gives an inflow that has its own binary the pair (1, -beta) of the
// slope through its capacity, kept only when it helps at the point.
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_flow.h"
#include "mip/cuts/cut_flow_impl.h"

namespace {
constexpr int kFirstArcs = 64;  // arcs the first sizing of a pass allows for
}  // namespace

void flow_work::size_for(int terms) {
  if (terms > cap) cap = terms;
}

void flow_work::ready(int terms) {
  if (sized >= terms) return;
  // Rows are short next to the extended column count: arrays of the whole
  // capacity would come from fresh heap pages at every pass.
  sized = std::min(cap, std::max({terms, 2 * sized, kFirstArcs}));
  const size_t L = static_cast<size_t>(sized) + 1;
  // Every attempt writes an arc's entries when it builds the arc set.
  for (auto *v : {&col, &kind, &status, &inC, &mark, &sw_bin, &order, &rep}) scratch_size(*v, L);
  for (auto *v : {&a, &capy, &flow, &shift, &sw, &ratio, &bincoef, &flowmult, &seq, &brk})
    scratch_size(*v, L);
  scratch_size(cut_ind, 2 * L), scratch_size(cut_val, 2 * L);
  scratch_size(row_ind, L + 1), scratch_size(row_val, L + 1);
}

double liftc2(const double *M, const double *A, int r, double z, double v, double lambda,
              double tol) {
  if (r <= 0) return 0;
  const double Mr = M[r - 1];
  if (z > v) return Mr - v - r * lambda;
  if (z > Mr - lambda) return Mr - z - r * lambda;
  int h = r - 1;
  for (int k = 0; k < r; ++k)
    if (z < M[k] - (A ? A[k] : 0.0) + tol) {
      h = k;
      break;
    }
  if (z > M[h] - lambda) return M[h] - z - (h + 1) * lambda;
  return -h * lambda;
}

lift_pair liftc1(const double *M, int r, double z, double xi, double y, double v, double lambda,
                 double tol) {
  return flowcov::lift_inflow(M, r, z, xi, y, v, lambda, tol);
}

bool flow_marks_clear(int n, const cutgenar *cg) {
  if (!cg->vb_mark) return true;
  for (int j = 0; j < n; ++j)
    if (cg->vb_mark[j] != 0) return false;
  return true;
}

bool flow_marks_clear(const bnbdata *bnb, const cutgenar *cg) {
  return flow_marks_clear(bnb->lp.n, cg);
}
