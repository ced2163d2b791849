// The aggregated flow cover driver (find_FC_cuts_etc): the first step of the
// mixed-row family when the flow cover bit is on.
//
// It walks a stretch of the pass's row order and starts an aggregation from
// every row that can feed one: a general row with a column whose implied
// variable bound can be substituted in the row's direction (tried as <=,
// then, for rows that are or may be read as equations - an inequality
// through its own slack - as >=), and at the root a tight two-column
// variable-bound row, first combined with the binding partner rows of its
// two columns so that both cancel. A start whose aggregation filed a cut is
// done for the rest of the pass, with every row it used.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/data/lpdata_classify.h"
#include "model/model.h"

namespace {

constexpr int kTimeEvery = 100;        // rows between time checks
constexpr int kDenseShare = 20;        // rows with n / 20 or more nonzeros are not started
constexpr int kContFar = 1000;         // continuous terms beyond the substitutable ones: never
constexpr int kContDualOnly = 10;      // ... or only for rows with a dual above kDualMin
constexpr double kDualMin = 1e-5;
constexpr double kInterior = 1e-4;     // the other column of a variable-bound start lies inside

struct fc_pass {
  agg_env &E;
  const bnbdata *bnb;
  cutgenar *cg;
  int n;
  int reserve;
  double tol, tfac;
  int agglimit;
  int result = 0;
};

bool eqlike(const lpdata &lp, int r) {
  return lp.rowtype[r] == LPD_ROW_EQ || (lp.rowflags[r] & ROWF_EQLIKE);
}

bool room_left(const fc_pass &F) { return F.E.limit - *F.E.counter - F.reserve > 0; }

// A filed disaggregation cut x <= u y of column c that the point violates.
bool filed_vub_violated(const fc_pass &F, int c) {
  const cutgenar *cg = F.cg;
  const int l = cg->ivub_link[c];
  if (l <= 0 || (cg->col_flags[c] & 2) || !vub_cut_filed(F.E.ctx, c)) return false;
  const double y = l <= F.n ? F.E.x[l - 1] : 1.0 - F.E.x[l - 1 - F.n];
  const double u = cg->col_ub[c];
  return F.E.x[c] - (u + 1) * F.bnb->cut_tol > y * u;
}

// Loads row r signed by s into E's row and the saved copy; false rejects it.
bool load_start(fc_pass &F, int r, int s, bool eq, int *ncont) {
  agg_env &E = F.E;
  const lmat *ar = F.bnb->lp.arow;
  flow_work &W = E.flow;
  E.nnz = 0, *ncont = 0;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int c = ar->indices[p];
    if (F.cg->col_lb[c] == F.cg->col_ub[c]) continue;
    const double a = s * ar->values[p];
    if (filed_vub_violated(F, c) && (eq || a < 0)) return false;
    *ncont += F.bnb->ip.intmap[c] < 0;
    E.idx[E.nnz] = c, E.coef[E.nnz] = a;
    W.agg_save_idx[E.nnz] = c, W.agg_save_val[E.nnz++] = a;
  }
  E.rhs = s * F.cg->row_rhs[r];
  return true;
}

void restore_start(fc_pass &F, int nnz, double rhs) {
  agg_env &E = F.E;
  std::copy(E.flow.agg_save_idx.begin(), E.flow.agg_save_idx.begin() + nnz, E.idx.begin());
  std::copy(E.flow.agg_save_val.begin(), E.flow.agg_save_val.begin() + nnz, E.coef.begin());
  E.nnz = nnz, E.rhs = rhs;
}

void mark_path_done(fc_pass &F, size_t from) {
  for (size_t i = from; i < F.E.path.size(); ++i) F.cg->row_used[F.E.path[i]] = 1;
}

// The general start of row r.
void general_start(fc_pass &F, int r) {
  agg_env &E = F.E;
  const lpdata &lp = F.bnb->lp;
  const int nz = lp.arow->starts[r + 1] - lp.arow->starts[r];
  const int cge = F.cg->ivlb_link[F.n + r], cle = F.cg->ivub_link[F.n + r];
  if (F.cg->row_used[r] != 0 || kDenseShare * nz >= F.n || (cge == 0 && cle == 0)) return;
  const bool eq = eqlike(lp, r), is_e = lp.rowtype[r] == LPD_ROW_EQ;
  const bool is_g = lp.rowtype[r] == LPD_ROW_GE;
  const int s = is_g ? -1 : 1;
  int ncont = 0;
  if (!load_start(F, r, s, eq, &ncont)) return;
  const int nnz = E.nnz;
  const double b = E.rhs;
  if (!room_left(F)) return;
  const int far = ncont - std::max(cge, cle);
  const double dual = F.bnb->relax.rowdual ? F.bnb->relax.rowdual[r] : 0.0;
  if (far >= kContFar || (far >= kContDualOnly && !(std::fabs(dual) > kDualMin))) return;
  const bool second = nnz > 2 && E.ctx->cur_depth == 0 &&
                      ((cle > 1 && !is_g) || (cge > 1 && is_g));
  int got = 0;
  if (cle != 0 || (cge != 0 && !is_e)) {
    const int c27 = lp.rowclass[r] == RCLS_VUB_LOOSE;
    got = gen_agg_flow_cov(E, 1, r, F.tol, F.agglimit, 1, c27);
    if (got < 2 && second) {
      restore_start(F, nnz, b);
      got = gen_agg_flow_cov(E, 1, r, F.tol, F.agglimit, 0, 0);
    }
  }
  if (got < 2 && (eq || 10 * F.tfac >= F.tol) && (cge != 0 || (cle != 0 && !is_e)) &&
      room_left(F)) {
    restore_start(F, nnz, b);
    if (!eq) E.idx[E.nnz] = F.n + r, E.coef[E.nnz++] = lp.rowtype[r];
    got = gen_agg_flow_cov(E, -1, r, F.tol, F.agglimit, 1, 0);
    if (got < 2 && eq && second) {
      restore_start(F, nnz, b);
      got = gen_agg_flow_cov(E, -1, r, F.tol, F.agglimit, 0, 0);
    }
  }
  if (got != 2) return;
  F.result = 1;
  F.cg->row_used[r] = 1;
  mark_path_done(F, 1);
}

bool binary(const fc_pass &F, int c) {
  return F.bnb->ip.intmap[c] >= 0 && F.cg->col_lb[c] == 0 && F.cg->col_ub[c] == 1;
}

// The other (non-binary) column of a two-column row lies strictly inside its bounds.
bool other_interior(const fc_pass &F, int r) {
  const lmat *ar = F.bnb->lp.arow;
  int cols[2] = {-1, -1}, k = 0;
  for (int p = ar->starts[r]; p < ar->starts[r + 1] && k < 2; ++p)
    if (F.cg->col_lb[ar->indices[p]] != F.cg->col_ub[ar->indices[p]]) cols[k++] = ar->indices[p];
  if (k < 2) return false;
  const int other = binary(F, cols[0]) ? cols[1] : cols[0];
  const double x = F.E.x[other];
  return F.cg->col_lb[other] + kInterior < x && x < F.cg->col_ub[other] - kInterior;
}

// The two-term variable-bound start of row r (root only).
bool vb_start(fc_pass &F, int r) {
  agg_env &E = F.E;
  const lpdata &lp = F.bnb->lp;
  if (E.ctx->cur_depth != 0 || lp.rowtype[r] == LPD_ROW_EQ) return true;
  if (!E.slack || !(std::fabs(E.slack[r]) < 10 * F.bnb->feas_tol) || !other_interior(F, r))
    return true;
  int Pu = -1, Pv = -1;
  bool usable = false;
  if (!vb_combined_row(E, r, false, &Pu, &Pv, &usable)) return true;
  if (!room_left(F)) return false;
  if (!usable || E.nnz == 0) return true;
  F.cg->row_used[Pu] = F.cg->row_used[Pv] = 1;
  const int got = gen_agg_flow_cov(E, 1, -1, F.tol, F.agglimit, 1, 0);
  if (got == 2) {
    F.result = 1;
    mark_path_done(F, 0);
  } else {
    F.cg->row_used[Pu] = F.cg->row_used[Pv] = 0;
  }
  return true;
}

}  // namespace

bool agg_marks_clear(const agg_env &E) {
  const bnbdata *bnb = E.ctx->bnb;
  if (!flow_marks_clear(bnb, E.cg)) return false;
  for (int j = 0; j < bnb->lp.n; ++j)
    if (E.pos[j] != 0) return false;
  for (int i = 0; i < bnb->lp.m; ++i)
    if (E.cg->row_used[i] == 2) return false;
  return true;
}

void flow_agg_size(agg_env &E) {
  const bnbdata *bnb = E.ctx->bnb;
  const size_t n = static_cast<size_t>(bnb->lp.n), L = n + 2;
  flow_work &W = E.flow;
  if (W.agg_x.size() != n) W.agg_x.assign(n, 0.0), W.agg_lb.assign(n, 0.0);
  std::copy(E.x, E.x + n, W.agg_x.begin());
  std::copy(E.cg->col_lb, E.cg->col_lb + n, W.agg_lb.begin());
  if (W.agg_list.size() >= 2 * L) return;
  scratch_size(W.agg_list, 2 * L);
  for (auto *v : {&W.agg_save_idx, &W.agg_ind}) scratch_size(*v, L);
  for (auto *v : {&W.agg_save_val, &W.agg_a, &W.agg_rng, &W.agg_cut}) scratch_size(*v, L);
}

int find_FC_cuts_etc(agg_env &E, int first, int end, int reserve, double tol, double tfac,
                     int agglimit, int *status) {
  if (first >= end) return 0;
  bnbdata *bnb = E.ctx->bnb;
  const lpdata &lp = bnb->lp;
  if (!lp.arow || !lp.acol) return 0;
  flow_agg_size(E);
  // The aggregations of this pass share the flow facts (made at the first
  // pivot step, again after a bound move) and the columns' flow verdicts of
  // the substitution (made at its first row, again after a bound move).
  struct facts_scope {
    agg_env &E;
    explicit facts_scope(agg_env &env) : E(env) {
      E.flow_facts_owned = true, E.flow_facts_ready = false;
      E.flow.fronts_owned = true, E.flow.fronts_ready = false;
    }
    ~facts_scope() {
      E.flow_facts_owned = E.flow_facts_ready = false;
      E.flow.fronts_owned = E.flow.fronts_ready = false;
    }
  } facts(E);
  fc_pass F{E, bnb, E.cg, lp.n, reserve, tol, tfac, agglimit};
  int counted = 0;
  for (int pos = first; pos < end; ++pos) {
    const int r = E.cg->row_order[pos];
    if (r < 0 || r >= lp.m || lp.rowtype[r] == LPD_ROW_FREE) continue;
    if (++counted > kTimeEvery && counted % kTimeEvery == 0) {
      const int t = bnb_timelapsed(bnb, 5, 0, bnb->timlim2);
      if (t != 0) {
        *status = t > 0 ? ZQERR_TIME_LIMIT : ZQERR_USER_INTERRUPT;
        return 0;
      }
    }
    const int cls = lp.rowclass[r];
    if (cls == RCLS_VUB || cls == RCLS_REMOVED || cls == RCLS_SINGLETON || cls == RCLS_NONLINEAR ||
        cls == RCLS_VUB_EXACT)
      continue;
    if (cls == RCLS_VARBOUND) {
      if (!vb_start(F, r)) break;
      continue;
    }
    general_start(F, r);
    if (!room_left(F)) break;
  }
  assert(agg_marks_clear(E));
  return F.result;
}
