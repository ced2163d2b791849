// bnb_zqlvdp: the fast enumeration solver at the root of a search.
//
// With fewer than two independent blocks the whole model goes to the value
// knapsack (fewer than five rows) and then to the state-space search. With
// several blocks each block is tried by the cheapest method that fits it: a
// block of small integer range goes to a mini MIP solve; any other block is
// presented to the knapsack and state-space solvers as the whole model
// (every column outside it at 0, every row outside it with right-hand side
// 0), then to the simple enumerator in local mode. A solved block is fixed
// at its solution in the search's bounds, integer bounds and the model; an
// infeasible block settles the model as infeasible; when every block is
// solved the assembled point goes to the incumbent update. Blocks left
// open stay to the ordinary tree search.
//
// The result is read before any status: 2017 and 2023 of a solver end the
// call at once with an incomplete point, which never counts as solved.
#include "mip/small/fast_enum.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "foundation/lmat.h"
#include "mip/bnb/bnb_block_mode.h"
#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "mip/small/blocks.h"
#include "mip/small/knap.h"
#include "mip/small/mini_solve.h"
#include "mip/small/simple_enum.h"
#include "mip/small/state_search.h"
#include "mip/tree/tree.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr int kSourceFastEnum = 2;      // incumbent source of this solver
constexpr int kEnumOnlySolver = 2;      // solver type: enumeration and knapsack only
constexpr int kBigStoreFactor = 10;
constexpr int kKnapMaxRows = 5;         // the value knapsack is tried below this row count
constexpr int kMiniBinMax = 16;         // mini MIP: fewer binaries than this ...
constexpr int kMiniIntMax = 6, kMiniRowMax = 6;
constexpr double kSmallUb = 100;        // ... or small general integers
constexpr int kMiniContMax = 1000;
constexpr int kEnumBinMax = 16, kEnumAllBinMax = 100, kEnumBlockMax = 101;
constexpr double kEnumTimeMin = 1, kEnumTimeMax = 10;
constexpr int kUnreadable = 3;

bool is_err_stop(int rc) { return rc == ZQERR_TIME_LIMIT || rc == ZQERR_USER_INTERRUPT; }
int int_pos(const bnbdata *b, int j) { return b->ip.intmap ? b->ip.intmap[j] : -1; }

// Costs and right-hand sides of the model (without the cut rows) and the
// activity of the columns fixed at a non-zero value moved out.
int load_common(bnbdata *b, double *rhs, const double *lb, const double *ub, double *cost) {
  ZQmodel *m = b->model;
  const int n = b->lp.n, mm = b->lp.m;
  const double *r = b->rhs ? b->rhs : m->rhs;  // the search's own right-hand sides
  if (!m->cost || !r || m->nvars < n || m->ncons < mm) return 0;
  std::copy(m->cost, m->cost + n, cost);
  std::copy(r, r + mm, rhs);
  const lmat *A = b->lp.acol;
  if (!A) return 0;
  for (int j = 0; j < n; ++j) {
    if (lb[j] != ub[j] || lb[j] == 0) continue;
    for (int t = A->starts[j]; t < A->starts[j + 1]; ++t)
      if (A->indices[t] < mm) rhs[A->indices[t]] -= A->values[t] * lb[j];
  }
  return 1;
}

// Every row and bound of the working model at x (rows that no block holds,
// such as rows without entries, are only checked here).
bool point_holds(const bnbdata *b, const double *x) {
  constexpr double kTol = 1e-6;
  for (int j = 0; j < b->lp.n; ++j)
    if (x[j] < b->lb[j] - kTol * (1 + std::fabs(b->lb[j])) ||
        x[j] > b->ub[j] + kTol * (1 + std::fabs(b->ub[j])))
      return false;
  const lmat *A = b->lp.arow;
  const double *rhs = b->rhs ? b->rhs : b->model->rhs;
  for (int i = 0; i < b->lp.m; ++i) {
    const int ty = b->lp.rowtype[i];
    if (ty == LPD_ROW_FREE) continue;
    double act = 0;
    for (int t = A->starts[i]; t < A->starts[i + 1]; ++t) act += A->values[t] * x[A->indices[t]];
    const double d = rhs[i] - act, tol = kTol * (1 + std::fabs(rhs[i]));
    if ((ty != LPD_ROW_GE && d < -tol) || (ty != LPD_ROW_LE && d > tol)) return false;
  }
  return true;
}

// Hands x of objective value v to the incumbent update; true when the
// search now holds it (or an incumbent at least as good): only then is the
// model settled. *rc gets a stop request of the update.
bool hand_over(bnbdata *b, const double *x, double v, int *rc) {
  if (!point_holds(b, x)) return false;
  int e = 0;
  bnb_update_ipsol(b, x, -1, 1, 0, v, -1.0, &e, kSourceFastEnum);
  if (e == ZQERR_USER_INTERRUPT) *rc = e;
  const double s = bnb_sense(b);
  return b->bnb_status == BNB_INCUMBENT && s * b->best_obj <= s * v + 1e-9 * (1 + std::fabs(v));
}

// The whole model as one piece.
int one_piece(bnbdata *b, double timlim, int factor, fast_enum_outcome *out) {
  const int n = b->lp.n, m = b->lp.m;
  std::vector<double> rhs(static_cast<size_t>(m) + 1), lb(static_cast<size_t>(n) + 1),
      ub(static_cast<size_t>(n) + 1), cost(static_cast<size_t>(n) + 1),
      x(static_cast<size_t>(n) + 1);
  if (!load_lb_ub_rhs(b, rhs.data(), lb.data(), ub.data(), cost.data())) {
    out->not_solved = kUnreadable;
    return ZQERR_OUT_OF_MEMORY;
  }
  int st = KNAP_NOT_FORM, rc = 0;
  double obj = 0;
  if (m < kKnapMaxRows) {
    // the value knapsack takes the fixed columns' activity out itself
    const double *raw = b->rhs ? b->rhs : b->model->rhs;
    std::vector<double> rhs_raw(raw, raw + m);
    rc = zqvaskn(timlim, b, rhs_raw.data(), lb.data(), ub.data(), cost.data(), x.data(), &obj,
                 factor, &st);
    if (rc) return rc;
  }
  if (st != KNAP_SOLVED) {
    rc = zqlvdpa(timlim, b, lb.data(), ub.data(), rhs.data(), cost.data(), x.data(), &obj, factor,
                 &st);
    if (rc) return rc;
  }
  if (st == DP_INFEASIBLE) st = 1;  // a state-space dead end only says "not solved here"
  out->not_solved = st;
  if (st == 0 && !hand_over(b, x.data(), obj + b->lp.objconst, &rc)) out->not_solved = 1;
  return rc;
}

// ---- Block path -------------------------------------------------------------------

struct block_run {
  bnbdata *b = nullptr;
  int n = 0, m = 0, nb = 0, factor = 1;
  double timlim = -1;
  std::vector<int> blk;             // [n + m + nb] block map; solved columns get -1 - p
  std::vector<int> col_start, cols;  // columns grouped by block
  std::vector<int> row_start, rows;  // rows grouped by block
  std::vector<int> ilb0, iub0;      // saved integer bounds
  std::vector<double> lb, ub;       // per-block bounds (0 outside the block)
  std::vector<double> rhs, rhs_blk;  // loaded and per-block right-hand sides
  std::vector<double> cost, x;
  std::vector<int> rowmark, rowlist;
  int enumerated = 0;
};

void group(block_run &R) {
  const int n = R.n, m = R.m, nb = R.nb;
  R.col_start.assign(static_cast<size_t>(nb) + 2, 0);
  R.row_start = R.col_start;
  for (int j = 0; j < n; ++j)
    if (R.blk[static_cast<size_t>(j)] > 0) ++R.col_start[static_cast<size_t>(R.blk[j])];
  for (int i = 0; i < m; ++i)
    if (R.blk[static_cast<size_t>(n + i)] > 0) ++R.row_start[static_cast<size_t>(R.blk[n + i])];
  int c = 0, r = 0;
  for (int p = 0; p <= nb; ++p) {
    const int dc = R.col_start[static_cast<size_t>(p)], dr = R.row_start[static_cast<size_t>(p)];
    R.col_start[static_cast<size_t>(p)] = c, R.row_start[static_cast<size_t>(p)] = r;
    c += dc, r += dr;
  }
  R.col_start[static_cast<size_t>(nb) + 1] = c, R.row_start[static_cast<size_t>(nb) + 1] = r;
  R.cols.assign(static_cast<size_t>(c), 0), R.rows.assign(static_cast<size_t>(r), 0);
  std::vector<int> fill_c(R.col_start), fill_r(R.row_start);
  for (int j = 0; j < n; ++j)
    if (R.blk[static_cast<size_t>(j)] > 0) R.cols[static_cast<size_t>(fill_c[R.blk[j]]++)] = j;
  for (int i = 0; i < m; ++i)
    if (R.blk[static_cast<size_t>(n + i)] > 0)
      R.rows[static_cast<size_t>(fill_r[R.blk[n + i]]++)] = i;
}

// Counts of one block (step 2).
struct block_counts {
  int ncols = 0, ncont = 0, nbin = 0, nint = 0, range = 0;
  bool small = true;
};

block_counts count_block(const block_run &R, int p) {
  const bnbdata *b = R.b;
  block_counts C;
  for (int t = R.col_start[p]; t < R.col_start[p + 1]; ++t) {
    const int j = R.cols[static_cast<size_t>(t)], k = int_pos(b, j);
    ++C.ncols;
    if (k < 0) {
      ++C.ncont;
      continue;
    }
    ++C.nint;
    const double lo = R.ilb0[static_cast<size_t>(k)], up = R.iub0[static_cast<size_t>(k)];
    if (lo == 0 && up == 1) {
      ++C.nbin;
      continue;
    }
    if (!(lo >= 0 && up <= kSmallUb)) C.small = false;
    else C.range += static_cast<int>(up - lo);
  }
  return C;
}

int block_rows(const block_run &R, int p) { return R.row_start[p + 1] - R.row_start[p]; }

bool mini_fits(const bnbdata *b, const block_counts &C, int nrows) {
  const int ngen = C.nint - C.nbin;
  const bool space = (ngen <= 1 && C.nbin < kMiniBinMax) ||
                     (C.nint < kMiniIntMax && nrows < kMiniRowMax) ||
                     (C.small && C.range + C.nbin < kMiniBinMax);
  return space && C.ncont <= kMiniContMax && (b->orig_model || C.ncont == 0);
}

// The per-block view: bounds of the block's columns, right-hand sides of
// its rows; everything else 0.
void open_block(block_run &R, int p, bool on) {
  const bnbdata *b = R.b;
  for (int t = R.col_start[p]; t < R.col_start[p + 1]; ++t) {
    const int j = R.cols[static_cast<size_t>(t)];
    R.lb[static_cast<size_t>(j)] = on ? b->lb[j] : 0.0;
    R.ub[static_cast<size_t>(j)] = on ? b->ub[j] : 0.0;
  }
  std::fill(R.rhs_blk.begin(), R.rhs_blk.end(), 0.0);
  if (!on) return;
  for (int t = R.row_start[p]; t < R.row_start[p + 1]; ++t) {
    const int i = R.rows[static_cast<size_t>(t)];
    R.rhs_blk[static_cast<size_t>(i)] = R.rhs[static_cast<size_t>(i)];
  }
}

// Step 6: the simple enumerator on one block in local mode; 1 solved.
int enum_block(block_run &R, int p, const block_counts &C, int *rc) {
  bnbdata *b = R.b;
  for (int t = R.col_start[p]; t < R.col_start[p + 1]; ++t) {
    const int k = int_pos(b, R.cols[static_cast<size_t>(t)]);
    if (k >= 0) b->ip.ilb[k] = R.ilb0[static_cast<size_t>(k)], b->ip.iub[k] = R.iub0[k];
  }
  for (int i = 0; i < R.m; ++i)
    lpdata_setup_rowbounds_irow(&b->lp, R.rhs_blk.data(), R.lb.data(), R.ub.data(), b->ip.intmap,
                                b->ip.ilb, b->ip.iub, i, nullptr);
  double *lb0 = b->lb, *ub0 = b->ub;
  const double tl0 = b->timlim;
  const int has0 = b->has_timlim;
  b->lb = R.lb.data(), b->ub = R.ub.data();
  const bool short_limit = C.nbin > kEnumBinMax - 1;
  if (short_limit) {
    // a tenth of the time spent before the search began (its presolve)
    const double pre = bnb_seconds_since(b->solve_start) - bnb_seconds_since(b->start_time);
    const double e = std::clamp(pre / 10, kEnumTimeMin, kEnumTimeMax);
    b->timlim = bnb_cal_time_limit(b, b->has_timlim ? b->timlim : -1, e), b->has_timlim = 1;
  }
  const int n = R.n, m = R.m, nint = b->ip.nint;
  std::vector<int> iw(static_cast<size_t>(3 * (n + m) + 2 * nint + 10));
  std::vector<double> dw(static_cast<size_t>(3 * (n + m) + 2 * nint + 10));
  int found = 0, local_found = 0;
  double best = 0;
  std::fill(R.x.begin(), R.x.end(), 0.0);
  *rc = bnb_simple_enumerator(b, nullptr, nullptr, &found, iw.data(), dw.data(),
                              static_cast<int>(iw.size()), static_cast<int>(dw.size()), 0, 1,
                              &local_found, R.rhs_blk.data(), &best, R.x.data());
  b->lb = lb0, b->ub = ub0, b->timlim = tl0, b->has_timlim = has0;
  if (short_limit && *rc == ZQERR_TIME_LIMIT) *rc = 0;
  for (int t = R.col_start[p]; t < R.col_start[p + 1]; ++t) {
    const int k = int_pos(b, R.cols[static_cast<size_t>(t)]);
    if (k >= 0) b->ip.ilb[k] = b->ip.iub[k] = 0;
  }
  return *rc == 0 && found == 1 && local_found == 1;
}

bool enum_fits(const block_run &R, const block_counts &C, int nrows, int gub_rows) {
  if (C.ncols - C.nbin > 1 || R.enumerated >= kEnumBlockMax) return false;
  return C.nbin < kEnumBinMax ||
         (C.ncols == C.nbin && C.nbin <= kEnumAllBinMax && nrows / 2 <= gub_rows);
}

// Steps 5 and 6 for a block that is not a mini MIP; 1 solved, 0 open.
int solve_as_model(block_run &R, int p, const block_counts &C, int *rc) {
  bnbdata *b = R.b;
  open_block(R, p, true);
  const int nrows = block_rows(R, p);
  int gub_rows = 0;
  for (int t = R.row_start[p]; t < R.row_start[p + 1]; ++t) {
    const int cls = b->lp.rowclass ? b->lp.rowclass[R.rows[static_cast<size_t>(t)]] : 0;
    if (cls == RCLS_SETPACK || cls == RCLS_SETPACK_R) ++gub_rows;
  }
  int st = KNAP_NOT_FORM;
  double obj = 0;
  std::vector<double> work_rhs(R.rhs_blk);
  if (nrows < kKnapMaxRows) {
    *rc = zqvaskn(R.timlim, b, work_rhs.data(), R.lb.data(), R.ub.data(), R.cost.data(),
                  R.x.data(), &obj, R.factor, &st);
    if (*rc && !is_err_stop(*rc)) *rc = 0, st = KNAP_NOT_FORM;
  }
  if (!*rc && st != KNAP_SOLVED) {
    work_rhs = R.rhs_blk;
    *rc = zqlvdpa(R.timlim, b, R.lb.data(), R.ub.data(), work_rhs.data(), R.cost.data(),
                  R.x.data(), &obj, R.factor, &st);
    if (*rc && !is_err_stop(*rc)) *rc = 0, st = DP_NOT_SUITED;
  }
  int solved = !*rc && st == 0;
  if (!*rc && !solved && enum_fits(R, C, nrows, gub_rows)) {
    ++R.enumerated;
    solved = enum_block(R, p, C, rc);
    if (*rc && !is_err_stop(*rc)) *rc = 0;
  }
  open_block(R, p, false);
  return solved;
}

int round_int(double v) {
  return v >= -0.5 ? static_cast<int>(v + 0.5) : static_cast<int>(v - 0.5);
}

// Step 8: the block's columns fixed at its solution in R.x.
void fix_block(block_run &R, int p, fast_enum_outcome *out) {
  bnbdata *b = R.b;
  std::vector<int> rows_of_block;
  for (int t = R.col_start[p]; t < R.col_start[p + 1]; ++t) {
    const int j = R.cols[static_cast<size_t>(t)], k = int_pos(b, j);
    double v = R.x[static_cast<size_t>(j)];
    R.blk[static_cast<size_t>(j)] = -1 - (p + 1);
    if (k >= 0) {
      const int iv = round_int(v);
      v = iv;
      R.ilb0[static_cast<size_t>(k)] = R.iub0[static_cast<size_t>(k)] = iv;
      ++out->nfixed_int;
    }
    v = std::clamp(v, b->lb[j], b->ub[j]);
    b->lb[j] = b->ub[j] = v;
    bnb_ZQmodifyLowerBounds(b, 1, &j, &v);
    bnb_ZQmodifyUpperBounds(b, 1, &j, &v);
  }
  if (!b->orig_model) return;
  // the rows of a solved block carry no condition any more
  for (int t = R.row_start[p]; t < R.row_start[p + 1]; ++t) {
    const int i = R.rows[static_cast<size_t>(t)];
    b->lp.rowtype[i] = LPD_ROW_FREE;
    const char N = 'N';
    ZQmodifyConstraintType(b->model, 1, &i, &N);
  }
}

enum class loop_end { done, infeasible, stopped };

loop_end block_loop(block_run &R, int *rc, fast_enum_outcome *out) {
  bnbdata *b = R.b;
  for (int p = 0; p < R.nb; ++p) {
    const int q = p + 1;  // block number in the map
    const block_counts C = count_block(R, q);
    const int nrows = block_rows(R, q);
    int solved = 0;
    if (C.nint > 0 && mini_fits(b, C, nrows)) {
      int st = MINI_UNSOLVED;
      // the mini solve reads the blocks by 0-based index over the grouped lists
      *rc = solve_sub_problem(b, q, R.col_start.data(), R.cols.data(), R.blk.data(), b->lb, b->ub,
                              R.x.data(), &st, R.rowmark.data(), R.rowlist.data());
      if (*rc == ZQERR_USER_INTERRUPT) return loop_end::stopped;
      *rc = 0;
      if (st == MINI_INFEASIBLE) return loop_end::infeasible;
      solved = st == MINI_SOLVED;
    } else if (C.nint > 0) {
      solved = solve_as_model(R, q, C, rc);
      if (is_err_stop(*rc)) return loop_end::stopped;
    }
    if (solved) fix_block(R, q, out);
    else ++out->nblk_open;
  }
  return loop_end::done;
}

// Every block solved: the point from the fixed bounds goes to the update.
int hand_over_all(bnbdata *b, const block_run &R, fast_enum_outcome *out) {
  std::vector<double> x(b->lb, b->lb + R.n);
  double obj = 0;
  for (int j = 0; j < R.n; ++j) obj += R.cost[static_cast<size_t>(j)] * x[static_cast<size_t>(j)];
  int rc = 0;
  out->not_solved = hand_over(b, x.data(), obj + b->lp.objconst, &rc) ? 0 : 1;
  return rc;
}

// Two or more blocks left open: those with integer columns become the
// trees of the block search. A failed allocation leaves the single tree.
int open_block_mode(bnbdata *b, const block_run &R) {
  std::vector<unsigned char> has_int(static_cast<size_t>(R.nb) + 1, 0);
  for (int j = 0; j < R.n; ++j) {
    const int p = R.blk[static_cast<size_t>(j)];
    if (p > 0 && p <= R.nb && int_pos(b, j) >= 0 && b->lb[j] != b->ub[j])
      has_int[static_cast<size_t>(p)] = 1;
  }
  if (bnb_block_mode_setup(b, R.blk.data(), has_int.data(), R.nb) != 0)
    bnb_block_mode_release(b);
  return 0;
}

int block_path(bnbdata *b, block_run &R, fast_enum_outcome *out) {
  const int n = R.n, m = R.m, nint = b->ip.nint;
  try {
    R.rhs.assign(static_cast<size_t>(m) + 1, 0.0);
    R.rhs_blk = R.rhs;
    R.cost.assign(static_cast<size_t>(n) + 1, 0.0);
    R.x = R.cost, R.lb = R.cost, R.ub = R.cost;
    R.ilb0.assign(b->ip.ilb, b->ip.ilb + nint), R.iub0.assign(b->ip.iub, b->ip.iub + nint);
    R.rowmark.assign(static_cast<size_t>(m) + 1, 0), R.rowlist = R.rowmark;
    group(R);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  if (!load_lb_ub_rhs2(b, R.rhs.data(), b->lb, b->ub, R.cost.data())) {
    out->not_solved = kUnreadable;
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int k = 0; k < nint; ++k) b->ip.ilb[k] = b->ip.iub[k] = 0;
  int rc = 0;
  const loop_end end = block_loop(R, &rc, out);
  std::copy(R.ilb0.begin(), R.ilb0.end(), b->ip.ilb);
  std::copy(R.iub0.begin(), R.iub0.end(), b->ip.iub);
  // activity bounds over the search's own bounds again
  std::vector<double> rw(static_cast<size_t>(m) + 1);
  lpdata_setup_rowbounds2(&b->lp, b->model, rw.data(), 0, b->lb, b->ub, b->ip.intmap, b->ip.ilb,
                          b->ip.iub);
  if (end == loop_end::stopped) {
    out->nblk_open = 0;
    return rc;
  }
  if (end == loop_end::infeasible) {
    out->nblk_open = 0, out->not_solved = 0;
    return 0;
  }
  const int open = out->nblk_open;
  out->not_solved = open == 0 ? 0 : 1;
  if (open < 2) out->nblk_open = 0;
  if (open == 0) return hand_over_all(b, R, out);
  return open >= 2 ? open_block_mode(b, R) : 0;
}

}  // namespace

int load_lb_ub_rhs(bnbdata *b, double *rhs, double *lb, double *ub, double *cost) {
  ZQmodel *m = b->model;
  const int n = b->lp.n;
  if (!m->lb || !m->ub) return 0;
  for (int j = 0; j < n; ++j) {
    lb[j] = b->lb ? std::max(m->lb[j], b->lb[j]) : m->lb[j];
    ub[j] = b->ub ? std::min(m->ub[j], b->ub[j]) : m->ub[j];
  }
  return load_common(b, rhs, lb, ub, cost);
}

int load_lb_ub_rhs2(bnbdata *b, double *rhs, const double *lb, const double *ub, double *cost) {
  return load_common(b, rhs, lb, ub, cost);
}

int bnb_zqlvdp(bnbdata *b, fast_enum_outcome *out, double timlim) {
  *out = fast_enum_outcome{};
  const int n = b->lp.n, m = b->lp.m;
  for (int j = 0; j < n; ++j)
    if (b->lb[j] > b->ub[j] + b->feas_tol) {
      out->not_solved = 1;  // crossed bounds: left to the search, which proves them infeasible
      return 0;
    }
  const int factor = b->solvertype == kEnumOnlySolver ? kBigStoreFactor : 1;
  block_run R;
  R.b = b, R.n = n, R.m = m, R.factor = factor, R.timlim = timlim;
  int nb = 0;
  if (b->lp.nnlrow == 0 && b->lp.acol && b->lp.arow) {
    try {
      R.blk.assign(static_cast<size_t>(2 * n + 2 * m) + 2, 0);
    } catch (const std::bad_alloc &) {
      return ZQERR_OUT_OF_MEMORY;
    }
    std::vector<int> work(static_cast<size_t>(2 * m) + 2);
    nb = bnb_find_indep_parts(b, R.blk.data(), work.data(), static_cast<int>(work.size()), b->lb,
                              b->ub, 0, nullptr, nullptr);
  }
  out->nblocks = nb;
  if (nb < 2) return one_piece(b, timlim, factor, out);
  R.nb = nb;
  return block_path(b, R, out);
}
