// The per-row cut-family dispatcher: the separation step of one cut round.
//
// find_cuts decides from the cut-level mask and from each row's structure
// which families run on the relaxation point, in a fixed order:
//   - families that run once per call over structures of their own: the
//     GUB-row families (run_gub_families: the pooled clique list, and under
//     bit 2 the GUB cover, clique and CROSS cuts), soft knapsack rows (bit 32768), LP-rounding cuts
//     (bit 65536, not in nested searches), perspective triples (whenever the model has them), and
//     under bit 32 the variable-upper-bound cuts over GUB rows, the
//     staircases of variable lower bounds, the cuts of columns covering the
//     flows one GUB switches and the dominance cuts of columns in two rows
//     (at the root);
//   - a walk over row_order (the kind-2 block of rows of integer structure
//     first, see the link set-up, then the other rows: the range families
//     below do not reach every row with continuous columns): each row is
//     brought into less-or-equal form over its unfixed columns (fixed
//     columns are already moved into row_rhs), measured, and offered to the
//     row families in order until one gives a cut: implied-bound cuts,
//     one-binary implication cuts (bit 32), binary-row and plant-location
//     cuts (bit 16), reduced-row cuts (bit 512), the slicing and flow
//     families of rows without a cover (they file their own candidate), then
//     the knapsack relaxation sliced in each due direction; the best
//     candidate a row leaves is filed here;
//   - after the walk the binary covers of the demand rows (bit 4; the call
//     then returns 1 when they filed cuts), and families over row ranges:
//     implied-bound cuts of the
//     tail and of the kind-1 rows, general disaggregation cuts of the tail
//     (every violated group) and disaggregation cuts of the variable-upper-
//     bound rows (bit 32), the FS and path-implied cuts of the FS rows the
//     driver picked (bit 4), mixed-row cuts and the mixed aggregation;
//   - last, the general disaggregation cuts of the rows after the kind-2
//     block (the most violated group of a row), two-term cuts from the
//     violated variable lower-bound links and the clearing of the pass marks.
// A mask of only the GUB-cover bit or only the soft-knapsack bit ends the
// call after its own families with result 1. Every work area comes from the
// caller's buffers; each area's room is tested before it is written.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_clique.h"
#include "mip/cuts/cut_cover.h"
#include "mip/cuts/cut_disagg.h"
#include "mip/cuts/cut_flow.h"
#include "mip/cuts/cut_gomory.h"
#include "mip/cuts/cut_knap_relax.h"
#include "mip/cuts/cut_loop.h"
#include "mip/cuts/cut_point_families.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"
#include "model/side_records.h"

// What the mixed-row family read when a separation last ran it, and whether
// that run left it as found. The family's tolerance is the loop's base one,
// so a separation that only lowered the round's tolerance offers it the same
// rows: when its last run filed nothing, used no row and moved no bound, and
// everything it reads is as that run found it, running it again gives that
// run's answer (nothing) once more.
struct mixed_rerun {
  // The scalars of the family's call and of the search it reads.
  struct key {
    const void *ctx, *cg, *best, *stats, *x, *lb, *ub, *model, *held;
    int counter, budget, reserve, start, flow_end, m, n, untimed, cut_level, depth;
    int bound_moves, fixed_int, pool, lp_call, has_incumbent, kind2, kind1, fs_rows;
    uint64_t base_tol, cutoff, best_obj, best_bound, obj;
    bool operator==(const key &) const = default;
  };
  key k{};
  bool entry = false;     // k and `state` hold the family's last entry, which its run left as found
  bool complete = false;  // that separation then ended with nothing filed and no bound moved;
                          // `point` holds what it left
  std::vector<unsigned char> state;  // used rows, marks, best record, counters (see mixed_state)
  std::vector<unsigned char> point;  // point, bounds, right-hand sides, links (see mixed_point)
  long saved = 0;                    // separations that did not run the family again
};

namespace {

constexpr double kDualNegative = -1e-6;  // an equality-like row with a dual below it is read as >=
// an all-binary row beyond it (and above kWideMin) is scaled
constexpr double kWideCoef = 1e6;
constexpr double kWideMin = 1e3;
constexpr double kWideScale = 100;       // the scale factor of such a row
constexpr int kManyGubCuts = 10;         // GUB cuts beyond which weak rows are passed over
constexpr int kSlicingConstant = 13;     // caller code of the row slicing from the walk

// One row in less-or-equal form over its unfixed columns.
struct row_view {
  int sign;  // the row as stored times sign is the less-or-equal form
  int len, nbin, nunit;
  double amin, amax, rhs;
  int *ind;
  double *val;
};

bool equality_like(const lpdata &lp, int i) {
  return lp.rowtype[i] == LPD_ROW_EQ || (lp.rowflags[i] & ROWF_EQLIKE);
}

// Sign of the row's less-or-equal form.
int row_sign(const bnbdata *bnb, const cutgenar *cg, int i) {
  const lpdata &lp = bnb->lp;
  const double dual = bnb->relax.rowdual ? bnb->relax.rowdual[i] : 0.0;
  if (equality_like(lp, i) && dual < kDualNegative) return -1;
  if (lp.rowtype[i] == LPD_ROW_GE && !(lp.rowflags[i] & ROWF_EQLIKE)) return -1;
  if (lp.rowtype[i] == LPD_ROW_EQ) return cg->row_rhs[i] == 0.0 ? -1 : 1;
  return 1;
}

bool gather_row(const bnbdata *bnb, const cutgenar *cg, int i, int s, row_view &r) {
  const lmat *ar = bnb->lp.arow;
  r.sign = s;
  r.len = r.nbin = r.nunit = 0;
  r.amin = 1e300, r.amax = 0;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int j = ar->indices[p];
    if (cg->col_lb[j] == cg->col_ub[j] || ar->values[p] == 0) continue;
    const double a = s * ar->values[p], aa = std::fabs(a);
    r.ind[r.len] = j, r.val[r.len++] = a;
    if (bnb->ip.intmap[j] >= 0 && cg->col_lb[j] == 0.0 && cg->col_ub[j] == 1.0) ++r.nbin;
    if (aa == 1.0) ++r.nunit;
    r.amin = cut_fmin(r.amin, aa), r.amax = cut_fmax(r.amax, aa);
  }
  r.rhs = s * cg->row_rhs[i];
  return r.len > 0;
}

// Unit-coefficient binary rows (set packing, covers, plain +-1 rows) and
// singletons: their cuts come from the clique and GUB families.
bool own_family_row(int cls) {
  return cls == 1 || cls == 3 || cls == 4 || cls == 11 || cls == 15 || cls == 22;
}

bool tail_class(int cls) { return cls == RCLS_INT_GEN || cls == RCLS_INT_UNIT || cls == RCLS_CARD; }

bool weak_gub_class(int cls) {
  return cls == RCLS_KNAPSACK || cls == 5 || cls == RCLS_SWITCHK || cls == RCLS_BIN_1NU ||
         cls == RCLS_SWITCHK_R;
}

// Whether a plant-location row (class 6 or 26) read with sign s is in the
// form the plant-location cuts take.
bool planloc_qualifies(const lpdata &lp, int i, int s) {
  const int cls = lp.rowclass[i];
  if (lp.rowtype[i] == LPD_ROW_GE) return s == -1 || cls == RCLS_SWITCHK;
  return (cls == RCLS_SWITCHK && s == 1) || (cls == RCLS_SWITCHK_R && s == -1);
}

// Everything one call needs besides the row.
struct walk {
  cut_ctx *ctx = nullptr;
  cutgenar *cg = nullptr;
  cut_stats *stats = nullptr;
  best_cut *best = nullptr;
  const double *x = nullptr;
  int *cuts_round = nullptr;
  int *cut_budget = nullptr;
  int *reserve_round = nullptr;  // the round's reserve-counted cuts
  const int *cut_reserve = nullptr;  // the part of the budget held back for them
  int cut_level = 0;
  double viol = 0;
  double tol = 0;             // the round's tolerance
  double tol2 = 0;            // second tolerance: GUB covers, implications, soft knapsacks
  double base_tol = 0;        // the loop's base tolerance: FS and mixed-row families
  int tol_cut = 0;            // 1: the loop has just lowered tol for lack of cuts
  int untimed = 0;            // 1: the loop runs without a time measure (the mixed-row
                              // families then rewrite rows by the second bound substitution)
  bool gub_covers = true;     // the caller lets the GUB covers run in this call
  int *row_ind = nullptr;     // the row's terms (n + m + 1 ints, n + 1 doubles)
  double *row_val = nullptr;
  double *coef = nullptr;     // second value area: cut coefficients (n + 1)
  int *iwork = nullptr;       // second index area: saved row terms
  int room2 = 0;              // its length
  double *dbl3 = nullptr;     // third value area
  int room3 = 0;              // its length
  int gub_found = -1;         // GUB covers of this call (-1: the family did not run)
  int imply_found = 0;        // implication cuts of this call
  int outcome = 0;            // state of the last walked row: -1 its candidate was refused
  mixed_rerun *rerun = nullptr;  // the loop's record of the mixed-row family, or null
  bool unchanged = false;        // the loop's word: only the tolerances moved since that run
  // Work areas of the no-cover and FS families (on first use), taken from
  // the memo kept over the calls and handed back to it at the end.
  std::shared_ptr<agg_memo> keep;
  std::shared_ptr<agg_env> env;

  walk() = default;
  walk(const walk &) = delete;
  walk &operator=(const walk &) = delete;
  ~walk() {
    if (keep && env) keep->walk_env = std::move(env);
  }

  int room() const { return *cut_budget - *cut_reserve - *cuts_round; }
  // The filing limit of the general families (the reserve held back).
  int general() const { return *cut_budget - *cut_reserve; }
  // A reserve-counted family filed the cuts since `before`.
  void count_reserve(int before) const {
    if (*cut_reserve >= 1) *reserve_round += *cuts_round - before;
  }
  agg_env &agg() {
    if (!env) {
      if (keep) env = std::move(keep->walk_env);
      if (!env) env = std::make_shared<agg_env>();
      agg_env_init(*env, ctx, cg, stats, best, x, viol, cut_level, *cut_budget, cuts_round);
    }
    env->limit = *cut_budget;
    return *env;
  }
};

void empty_best(best_cut *b) { b->sense = 0, b->nnz = 0, b->score = 0; }

// Violation of the kept candidate at the point (0 with none).
double best_violation(const best_cut *b, const double *x) {
  if (b->sense == 0 || b->nnz == 0) return 0;
  double act = 0;
  for (int t = 0; t < b->nnz; ++t) act += b->val[t] * x[b->ind[t]];
  return b->sense > 0 ? act - b->rhs : b->rhs - act;
}

// Files the best candidate of row i; the outcome is the funnel's answer
// (nothing filed when the pool already holds the candidate as an active cut).
// Its filing limit is the whole budget, and the funnel gets the working
// right-hand sides: a one-term candidate at the root becomes a bound, and a
// column it fixes moves into the right-hand sides of its rows.
void file_best(walk &w, int i) {
  const bnbdata *bnb = w.ctx->bnb;
  best_cut *best = w.best;
  w.cg->row_used[i] = 1;
  if (cut_in_pool(w.ctx, best->sense, best->nnz, best->ind, best->val, best->rhs)) {
    w.outcome = CUT_NOTHING;
    empty_best(best);
    return;
  }
  w.outcome = bnb_add_cut(w.ctx, *w.cut_budget, best->sense, best->nnz, best->ind, best->val,
                          bnb->zero_tol, best->rhs, w.cuts_round, 0, w.cg->row_rhs, 0, best->tag);
  if (w.outcome == CUT_FILED) agg_count_tag(w.stats, best->tag);
  empty_best(best);
}

// Implied-bound cuts of the row; true when they filed cuts.
bool implied_bound_step(walk &w, int i, row_view &r, bool eqlike) {
  const int cls = w.ctx->bnb->lp.rowclass[i];
  if (cls == RCLS_SWITCHK || cls == RCLS_SWITCHK_R) return false;
  int *iw = w.iwork;
  if (w.room2 < 4 * r.len + 8 || w.room3 < 3 * r.len + 8) return false;
  return im_bound_row_cuts(w.ctx, w.cg, w.stats, w.general(), w.cuts_round, r.len, r.ind, r.val,
                           r.rhs, eqlike, w.viol, w.x, iw, w.room2, w.dbl3, w.room3,
                           w.cut_level, i) > 0;
}

// Rows with binaries and other columns: one-binary implication cuts.
bool onebin_step(walk &w, row_view &r, bool eqlike) {
  const int before = *w.cuts_round;
  sortar *pairs = reinterpret_cast<sortar *>(w.dbl3);
  const int npairs = w.room3 / 2;
  const cutgenar *cg = w.cg;
  int got = check_onebin_row(w.ctx, r.len, r.ind, r.val, w.coef, 1, r.rhs, w.viol, cg->col_lb,
                             cg->col_ub, w.x, w.cuts_round, w.general(), w.iwork, w.room2,
                             pairs, npairs);
  if (!got && eqlike)
    got = check_onebin_row(w.ctx, r.len, r.ind, r.val, w.coef, -1, r.rhs, w.viol, cg->col_lb,
                           cg->col_ub, w.x, w.cuts_round, w.general(), w.iwork, w.room2,
                           pairs, npairs);
  if (!got) return false;
  w.stats->disagg_cuts += *w.cuts_round - before;
  return true;
}

// All-binary rows with a coefficient other than +-1: binary-row cuts.
bool binrow_step(walk &w, int i, row_view &r, bool eqlike) {
  if (!(w.cut_level & CUT_LEVEL_PLANT_LOCATION) || w.imply_found != 0) return false;
  if (w.room2 < r.len) return false;
  const int before = *w.cuts_round;
  bool got = check_bin_row(w.ctx, w.cg, r.len, r.ind, r.val, w.coef, r.rhs, w.viol, 1, w.x,
                           w.cuts_round, w.general(), w.iwork, w.best, i) == CUT_FILED;
  if (!got && eqlike)
    got = check_bin_row(w.ctx, w.cg, r.len, r.ind, r.val, w.coef, r.rhs, w.viol, -1, w.x,
                        w.cuts_round, w.general(), w.iwork, w.best, i) == CUT_FILED;
  if (!got) return false;
  w.stats->planloc_cuts += *w.cuts_round - before;
  return true;
}

bool planloc_step(walk &w, int i, row_view &r) {
  const lpdata &lp = w.ctx->bnb->lp;
  if (!(w.cut_level & CUT_LEVEL_PLANT_LOCATION) || !planloc_qualifies(lp, i, r.sign)) return false;
  const int before = *w.cuts_round;
  if (make_planloc_cut(w.ctx, *w.cut_budget, r.len, r.ind, r.val, r.rhs, w.x, w.viol / 100,
                       w.cuts_round, 1) != CUT_FILED)
    return false;
  w.stats->planloc_cuts += *w.cuts_round - before;
  w.count_reserve(before);
  return true;
}

// Reduced-row cuts of the row (a wide all-binary row scaled down first).
// True when the row ends.
bool no_cover_step(walk &w, row_view &r) {
  const bnbdata *bnb = w.ctx->bnb;
  return (w.cut_level & CUT_LEVEL_COEF_REDUCTION) && 2 * r.len <= w.room3 &&
         check_reduced_row_cut(w.ctx, w.general(), w.cuts_round, w.stats, 1, w.viol, r.rhs,
                               bnb->relax.obj, r.len, r.ind, r.val, w.coef, w.x,
                               bnb->relax.redcost, reinterpret_cast<sortar *>(w.dbl3),
                               w.room3 / 2) > 0;
}

// The column verdicts of the settledness test kept over the rows of the
// walk, or null. The no-cover families' env reads the ones the call's envs
// share for its point, its filed-cut count and the bound-move count
// (agg_settle_kept): the walk's rows share them until a cut is filed or a
// bound moves. The env exists by the first cover pass (the no-cover
// families run before every one).
unsigned char *walk_kept(walk &w) {
  const cut_ctx *ctx = w.ctx;
  if (!w.env || !ctx->view.lp || ctx->view.lp->n != ctx->bnb->lp.n) return nullptr;
  agg_env &E = *w.env;
  if (E.x != w.x || E.counter != w.cuts_round) return nullptr;
  return agg_settle_kept(E);
}

// The knapsack relaxation of the row in direction d, sliced; a candidate
// stays in best.
void cover_pass(walk &w, int i, row_view &r, int d) {
  bnbdata *bnb = w.ctx->bnb;
  int nnz = r.len;
  double rhs = r.rhs;
  if (gen_knapsack_cov(bnb, &nnz, d, r.ind, r.val, &rhs, w.cg, w.x, w.cg->col_scratch) != 0 ||
      nnz <= 0)
    return;
  double *x = const_cast<double *>(w.x);  // the normal form mirrors columns in place, then restores
  slice_work sw{w.dbl3, 2 * nnz, w.coef, w.dbl3 + 2 * nnz, w.room3 - 2 * nnz, w.iwork, w.room2};
  if (w.room3 < 5 * nnz + 1 || w.room2 < 2 * nnz) return;
  slice_row_kept(d, r.val, x, bnb->relax.slack, nnz, rhs, w.viol, bnb->cut_tol, r.ind, sw,
                 w.cut_level, bnb->lp.n, w.ctx, w.best, 0, 0, i, w.cg, kSlicingConstant,
                 walk_kept(w));
}

// Covers and slicing of a row with a column that is not binary; the second
// pass (the other direction of an equality-like row) needs the row saved.
void cover_step(walk &w, int i, row_view &r, bool eqlike) {
  const int L = r.len;
  const double rhs = r.rhs;
  // The saved copy goes to the ends of the second index and third value areas.
  const bool two = eqlike && 2 * L <= w.room2 && 2 * L <= w.room3;
  int *save_ind = w.iwork + (w.room2 - L);
  double *save_val = w.dbl3 + (w.room3 - L);
  if (two) {
    std::memcpy(save_ind, r.ind, sizeof(int) * L);
    std::memcpy(save_val, r.val, sizeof(double) * L);
    w.room2 -= L, w.room3 -= L;
  }
  for (int pass = 0, d = 1; pass < (two ? 2 : 1); ++pass, d = -d) {
    if (pass > 0) {
      std::memcpy(r.ind, save_ind, sizeof(int) * L);
      std::memcpy(r.val, save_val, sizeof(double) * L);
      r.len = L, r.rhs = rhs;
    }
    cover_pass(w, i, r, d);
    if (best_violation(w.best, w.x) >= w.viol) break;
  }
  if (two) w.room2 += L, w.room3 += L;
}

// The slicing and flow families of a row without a cover (row -1 for a
// scaled row), which strengthen and file their best candidate themselves;
// true when they filed a cut. Their settledness tests keep the column
// verdicts over the rows of the walk (see walk_kept).
bool no_cover_families(walk &w, int handed, row_view &r) {
  agg_env &E = w.agg();
  return try_cut_no_cov(E, handed, r.rhs, w.viol, r.len, r.ind, r.val, w.cut_level, 1, 1) != 0;
}

int scale_wide_row(row_view &r, int i) {
  return dispatch_scale_row(r.len, r.nbin, r.amin, r.amax, r.val, &r.rhs, i);
}

// Steps of one row after the sign is chosen and the row gathered.
void walk_row(walk &w, int i, row_view &r, bool eqlike) {
  const int cls = w.ctx->bnb->lp.rowclass[i];
  if (implied_bound_step(w, i, r, eqlike)) {
    w.cg->row_used[i] = 1;
    return;
  }
  empty_best(w.best);
  const bool planloc_class = cls == RCLS_SWITCHK || cls == RCLS_SWITCHK_R;
  bool ended = false;
  if (r.nbin > 0 && r.nbin < r.len) {
    ended = (w.cut_level & CUT_LEVEL_DISAGGREGATION) && onebin_step(w, r, eqlike);
    if (!ended && planloc_class) ended = planloc_step(w, i, r);
  } else if (r.nbin == r.len && r.nunit != r.len && !planloc_class) {
    ended = binrow_step(w, i, r, eqlike);
  } else if (planloc_class) {
    ended = planloc_step(w, i, r);
  }
  if (ended) {
    w.cg->row_used[i] = 1;
    return;
  }
  if (w.room() > 0) {
    const int handed = scale_wide_row(r, i);
    if (no_cover_step(w, r) || no_cover_families(w, handed, r)) {
      w.cg->row_used[i] = 1;
      return;
    }
    const bool weak = weak_gub_class(cls) && w.gub_found >= kManyGubCuts;
    if (w.room() > 0 && r.len > r.nbin && !weak) cover_step(w, i, r, eqlike);
  }
  if (best_violation(w.best, w.x) >= w.viol) file_best(w, i);
  else w.outcome = 2;
}

// Simple variable-bound cuts c y - x <= 0 (or -c y - x <= -c on a
// complemented link) from the lower links that the point violates, filed
// up to the whole budget.
void simple_vb_cuts(walk &w) {
  const bnbdata *bnb = w.ctx->bnb;
  const cutgenar *cg = w.cg;
  const int n = bnb->lp.n;
  if (!(w.cut_level & CUT_LEVEL_DISAGGREGATION) || !cg->ivlb_coef) return;
  for (int j = 0; j < n; ++j) {
    if (w.ctx->col_pass && (w.ctx->col_pass[j] & CUT_MARK_DISAGG)) continue;
    const double c = cg->ivlb_coef[j];
    const int l = cg->ivlb_link[j];
    if (!(c > 0) || cg->col_lb[j] != 0 || l <= 0) continue;
    const bool plain = l - 1 < n;
    const int y = plain ? l - 1 : l - 1 - n;
    if (cg->col_lb[y] != 0 || cg->col_ub[y] != 1) continue;
    const double v = plain ? w.x[y] : 1 - w.x[y];
    if (!(c * v > w.x[j] + w.viol)) continue;
    const double cy = plain ? c : -c, rhs = plain ? 0.0 : -c;
    int ind[2];
    double val[2];
    if (y < j) ind[0] = y, val[0] = cy, ind[1] = j, val[1] = -1;
    else ind[0] = j, val[0] = -1, ind[1] = y, val[1] = cy;
    if (bnb_add_cut(w.ctx, *w.cut_budget, 1, 2, ind, val, bnb->zero_tol, rhs, w.cuts_round, 0,
                    nullptr, 0, "DISAGG") != CUT_FILED)
      return;
    ++w.stats->disagg_cuts;
  }
}

void clear_pass_marks(cut_ctx *ctx, int n, unsigned char bits) {
  if (!ctx->col_pass) return;
  for (int j = 0; j < n; ++j) ctx->col_pass[j] &= static_cast<unsigned char>(~bits);
}

// Clean-up of every exit after the entry test.
int clean_up(walk &w, int result) {
  const int n = w.ctx->bnb->lp.n, m = w.ctx->bnb->lp.m;
  w.cg->first_pass = 0;
  clear_pass_marks(w.ctx, n, CUT_MARK_CLIQUE);
  if (*w.cuts_round != 0) clear_pass_marks(w.ctx, n, CUT_MARK_DISAGG);
  for (int i = 0; i < m; ++i) w.cg->row_marks[i] &= static_cast<unsigned char>(~0x0c);
  return result;
}

// Adds the rise of the cut count over a family's call to a counter.
template <class C, class F>
int counted(walk &w, C *counter, F &&family) {
  const int before = *w.cuts_round;
  family();
  const int rise = *w.cuts_round - before;
  if (rise > 0) *counter += static_cast<C>(rise);
  return rise;
}

// The families that run once per call before the walk; false when the
// mask holds only their bit and the call ends.
bool once_per_call(walk &w, int *result) {
  bnbdata *bnb = w.ctx->bnb;
  const int n = bnb->lp.n;
  // The GUB-cover, implication and CROSS families (bit 2) come first.
  const int gub = run_gub_families(w.ctx, w.cg, w.stats, w.x, w.cuts_round,
                                   w.general(), w.tol2,
                                   w.viol, w.cut_level, w.best,
                                   w.gub_covers && w.tol_cut == 0);
  if (w.cut_level & CUT_LEVEL_GUB_COVER) w.gub_found = gub;
  if (w.cut_level == CUT_LEVEL_GUB_COVER) return *result = 1, false;
  if ((w.cut_level & CUT_LEVEL_SOFT_KNAPSACK) && bnb->lp.sk_count > 0 && w.room3 >= n) {
    counted(w, &w.stats->softknap_cuts, [&] {
      find_soft_knapsack_cuts(w.ctx, w.cg, w.cuts_round, w.general(), w.tol2, w.coef,
                              w.row_ind, w.x, w.dbl3, w.room3);
    });
  }
  if (w.cut_level == CUT_LEVEL_SOFT_KNAPSACK) return *result = 1, false;
  if ((w.cut_level & CUT_LEVEL_LP_ROUNDING) && bnb->nest_depth == 0) {
    int inc_status = 0;
    counted(w, &w.stats->lpround_cuts, [&] {
      find_lp_rounding_cuts(w.ctx, w.cuts_round, w.general(), w.coef, w.row_ind, w.dbl3,
                            w.room3, w.iwork, w.room2, &inc_status);
    });
  }
  if (w.ctx->model && w.ctx->model->persp_data && w.ctx->model->persp_data->count > 0) {
    counted(w, &w.stats->perspective_cuts,
            [&] { find_perspective_cuts(w.ctx, w.cuts_round, w.general(), w.x); });
  }
  if (w.cut_level & CUT_LEVEL_DISAGGREGATION) {
    counted(w, &w.stats->disagg_cuts, [&] {
      find_invar_invbndup_cuts(w.ctx, w.cg, w.general(), w.cuts_round, w.viol, w.x);
    });
    counted(w, &w.stats->disagg_cuts, [&] {
      find_ivbndlb_xj_cuts(w.ctx, w.cg, w.general(), w.cuts_round, w.viol, w.x);
    });
    counted(w, &w.stats->disagg_cuts, [&] {
      find_GUBCOV_ivbndlb_xj_cuts(w.ctx, w.cg, w.general(), w.cuts_round, w.viol, w.x,
                                  bnb->dwork_len);
    });
    counted(w, &w.stats->disagg_cuts, [&] {
      check_cut_cols(w.ctx, w.cg, w.x, w.general(), w.cuts_round, w.viol);
    });
  }
  return true;
}

// The walk over row_order: the kind-2 block, then the rows after it (the
// range families after the walk skip the rows that gave cuts here). The
// position of the first tail row of the kind-2 block.
int row_walk(walk &w, row_view &r) {
  const bnbdata *bnb = w.ctx->bnb;
  const lpdata &lp = bnb->lp;
  const cutgenar *cg = w.cg;
  const int m = lp.m;
  int first_tail = m;
  for (int pos = 0; pos < m; ++pos) {
    const int i = cg->row_order[pos];
    if (lp.rowtype[i] == LPD_ROW_FREE) continue;
    const int cls = lp.rowclass[i];
    if (pos < cg->n_order_kind2 && tail_class(cls) && first_tail == m) first_tail = pos;
    if ((cls < 0 && w.gub_found > kManyGubCuts) || own_family_row(cls)) continue;
    w.outcome = 0;
    if (!gather_row(bnb, cg, i, row_sign(bnb, cg, i), r)) continue;
    walk_row(w, i, r, equality_like(lp, i));
  }
  return first_tail;
}

// FS and path-implied cuts of the FS rows the driver picked, with the
// aggregation step limit of the node's depth.
void fs_cuts(walk &w) {
  const bnbdata *bnb = w.ctx->bnb;
  const int steps = w.ctx->cur_depth == 0 ? bnb->aggcutlim_top : bnb->aggcutlim_tree;
  const int before = *w.cuts_round;
  find_pure_FS_cuts(w.agg(), w.base_tol, steps);
  w.count_reserve(before);
}

// ---- The mixed-row family at an unchanged state -----------------------------------------

// The pieces of the record are kept as their byte counts and bytes, and
// compared in place with what was kept.
struct keep_bytes {
  std::vector<unsigned char> &out;
  template <class T>
  void operator()(const T *p, size_t count) {
    const size_t bytes = p ? sizeof(T) * count : 0;
    const auto *c = reinterpret_cast<const unsigned char *>(&bytes);
    out.insert(out.end(), c, c + sizeof bytes);
    const auto *from = reinterpret_cast<const unsigned char *>(p);
    if (bytes) out.insert(out.end(), from, from + bytes);
  }
};

struct same_bytes {
  const std::vector<unsigned char> &in;
  size_t at = 0;
  bool same = true;
  template <class T>
  void operator()(const T *p, size_t count) {
    const size_t bytes = p ? sizeof(T) * count : 0;
    same = same && at + sizeof bytes + bytes <= in.size() &&
           std::memcmp(in.data() + at, &bytes, sizeof bytes) == 0 &&
           (bytes == 0 || std::memcmp(in.data() + at + sizeof bytes, p, bytes) == 0);
    at += sizeof bytes + bytes;
  }
  bool all() const { return same && at == in.size(); }
};

uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

mixed_rerun::key mixed_key(const walk &w, int start, int flow_end) {
  const cut_ctx *ctx = w.ctx;
  const bnbdata *bnb = ctx->bnb;
  const cutgenar *cg = w.cg;
  mixed_rerun::key k{};
  k.ctx = ctx, k.cg = cg, k.best = w.best, k.stats = w.stats, k.x = w.x;
  k.lb = cg->col_lb, k.ub = cg->col_ub, k.model = ctx->model, k.held = ctx->held;
  k.counter = *w.cuts_round, k.budget = *w.cut_budget, k.reserve = *w.cut_reserve;
  k.start = start, k.flow_end = flow_end, k.m = bnb->lp.m, k.n = bnb->lp.n;
  k.untimed = w.untimed, k.cut_level = w.cut_level, k.depth = ctx->cur_depth;
  k.bound_moves = ctx->bound_moves, k.fixed_int = ctx->fixed_int_count;
  k.pool = cp_num_cuts(ctx->model), k.lp_call = bnb->relax.lp_call;
  k.has_incumbent = bnb->has_incumbent;
  k.kind2 = cg->n_order_kind2, k.kind1 = cg->n_order_kind1, k.fs_rows = cg->fs_row_count;
  k.base_tol = bits(w.base_tol), k.cutoff = bits(bnb->cutoff), k.best_obj = bits(bnb->best_obj);
  k.best_bound = bits(bnb->best_bound), k.obj = bits(bnb->relax.obj);
  return k;
}

// What the family reads that a family run before it in the separation may
// change: the used rows, the row and column marks, the row classes, the
// best-candidate record with its derived bounds, the counters.
template <class F>
void mixed_state(const walk &w, F &&put) {
  const cut_ctx *ctx = w.ctx;
  const lpdata &lp = ctx->bnb->lp;
  const cutgenar *cg = w.cg;
  const best_cut *b = w.best;
  const size_t m = lp.m, n = lp.n;
  put(cg->row_used, m);
  put(cg->row_marks, m + n);
  put(ctx->col_pass, n);
  put(lp.rowclass, m);
  put(w.stats, 1);
  const int head[] = {b->nterms,
                      b->nint,
                      b->nunit,
                      b->nint_active,
                      b->nnz,
                      b->sense,
                      b->bounds.bound_count,
                      b->bounds.bound_count2};
  put(head, sizeof head / sizeof head[0]);
  const double nums[] = {b->rhs, b->score};
  put(nums, 2);
  put(b->tag, sizeof b->tag);
  put(&b->offers, 1);
  const size_t nnz = static_cast<size_t>(std::max(b->nnz, 0));
  put(b->ind, nnz);
  put(b->val, nnz);
  const size_t nb = static_cast<size_t>(std::clamp(b->bounds.bound_count, 0, BOUND_LIST_MAX));
  put(b->bounds.key, nb);
  put(b->bounds.value, nb);
}

// What only a re-solve, a bound change or the links' set-up changes: the
// point, slacks, duals and reduced costs, the bounds, the right-hand sides
// net of fixed columns, the fractionality, the links and the row order.
template <class F>
void mixed_point(const walk &w, F &&put) {
  const bnbdata *bnb = w.ctx->bnb;
  const cutgenar *cg = w.cg;
  const size_t m = bnb->lp.m, n = bnb->lp.n;
  put(w.x, n);
  put(cg->col_lb, n);
  put(cg->col_ub, n);
  put(cg->row_rhs, m);
  put(cg->col_frac, n);
  put(bnb->relax.slack, m);
  put(bnb->relax.rowdual, m);
  put(bnb->relax.redcost, n);
  put(cg->ivlb_link, n + m);
  put(cg->ivub_link, n + m);
  put(cg->ivlb_coef, n);
  put(cg->ivub_coef, n);
  put(cg->row_order, m);
  put(cg->fs_rows, static_cast<size_t>(std::max(cg->fs_row_count, 0)));
}

constexpr auto state_pieces = [](const walk &w, auto &&put) { mixed_state(w, put); };
constexpr auto point_pieces = [](const walk &w, auto &&put) { mixed_point(w, put); };

template <class P>
void keep(const walk &w, P pieces, std::vector<unsigned char> &out) {
  out.clear();
  pieces(w, keep_bytes{out});
}

template <class P>
bool same(const walk &w, P pieces, const std::vector<unsigned char> &in) {
  same_bytes cmp{in};
  pieces(w, cmp);
  return cmp.all();
}

// The polls of the time limit the family's two row walks make over the
// rows they visit when no row ends them early (room is left and no
// candidate is refused). False when a poll ends the separation (*err set).
bool mixed_polls(walk &w, int start, int flow_end, int end, int *err) {
  bnbdata *bnb = w.ctx->bnb;
  const lpdata &lp = bnb->lp;
  const cutgenar *cg = w.cg;
  constexpr int kEvery = 100;  // rows between the polls of both walks
  const auto poll = [&](int count) {
    if (count <= kEvery || count % kEvery != 0) return true;
    const int t = bnb_timelapsed(bnb, 5, 0, bnb->timlim2);
    if (t == 0) return true;
    *err = t > 0 ? ZQERR_TIME_LIMIT : ZQERR_USER_INTERRUPT;
    return false;
  };
  if (w.cut_level & CUT_LEVEL_FLOW_COVER) {
    int counted = 0;
    for (int pos = std::min(start, flow_end); pos < end; ++pos) {
      const int r = cg->row_order[pos];
      if (r < 0 || r >= lp.m || lp.rowtype[r] == LPD_ROW_FREE) continue;
      if (!poll(++counted)) return false;
    }
  }
  int attempts = 0;
  for (int pos = start; pos < end; ++pos)
    if (!cg->row_used[cg->row_order[pos]] && !poll(++attempts)) return false;
  return true;
}

// The mixed-row family of the separation, unless the loop's record shows
// that its last run answers for it.
void mixed_rows(walk &w, int start, int flow_end, int end, int *err) {
  cut_ctx *ctx = w.ctx;
  const bnbdata *bnb = ctx->bnb;
  mixed_rerun *R = w.rerun;
  const bool noted =
      R && *w.cuts_round == 0 && bnb->lp.arow && bnb->lp.acol && *w.cut_budget - *w.cut_reserve > 0;
  if (noted) {
    const mixed_rerun::key k = mixed_key(w, start, flow_end);
    if (w.unchanged && R->entry && k == R->k && same(w, state_pieces, R->state) &&
        same(w, point_pieces, R->point)) {
      ++R->saved;
      mixed_polls(w, start, flow_end, end, err);
      return;
    }
    R->k = k;
    keep(w, state_pieces, R->state);
    keep(w, point_pieces, R->point);
  }
  if (R) R->entry = false;
  find_mixed_cuts(ctx, w.cg, w.stats, w.best, w.x, w.base_tol, w.cut_level, w.cuts_round,
                  *w.cut_budget, *w.cut_reserve, start, flow_end, end, w.untimed, err);
  if (!noted || *err) return;
  R->entry = mixed_key(w, start, flow_end) == R->k && same(w, state_pieces, R->state);
}

// The record answers for the next separation when this one filed nothing,
// moved no bound and left the point as the family found it.
void mixed_call_end(walk &w) {
  mixed_rerun *R = w.rerun;
  if (!R || !R->entry || *w.cuts_round != 0 || w.ctx->bound_moves != R->k.bound_moves ||
      w.ctx->fixed_int_count != R->k.fixed_int)
    return;
  R->complete = same(w, point_pieces, R->point);
}

// The range families, FS cuts, mixed rows and the mixed aggregation; false
// when an error ends the call.
bool after_walk(walk &w, int first_tail, int *err, int *result) {
  cut_ctx *ctx = w.ctx;
  bnbdata *bnb = ctx->bnb;
  cutgenar *cg = w.cg;
  const int m = bnb->lp.m, k2 = cg->n_order_kind2, k1 = cg->n_order_kind1;
  const double f = std::fmax(1e-5, bnb->cut_tol);
  clear_pass_marks(ctx, bnb->lp.n, CUT_MARK_CLIQUE);
  if (w.outcome == CUT_REFUSED) return true;
  if (w.cut_level & CUT_LEVEL_FLOW_COVER) {
    int filed = 0;
    counted(w, &w.stats->coef_cuts, [&] {
      filed = check_bcover_rows(ctx, cg, w.x, w.general(), w.cuts_round, w.viol);
    });
    if (filed > 0) *result = 1;
  }
  int ndisagg = 0;
  // The tail and range families run again only on a round whose tolerance
  // did not just fall for lack of cuts; the kind-1 implied bounds always do.
  if ((w.cut_level & CUT_LEVEL_DISAGGREGATION) && w.tol_cut == 0) {
    const int from = std::min(k2, first_tail);
    int before = *w.cuts_round;
    find_implied_bound_cuts(ctx, cg, w.stats, *w.cut_budget, w.cuts_round, w.viol, f, w.x, 1,
                            w.cut_level, err, from, m);
    w.count_reserve(before);
    if (*err) return false;
    find_gen_disagg_cuts(ctx, cg, cg->row_order, from, m, w.general(), w.cuts_round, w.viol, w.x,
                         1, 1, w.stats);
    before = *w.cuts_round;
    find_disagg_cuts(ctx, cg, w.stats, w.general(), w.cuts_round, w.viol, w.x, k2 + k1);
    ndisagg = *w.cuts_round - before;
  }
  if (w.cut_level & CUT_LEVEL_DISAGGREGATION) {
    const int before = *w.cuts_round;
    find_implied_bound_cuts(ctx, cg, w.stats, *w.cut_budget, w.cuts_round, w.viol, f, w.x, 0,
                            w.cut_level, err, k2, k2 + k1);
    w.count_reserve(before);
    if (*err) return false;
  }
  if ((w.cut_level & CUT_LEVEL_FLOW_COVER) && cg->fs_row_count > 0) fs_cuts(w);
  // The mixed rows from the first tail row of the order on; the flow covers
  // before them from there or the end of the first block, whichever is first.
  // Its filing limit is the whole budget; the reserve bounds only the room
  // of its aggregations.
  mixed_rows(w, first_tail, k2, m, err);
  if (*err) return false;
  run_mixed_agg_cuts(ctx, cg, w.stats, w.best, w.x, w.viol, w.tol, w.base_tol, w.cut_level,
                     w.cuts_round, w.general(), ndisagg, 1, err, w.untimed);
  return *err == 0;
}

}  // namespace

int dispatch_scale_row(int len, int nbin, double amin, double amax, double *val, double *rhs,
                       int row) {
  if (nbin != len || !(amax > kWideCoef) || !(amin > kWideMin)) return row;
  for (int t = 0; t < len; ++t) val[t] /= kWideScale;
  *rhs /= kWideScale;
  return -1;
}

namespace {

int separation(cut_ctx *ctx, cut_buffers *bufs, int *cuts_round, int *cut_budget, double tol,
               int cut_level, cut_stats *stats, const double *x, cutgenar *cg, best_cut *best,
               int *err, int *reserve_round, int *cut_reserve, double base_tol, double tol2,
               int tol_cut, int repeat_call, int find_flag, int untimed, mixed_rerun *rerun,
               bool unchanged) {
  // The loop's word holds for the record only when the last separation
  // completed it; this one completes it again at its end.
  if (rerun) unchanged = unchanged && rerun->complete, rerun->complete = false;
  bnbdata *bnb = ctx->bnb;
  int no_round = 0, no_reserve = 0;
  if (!reserve_round) reserve_round = &no_round;
  if (!cut_reserve) cut_reserve = &no_reserve;
  const lpdata &lp = bnb->lp;
  *err = 0;
  if (*cut_budget == 0) return 0;
  const int m = lp.m, n = lp.n;
  // The aggregation drivers share one memo of row outcomes over the calls.
  if (!ctx->agg_memo_kept || ctx->agg_memo_kept->owner != ctx)
    ctx->agg_memo_kept = std::make_shared<agg_memo>(), ctx->agg_memo_kept->owner = ctx;
  struct memo_scope {
    cut_ctx *c;
    agg_memo *old;
    ~memo_scope() { c->agg_memo_shared = old; }
  } scope{ctx, ctx->agg_memo_shared};
  ctx->agg_memo_shared = ctx->agg_memo_kept.get();
  ++ctx->agg_memo_kept->calls;  // the envs' shared verdicts are made again
  walk w;
  w.rerun = rerun, w.unchanged = unchanged;
  w.keep = ctx->agg_memo_kept;
  w.ctx = ctx, w.cg = cg, w.stats = stats, w.best = best, w.x = x;
  w.cuts_round = cuts_round, w.cut_budget = cut_budget, w.cut_level = cut_level;
  w.reserve_round = reserve_round, w.cut_reserve = cut_reserve;
  w.viol = bnb->abscuttol > 0 ? bnb->abscuttol : tol, w.tol = tol;
  w.base_tol = base_tol < 0 ? tol : base_tol, w.tol2 = tol2 < 0 ? tol : tol2;
  w.tol_cut = tol_cut;
  w.untimed = untimed != 0;
  w.gub_covers = repeat_call == 0 && find_flag != 0;
  std::memset(cg->row_used, 0, sizeof(int) * m);
  // The row's terms, then the second index area after n + m + 1 ints, the
  // cut coefficients after n + 1 doubles and the third value area after
  // 2 (n + 1) doubles.
  const long first_ints = static_cast<long>(n) + m + 1, first_dbls = 2L * (n + 1);
  if (!lp.arow || bufs->ind_cap < first_ints || bufs->val_cap < first_dbls) return clean_up(w, 0);
  row_view r{1, 0, 0, 0, 0, 0, 0, bufs->ind, bufs->val};
  w.row_ind = bufs->ind, w.row_val = bufs->val;
  w.coef = bufs->val + n + 1;
  w.iwork = bufs->ind + first_ints, w.room2 = static_cast<int>(bufs->ind_cap - first_ints);
  w.dbl3 = bufs->val + first_dbls, w.room3 = static_cast<int>(bufs->val_cap - first_dbls);
  int result = 0;
  if (!once_per_call(w, &result)) return clean_up(w, result);
  const int first_tail = row_walk(w, r);
  if (!after_walk(w, first_tail, err, &result)) return clean_up(w, 0);
  if ((cut_level & CUT_LEVEL_DISAGGREGATION) && tol_cut == 0)
    find_gen_disagg_cuts(ctx, cg, cg->row_order, cg->n_order_kind2, m, w.general(), cuts_round,
                         w.viol, x, 1, 0, stats);
  simple_vb_cuts(w);
  mixed_call_end(w);
  return clean_up(w, result);
}

}  // namespace

int find_cuts(cut_ctx *ctx, cut_buffers *bufs, int *cuts_round, int *cut_budget, double tol,
              int cut_level, cut_stats *stats, const double *x, cutgenar *cg, best_cut *best,
              int *err, int *reserve_round, int *cut_reserve, double base_tol, double tol2,
              int tol_cut, int repeat_call, int find_flag, int untimed) {
  return separation(ctx, bufs, cuts_round, cut_budget, tol, cut_level, stats, x, cg, best, err,
                    reserve_round, cut_reserve, base_tol, tol2, tol_cut, repeat_call, find_flag,
                    untimed, nullptr, false);
}

int find_cuts_loop(cut_loop &L, int *cuts_round, bool unchanged, int *err) {
  if (!L.mixed_kept) L.mixed_kept = std::make_shared<mixed_rerun>();
  return separation(L.ctx, L.bufs, cuts_round, &L.budget, L.tol, L.cut_level, L.stats,
                    L.ctx->bnb->relax.x, L.cg, L.best, err, &L.reserve_round, &L.reserve,
                    L.base_tol, L.tol2, L.tol_cut, L.repeat_call, L.find_flag,
                    L.gomory_time_mode == -1, L.mixed_kept.get(), unchanged);
}

long mixed_reruns_saved(const cut_loop &L) { return L.mixed_kept ? L.mixed_kept->saved : 0; }
