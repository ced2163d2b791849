// Early tightening of a freshly created child (do_dual_tig_node): the working
// model moves from the node being processed to the child, integer bound
// tightening propagates the child's branching change, and reduced-cost fixing
// with the root's and the last trusted dual data narrows further. Bounds the
// rounds moved are recorded at the child (bin-node entries for 0/1 columns,
// folded or side nodes otherwise), and the working model moves back, so the
// child's relaxation starts from the tighter bounds while the caller finds the
// model where it left it.
//
// Only rounds that reduced-cost fixing carried are kept: tightening alone is
// done again by the node pre-check before the child is solved.
#include <algorithm>
#include <vector>

#include "mip/bnb/bnbdata.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/tree.h"

namespace {

// Integer bounds by integer position.
struct int_bounds {
  std::vector<int> lb, ub;  // lower and upper
};

int_bounds take(const bnbdata *bnb) {
  return {{bnb->ip.ilb, bnb->ip.ilb + bnb->ip.nint}, {bnb->ip.iub, bnb->ip.iub + bnb->ip.nint}};
}

void put_back(bnbdata *bnb, const int_bounds &s) {
  std::vector<int> cols(static_cast<size_t>(bnb->ip.nint) + 1);
  std::vector<double> vals(static_cast<size_t>(bnb->ip.nint) + 1);
  bnb_restore_int_bounds(bnb, s.lb.data(), s.ub.data(), cols.data(), vals.data(), 1);
}

// Reduced-cost fixing over the current integer bounds with one set of dual
// data: fixings made, negative when the bounds are infeasible.
int rc_fix(bnbdata *bnb, const double *d, double base, const std::vector<double> &lo,
           const std::vector<double> &up) {
  return bnb_try_fixe_on_local_use_dual(bnb, d, bnb->ip.ilb, bnb->ip.iub, lo.data(), up.data(),
                                        base);
}

// The rounds on the child's bounds: -1 infeasible, else the number of
// rounds that reduced-cost fixing with the point's data carried (0: keep
// nothing). *R receives the bounds before the rounds.
int tighten_rounds(bnbdata *bnb, int child, int rounds, const int_bounds &S, int_bounds *R) {
  const modification &m = bnb->pool.nodes[child].mod;
  const int jfixed = (m.kind == MOD_INT_UB || m.kind == MOD_INT_LB) ? m.index : -1;
  const int worklen = bnb->ip.nint + bnb->lp.n + bnb->lp.m + 1;
  std::vector<int> work(static_cast<size_t>(worklen));
  // Continuous bounds derived on the way hold for the child only: copies.
  std::vector<double> lo(bnb->lb, bnb->lb + bnb->lp.n), up(bnb->ub, bnb->ub + bnb->lp.n);
  const tight_state *t = tight_get(bnb);
  const bool root_data = bnb->have_root_data && bnb->root_dj && t && t->root_dual_ok;
  const bool point_data = bnb->rc_kept && bnb->rc_saved;
  // Every round propagates from the branching column against the bounds
  // saved before the first one, so binaries fixed by the reduced-cost steps
  // in between are followed through the conflict graph as well.
  std::vector<int> slb = S.lb, sub = S.ub;
  int i = 0;
  for (;;) {
    int nfixed = 0;
    const int d = bnb_bound_tighting(bnb, &nfixed, work.data(), worklen, jfixed, slb.data(),
                                     sub.data(), lo.data(), up.data());
    if (d < 0) return -1;
    if (root_data && (d > 0 || i > 0) && rc_fix(bnb, bnb->root_dj, t->root_dual_obj, lo, up) < 0)
      return -1;
    if (i == 0) *R = S;
    if (!point_data) break;
    const int e = rc_fix(bnb, bnb->rc_saved, bnb->rc_dualobj, lo, up);
    if (e < 0) return -1;
    if (e == 0) break;
    if (++i >= rounds) break;
  }
  return i;
}

}  // namespace

int do_dual_tig_node(bnbdata *bnb, int child, int rounds) {
  const int g = bnb->at_node;
  if (g < 0 || child < 0 || child == g || bnb->ip.nint == 0) return 0;
  int infeasible = -1;
  if (node_constructLP(g, child, bnb, &infeasible, 1000)) return -2;
  int result = 0;
  if (infeasible == -1) {
    const int_bounds S = take(bnb);
    int_bounds R;
    const int i = tighten_rounds(bnb, child, std::max(rounds, 1), S, &R);
    if (i < 0) {
      put_back(bnb, S);
      result = -1;
    } else if (i > 0) {
      const int_bounds F = take(bnb);
      put_back(bnb, S);
      result = do_tree_fixing(bnb, child, R.lb.data(), R.ub.data(), F.lb.data(), F.ub.data());
    } else {
      put_back(bnb, S);
    }
  }
  if (node_constructLP(child, g, bnb, nullptr, 1001)) return -2;
  return result;
}
