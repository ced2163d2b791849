// The light disaggregation pass of the tree's cheap cut step.
//
// At a node the member cuts of plant-location rows (x_i <= y), the
// per-column cuts of variable-upper-bound rows (x_j <= u_j z), the
// implication cuts of rows with one binary and the general disaggregation
// cuts are separated at the node's point with the node's bounds, on a
// generator view that carries only the bounds, the right-hand sides net of
// the fixed columns and the two link tables. Rows are only read when one of
// their unfixed columns is an integer of range one: otherwise the node's
// bounds give these families nothing the root did not see.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_disagg.h"
#include "mip/data/lpdata_classify.h"

namespace {

constexpr double kPassViolation = 5.5625e-5;  // least violation of the member cuts
constexpr double kGroupViolation = 0.0055625; // least violation of the group cuts
constexpr int kClassOneBinLoose = 21;          // one binary, other columns, row loose

struct tree_view {
  bnbdata *bnb = nullptr;
  cut_ctx ctx{};
  cutgenar cg{};
  std::vector<double> rhs;
  std::vector<int> lb_links, ub_links;
  std::vector<unsigned char> marks;
  std::vector<int> ind;
  std::vector<double> val, coef;
};

// The unfixed terms of row i times s; whether one is an integer of range 1.
bool gather(tree_view &V, int i, double s, int *k) {
  const bnbdata *bnb = V.bnb;
  const lmat *ar = bnb->lp.arow;
  bool unit_int = false;
  *k = 0;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int j = ar->indices[p];
    if (bnb->lb[j] == bnb->ub[j]) continue;
    V.ind[*k] = j, V.val[(*k)++] = s * ar->values[p];
    if (bnb->ip.intmap[j] >= 0 && bnb->ub[j] - bnb->lb[j] == 1) unit_int = true;
  }
  return unit_int;
}

int binaries(const tree_view &V, int k) {
  int nb = 0;
  for (int t = 0; t < k; ++t) {
    const int j = V.ind[t];
    nb += V.bnb->ip.intmap[j] >= 0 && V.bnb->lb[j] == 0 && V.bnb->ub[j] == 1;
  }
  return nb;
}

bool vub_row(const tree_view &V, int i) {
  const int cls = V.bnb->lp.rowclass[i];
  return cls == RCLS_VUB || cls == RCLS_VUB_EXACT || cls == RCLS_VUB_LOOSE ||
         (cls == RCLS_TIGHT1BIN && std::fabs(V.rhs[i]) < V.bnb->zero_tol);
}

bool one_binary_row(const tree_view &V, int i) {
  const int cls = V.bnb->lp.rowclass[i];
  return cls == RCLS_MIX1BIN || cls == kClassOneBinLoose ||
         (cls == RCLS_TIGHT1BIN && !(std::fabs(V.rhs[i]) < V.bnb->zero_tol));
}

int planloc_sense(const lpdata &lp, int i) {
  if (lp.rowtype[i] == LPD_ROW_GE) return -1;
  if (lp.rowtype[i] == LPD_ROW_EQ) return lp.rowclass[i] == RCLS_SWITCHK_R ? -1 : 1;
  return 1;
}

void set_up(tree_view &V) {
  bnbdata *bnb = V.bnb;
  const int n = bnb->lp.n, m = bnb->lp.m;
  cut_ctx_init(&V.ctx, bnb, std::max(bnb->own_rhs, 1));
  V.marks.assign(n, 0);
  V.ctx.col_pass = V.marks.data();
  V.rhs.assign(m, 0.0);
  V.lb_links.assign(static_cast<size_t>(n) + m, 0),
      V.ub_links.assign(static_cast<size_t>(n) + m, 0);
  V.cg.col_lb = bnb->lb, V.cg.col_ub = bnb->ub, V.cg.row_rhs = V.rhs.data();
  V.cg.ivlb_link = V.lb_links.data(), V.cg.ivub_link = V.ub_links.data();
  V.ind.assign(n + 1, 0), V.val.assign(n + 1, 0.0), V.coef.assign(n + 1, 0.0);
  const lmat *ar = bnb->lp.arow;
  for (int i = 0; i < m; ++i) {
    double b = bnb->rhs[i];
    for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p)
      if (bnb->lb[ar->indices[p]] == bnb->ub[ar->indices[p]])
        b -= ar->values[p] * bnb->lb[ar->indices[p]];
    V.rhs[i] = b;
  }
}

}  // namespace

int add_plan_disagg(bnbdata *bnb, int *added, int cut_budget, int cut_level) {
  const bool P = cut_level & CUT_LEVEL_PLANT_LOCATION, D = cut_level & CUT_LEVEL_DISAGGREGATION;
  const lpdata &lp = bnb->lp;
  if ((!P && !D) || cut_budget <= 0 || !lp.arow || !bnb->relax.x) return 0;
  tree_view V;
  V.bnb = bnb;
  set_up(V);
  const double *x = bnb->relax.x;
  int filed = 0, k = 0;
  if (P) {
    for (int i = 0; i < lp.m; ++i) {
      const int cls = lp.rowclass[i];
      if (cls != RCLS_SWITCHK && cls != RCLS_SWITCHK_R) continue;
      gather(V, i, 1.0, &k);
      const bool wide = std::any_of(V.val.begin(), V.val.begin() + k,
                                    [](double a) { return std::fabs(a) != 1.0; });
      if (wide && make_planloc_cut(&V.ctx, cut_budget, k, V.ind.data(), V.val.data(), V.rhs[i], x,
                                   kPassViolation, &filed, planloc_sense(lp, i)) == CUT_REFUSED)
        break;
    }
  }
  if (D) {
    setup_ivbnd_reduced(&V.ctx, &V.cg, x, V.rhs.data());
    bool any_vub = false;
    for (int i = 0; i < lp.m; ++i) {
      if (lp.rowtype[i] == LPD_ROW_FREE) continue;
      const double s = lp.rowtype[i] == LPD_ROW_GE ? -1.0 : 1.0;
      int got = 0;
      if (vub_row(V, i)) {
        any_vub = true;
        if (gather(V, i, s, &k))
          got = add_disagg_cut(&V.ctx, cut_budget, &filed, k, V.ind.data(), V.val.data(),
                               s * V.rhs[i], kPassViolation, x, bnb->lb, bnb->ub, nullptr, 0);
      } else if (one_binary_row(V, i)) {
        if (gather(V, i, s, &k) && binaries(V, k) == 1)
          got = check_onebin_row(&V.ctx, k, V.ind.data(), V.val.data(), V.coef.data(), 1,
                                 s * V.rhs[i], kPassViolation, bnb->lb, bnb->ub, x, &filed,
                                 cut_budget);
      }
      if (got == CUT_REFUSED) break;
    }
    if (any_vub)
      find_gen_disagg_cuts(&V.ctx, &V.cg, nullptr, 0, lp.m, cut_budget, &filed, kGroupViolation,
                           x, 1, 0, nullptr);
  }
  if (added) *added += filed;
  return filed > 0 ? 1 : 0;
}
