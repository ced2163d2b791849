// The root disaggregation pass that runs once before the cut rounds.
//
// Plant-location rows (sum x_i - K y <= 0 over binaries) and variable-upper-
// bound rows (sum a_j x_j - U z <= 0) are weak in their aggregated form; the
// pass files their disaggregated member cuts x_i <= y and x_j <= u_j z for
// every such row of the working model at once, without a violation test
// (after the variable-upper-bound cuts over GUB rows and the general
// disaggregation cuts the point violates), then solves the relaxation again so that the rounds
// start from the tightened point. The member marks of the pass are cleared before the re-solve.
// Member cuts that are slack at the new point are deleted for good afterwards (with a re-solve
// from the kept basis) and give their room back to the rounds: unchecked, they can fill the
// whole cut budget of the root, so that the rounds that follow file next to nothing.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/tree/solution.h"
#include "mip/cuts/cut_disagg.h"
#include "mip/cuts/cut_loop.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cutpool.h"

namespace {

constexpr double kPassViolation = 5.5625e-5;  // least violation of the cuts that test one
// Re-solve statuses that leave an optimal relaxation point (optimal, basic optimal).
constexpr int kSolvedOptimal = 1, kSolvedBasicOptimal = 2;

bool vub_row(const search_view &sv, const cutgenar *cg, int i) {
  const int cls = sv.lp->rowclass[i];
  return cls == RCLS_VUB || cls == RCLS_VUB_EXACT || cls == RCLS_VUB_LOOSE ||
         (cls == RCLS_TIGHT1BIN && std::fabs(cg->row_rhs[i]) < sv.zero_tol);
}

// The sense a plant-location row is read in.
int planloc_sense(const lpdata &lp, int i) {
  if (lp.rowtype[i] == LPD_ROW_GE) return -1;
  if (lp.rowtype[i] == LPD_ROW_EQ) return lp.rowclass[i] == RCLS_SWITCHK_R ? -1 : 1;
  return 1;
}

struct pass_rows {
  std::vector<int> ind;
  std::vector<double> val;
  int k = 0;
};

// The unfixed terms of row i times s.
void gather(const search_view &sv, const cutgenar *cg, int i, double s, pass_rows &R) {
  const lmat *ar = sv.lp->arow;
  R.k = 0;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int j = ar->indices[p];
    if (cg->col_lb[j] == cg->col_ub[j]) continue;
    R.ind[R.k] = j, R.val[R.k++] = s * ar->values[p];
  }
}

// After the re-solve of the pass: every pooled cut that is slack at the new
// point is deleted for good (the basis keeps its vertex, and the relaxation
// is solved again), and the room of the deleted cuts goes back to the
// budget. Nothing is deleted after a re-solve that stopped the call or did
// not end optimal.
void drop_slack_pass_cuts(cut_loop &L, int pooled_at_entry, int filed, int lp_status) {
  cut_ctx *ctx = L.ctx;
  const search_view &sv = ctx->view;
  if (L.stop_status || (lp_status != kSolvedOptimal && lp_status != kSolvedBasicOptimal)) return;
  const size_t room = static_cast<size_t>(sv.lp->m) + sv.lp->n + 1;
  std::vector<int> list(room, 0);
  std::vector<cp_cut_slack> work(room);
  const int gone = delete_slack_rcuts(ctx, list.data(), work.data(), nullptr, nullptr,
                                      sv.relax->x, sv.feas_tol, nullptr, nullptr, pooled_at_entry,
                                      0);
  if (gone <= 0) return;
  L.budget += gone;
  L.committed -= std::min(gone, filed);
  // Their room goes back to the reserve, which never exceeds the budget.
  const int back = std::min(gone, L.reserve_added);
  L.reserve = std::min(L.reserve + back, std::max(L.budget, 0));
  L.reserve_added -= back;
}

}  // namespace

int bnb_add_all_disagg(cut_loop &L, int *lp_status) {
  cut_ctx *ctx = L.ctx;
  const search_view &sv = ctx->view;
  cutgenar *cg = L.cg;
  const lpdata &lp = *sv.lp;
  const bool P = L.cut_level & CUT_LEVEL_PLANT_LOCATION, D = L.cut_level & CUT_LEVEL_DISAGGREGATION;
  *lp_status = 0;
  if ((!P && !D) || sv.ip->nint == 0 || !lp.arow || L.budget <= 0) return 0;
  if (ipdata_numfrac_x(sv.ip, sv.relax->x, sv.int_tol, sv.rel_int_tol) == 0) return 0;
  pass_rows R;
  R.ind.assign(lp.n + 1, 0), R.val.assign(lp.n + 1, 0.0);
  const int pooled_at_entry = cp_num_cuts(ctx->model);
  int filed = 0;
  for (int i = 0; P && i < lp.m && filed < L.budget; ++i) {
    const int cls = lp.rowclass[i];
    if (lp.rowtype[i] == LPD_ROW_FREE || (cls != RCLS_SWITCHK && cls != RCLS_SWITCHK_R)) continue;
    const int before = filed;
    gather(sv, cg, i, 1.0, R);
    make_all_planloc_row(ctx, L.budget, &filed, R.k, R.ind.data(), R.val.data(), cg->row_rhs[i],
                         planloc_sense(lp, i), cg->col_lb, cg->col_ub);
    L.stats->planloc_cuts += static_cast<uint32_t>(filed - before);
  }
  if (D && filed < L.budget) {
    // The GUB-row and general disaggregation cuts at the point; their
    // columns are marked and get no member cut below.
    const int before = filed;
    find_invar_invbndup_cuts(ctx, cg, L.budget, &filed, kPassViolation, sv.relax->x);
    find_gen_disagg_cuts(ctx, cg, nullptr, 0, lp.m, L.budget, &filed, kPassViolation,
                         sv.relax->x, 1, 1, nullptr);
    L.stats->disagg_cuts += static_cast<uint32_t>(filed - before);
  }
  for (int i = 0; D && i < lp.m && filed < L.budget; ++i) {
    if (lp.rowtype[i] == LPD_ROW_FREE || !vub_row(sv, cg, i)) continue;
    const int before = filed;
    const double s = lp.rowtype[i] == LPD_ROW_GE ? -1.0 : 1.0;
    gather(sv, cg, i, s, R);
    add_all_disagg_cut(ctx, L.budget, &filed, R.k, R.ind.data(), R.val.data(), s * cg->row_rhs[i],
                       cg->col_lb, cg->col_ub);
    L.stats->disagg_cuts += static_cast<uint32_t>(filed - before);
  }
  if (ctx->col_pass)
    for (int j = 0; j < lp.n; ++j)
      ctx->col_pass[j] &= static_cast<unsigned char>(~(CUT_MARK_CLIQUE | CUT_MARK_DISAGG));
  if (filed == 0) return 0;
  L.budget -= filed;
  L.committed += filed;
  // The root disaggregation and plant-location cuts are structural cuts:
  // they are taken from the reserve.
  const int taken = std::min(filed, L.reserve);
  L.reserve -= taken;
  L.reserve_added += taken;
  if (const int rc = resolve_round(L, lp_status)) return rc;
  drop_slack_pass_cuts(L, pooled_at_entry, filed, *lp_status);
  return 0;
}
