// The basis round: Gomory cuts from rows of the optimal simplex tableau.
//
// Candidates are the basic integer columns whose relaxation values are
// fractional, ordered by fractionality, GUB tie score and cost. For each one
// the round computes the row multipliers y = e_p B^-1 of its basis position
// through the backward solve of the working model, aggregates y times the
// rows (structural columns over their current bounds, plus one slack term
// per inequality row or pooled cut), and hands that equation in normal form
// to the Gomory/MIR formula; when every row in the combination has an
// integral slack, the combinations with the multipliers rounded up and down
// (each part on the side that keeps its row valid) are tried first, under
// the tags "GMRY RU" and "GMRY RD". The cut comes back over structural columns and
// slacks; the slacks are substituted out by their rows (slack = rhs - row
// activity), the cut is scored and, when it is violated enough, filed with
// the basis mark under "GMRY". The bounds each tableau row implies over the
// current bounds go to the derived-bound list (cut_basis_bounds.cpp). The round stops on the
// candidate budget, the cut limit and the density limits of the basis cuts already pooled.
//
// The work space of a round is taken once at its start (sized by the rows,
// pooled cuts and columns of the working model); nothing is allocated per
// candidate.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "foundation/lt_time.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_basis.h"
#include "mip/cuts/cut_gomory.h"
#include "mip/pool/cutpool.h"
#include "model/basis_services.h"
#include "model/model.h"
#include "mip/entry/mip_state.h"
#include "tarvo.h"

namespace {

constexpr double kHuge = 1e28;
constexpr int kRowFlagTreeChanged =
    0x80000;  // a tree modification changed a coefficient of the row

// Kind of a multiplier's row: 0 equality (or one that may become one), 1 'L',
// -1 'G', -2 free; pooled cuts by their sense.
int row_kind(const bnbdata *bnb, const cutpool *cp, int i) {
  const int m = bnb->lp.m;
  if (i < m) return (bnb->lp.rowflags[i] & ROWF_EQLIKE) ? 0 : bnb->lp.rowtype[i];
  const int k = i - m;
  if (!cp || k >= cp->ncuts || cp->status[k] == 0) return 0;
  return cp->sense[k] == 'G' ? -1 : (cp->sense[k] == 'L' ? 1 : 0);
}

bool cut_dropped(const cutpool *cp, int k) {
  return !cp || k >= cp->ncuts || cp->status[k] == 0 || cp->sense[k] == 'N';
}

// The round's arrays (taken once per round).
struct round_space {
  std::vector<int> cbas, rbas, yidx, ind, list, find;
  std::vector<double> yval, slack, dense, a, ranges, cut, work, fval;
  std::vector<basrow_score> cand;
};

struct basis_round {
  cut_ctx *ctx;
  bnbdata *bnb;
  cutgenar *cg;
  const cutpool *cp;
  round_space *S;
  int n, m, R;  // columns, model rows, rows with pooled cuts
  double *x;    // relaxation point (columns mirrored in place while a row is in normal form)
  int limit;
  int *added;
  double min_score;
  cut_stats *stats;
};

// Row i (model row or pooled cut) as index/value pointers and its rhs with
// the fixed columns moved out.
struct row_ref {
  const int *ind;
  const double *val;
  int len;
  double rhs;
};

row_ref get_row(const basis_round &B, int i) {
  const bnbdata *bnb = B.bnb;
  if (i < B.m) {
    const lmat *ar = bnb->lp.arow;
    const int s = ar->starts[i];
    return row_ref{ar->indices + s, ar->values + s, ar->starts[i + 1] - s, B.cg->row_rhs[i]};
  }
  const int k = i - B.m;
  const lmat *cr = B.cp->rows;
  const int s = cr->starts[k];
  row_ref r{cr->indices + s, cr->values + s, cr->starts[k + 1] - s, B.cp->rhs[k]};
  for (int t = 0; t < r.len; ++t) {
    const int c = r.ind[t];
    if (B.cg->col_lb[c] == B.cg->col_ub[c]) r.rhs -= r.val[t] * B.cg->col_lb[c];
  }
  return r;
}

// Slack values (|rhs - activity|) of every row and pooled cut at x.
void fill_slacks(basis_round &B) {
  for (int i = 0; i < B.R; ++i) {
    if (i >= B.m && cut_dropped(B.cp, i - B.m)) {
      B.S->slack[i] = 0;
      continue;
    }
    const row_ref r = get_row(B, i);
    double act = 0;
    for (int t = 0; t < r.len; ++t)
      if (B.cg->col_lb[r.ind[t]] != B.cg->col_ub[r.ind[t]]) act += r.val[t] * B.x[r.ind[t]];
    B.S->slack[i] = std::fabs(r.rhs - act);
  }
}

// Aggregates y times the rows into the tableau row (indices and values in
// S.ind / S.a); returns its term count, *rhs its right-hand side.
int aggregate(basis_round &B, int nz, double *rhs) {
  round_space &S = *B.S;
  int *mark = B.cg->col_scratch;  // per-column positions + 1, zero between uses
  int len = 0;
  *rhs = 0;
  for (int t = 0; t < nz; ++t) {
    const int i = S.yidx[t];
    const double y = S.yval[t];
    const row_ref r = get_row(B, i);
    if (row_kind(B.bnb, B.cp, i) != 0) S.list[len] = B.n + i, S.dense[B.n + i] = y, ++len;
    *rhs += y * r.rhs;
    for (int q = 0; q < r.len; ++q) {
      const int c = r.ind[q];
      if (B.cg->col_lb[c] == B.cg->col_ub[c]) continue;
      if (!mark[c]) mark[c] = 1, S.list[len++] = c, S.dense[c] = 0;
      S.dense[c] += y * r.val[q];
    }
  }
  int kept = 0;
  const double tol = B.bnb->zero_tol;
  for (int t = 0; t < len; ++t) {
    const int c = S.list[t];
    if (c < B.n) mark[c] = 0;
    const double v = S.dense[c];
    S.dense[c] = 0;
    if (std::fabs(v) > tol) S.ind[kept] = c, S.a[kept++] = v;
  }
  return kept;
}

// Substitutes the slack terms of a cut out by their rows; returns the new
// term count (structural columns only, in S.ind / S.cut).
int substitute_slacks(basis_round &B, int len, double *rhs) {
  round_space &S = *B.S;
  int *mark = B.cg->col_scratch;
  int out = 0;
  for (int t = 0; t < len; ++t) {
    const int c = S.ind[t];
    if (c < B.n && S.cut[t] != 0.0) {
      if (!mark[c]) mark[c] = 1, S.list[out++] = c, S.dense[c] = 0;
      S.dense[c] += S.cut[t];
    }
  }
  for (int t = 0; t < len; ++t) {
    const int c = S.ind[t];
    const double g = S.cut[t];
    if (c < B.n || g == 0.0) continue;
    const row_ref r = get_row(B, c - B.n);  // slack = rhs - activity
    *rhs -= g * r.rhs;
    for (int q = 0; q < r.len; ++q) {
      const int j = r.ind[q];
      if (B.cg->col_lb[j] == B.cg->col_ub[j]) continue;
      if (!mark[j]) mark[j] = 1, S.list[out++] = j, S.dense[j] = 0;
      S.dense[j] -= g * r.val[q];
    }
  }
  int kept = 0;
  for (int t = 0; t < out; ++t) {
    const int j = S.list[t];
    mark[j] = 0;
    const double v = S.dense[j];
    S.dense[j] = 0;
    if (std::fabs(v) > B.bnb->zero_tol) S.ind[kept] = j, S.cut[kept++] = v;
  }
  return kept;
}

// Puts mirrored columns of the normal form back (lower bound -1e30, x negated).
struct mirror_guard {
  basis_round &B;
  int len;
  ~mirror_guard() {
    for (int t = 0; t < len; ++t) {
      const int c = B.S->ind[t];
      if (c < B.n && B.S->ranges[t] >= kHuge && B.cg->col_ub[c] < kHuge &&
          B.cg->col_lb[c] > -1e30) {
        B.x[c] = -B.x[c];
        B.cg->col_lb[c] = -1e30;
      }
    }
  }
};

// The Gomory cut of one row in S.ind / S.a (a tableau row, or a rounded
// combination of rows for the tags "GMRY RU" / "GMRY RD"); 1 when a cut was
// filed, -1 when the funnel refused (limit reached), else 0.
int cut_of_row(basis_round &B, int len, double rhs, const char *tag) {
  round_space &S = *B.S;
  bnbdata *bnb = B.bnb;
  double crhs = 0;
  int cs = 0;
  {
    mirror_guard guard{B, len};
    if (!setup_lval(bnb, B.cg->col_lb, B.cg->col_ub, B.x, S.ranges.data(), &rhs, 0, len,
                    S.ind.data(), S.a.data(), 1, B.n))
      return 0;
    gen_gomory_cut(bnb, nullptr, len, S.a.data(), B.x, S.slack.data(), rhs, bnb->cut_tol,
                   B.min_score, B.cg->col_lb, -1, S.ranges.data(), S.cut.data(), &crhs,
                   S.ind.data(), &cs, S.work.data(), static_cast<int>(S.work.size()), 1, 0);
  }
  if (cs == 0) return 0;
  undo_lval(B.n, B.m, B.cg->col_lb, B.cg->col_ub, nullptr, &crhs, len, S.ind.data(), S.cut.data(),
            bnb->lp.rowtype, bnb->model, 0);
  const int k = substitute_slacks(B, len, &crhs);
  if (k == 0) return 0;
  double score = 0;
  zqcoff3(k, cs, S.cut.data(), B.x, nullptr, B.cg->col_lb, crhs, B.cg->col_ub, S.ind.data(), &score,
          1, 0, bnb);
  if (!(score > B.min_score)) return 0;
  const bool rounded_row = std::strcmp(tag, "GMRY") != 0;
  if (rounded_row && !(k < std::max(50, B.n / 100) || score >= 0.1)) return 0;
  reduce_cuts_nnz(bnb, cs, &crhs, k, S.ind.data(), S.cut.data(), score, B.x, B.cg->col_lb,
                  B.cg->col_ub, nullptr);
  const int got = bnb_add_cut(B.ctx, B.limit, cs, k, S.ind.data(), S.cut.data(), bnb->zero_tol,
                              crhs, B.added, 0, B.cg->row_rhs, 1, tag);
  if (got == CUT_REFUSED) return -1;
  if (got != CUT_FILED) return 0;
  ++B.stats->gomory_cuts;
  return 1;
}

// Flow cut of the tableau row in S.ind / S.a when its basic column is tied
// to a binary; 1 filed, -1 refused (limit reached), 0 none with the row's
// arrays untouched, 2 none after the cut took the row's arrays.
int flow_cut(basis_round &B, int len, double rhs, int col) {
  round_space &S = *B.S;
  bnbdata *bnb = B.bnb;
  double crhs = 0, fscore = 0;
  int k = flow_cut_one_binary(bnb, B.cg, len, S.ind.data(), S.a.data(), rhs, col, S.find.data(),
                              S.fval.data(), &crhs);
  if (k == 0)
    k = flow_cut_implied_bound(bnb, B.cg, len, S.ind.data(), S.a.data(), rhs, col, B.x,
                               S.find.data(), S.fval.data(), &crhs, &fscore);
  if (k == 0) return 0;
  // The row's arrays take the cut for the slack substitution.
  for (int t = 0; t < k; ++t) S.ind[t] = S.find[t], S.cut[t] = S.fval[t];
  const int kk = substitute_slacks(B, k, &crhs);
  if (kk == 0) return 2;
  double score = 0;
  zqcoff3(kk, 1, S.cut.data(), B.x, nullptr, B.cg->col_lb, crhs, B.cg->col_ub, S.ind.data(),
          &score, 1, 0, bnb);
  if (!(score > B.min_score) && !(score >= 1e-4 && kk <= 10)) return 2;
  const int got = bnb_add_cut(B.ctx, B.limit, 1, kk, S.ind.data(), S.cut.data(), bnb->zero_tol,
                              crhs, B.added, 0, B.cg->row_rhs, 1, "FLOW");
  if (got == CUT_REFUSED) return -1;
  if (got != CUT_FILED) return 2;
  ++B.stats->flow_basis_cuts;
  return 1;
}

// Whether a tableau row proves that no integer point exists: every term
// integer-like with an integral coefficient, the right-hand side not.
bool proves_no_integer_point(const basis_round &B, int len, double rhs) {
  const bnbdata *bnb = B.bnb;
  const ipdata &ip = bnb->ip;
  for (int t = 0; t < len; ++t) {
    const int k = B.S->ind[t];
    const bool integer =
        (k < ip.map_cap && ip.intmap[k] >= 0) || (k < B.n && (bnb->lp.colflags[k] & COLF_IMPLINT));
    const double a = std::fabs(B.S->a[t]);
    if (!integer || std::fabs(std::nearbyint(a) - a) > bnb->zero_tol) return false;
  }
  const double r = std::fabs(rhs), ri = std::nearbyint(r);
  return std::fabs(ri - r) > (ri + 1) * bnb->inttol;
}

// Builds the rounded-up (up = true: D multipliers) or rounded-down (E)
// combination of the multipliers' rows into S.ind / S.a; returns its term
// count (0 when the point does not satisfy it), *rhs its right-hand side.
int rounded_row(basis_round &B, int nz, bool up, double *rhs) {
  round_space &S = *B.S;
  const bnbdata *bnb = B.bnb;
  int *mark = B.cg->col_scratch;
  const double u = std::fmin(1e-5, bnb->inttol);
  int len = 0;
  *rhs = 0;
  for (int t = 0; t < nz; ++t) {
    const int i = S.yidx[t];
    double D, E;
    ru_rd_multipliers(S.yval[t], row_kind(bnb, B.cp, i), u, bnb->zero_tol, &D, &E);
    const double w = up ? D : E;
    if (w == 0.0) continue;
    const row_ref r = get_row(B, i);
    *rhs += w * r.rhs;
    for (int q = 0; q < r.len; ++q) {
      const int c = r.ind[q];
      if (B.cg->col_lb[c] == B.cg->col_ub[c]) continue;
      if (!mark[c]) mark[c] = 1, S.list[len++] = c, S.dense[c] = 0;
      S.dense[c] += w * r.val[q];
    }
  }
  int kept = 0;
  double act = 0;
  for (int t = 0; t < len; ++t) {
    const int c = S.list[t];
    mark[c] = 0;
    const double v = S.dense[c];
    S.dense[c] = 0;
    if (std::fabs(v) > bnb->zero_tol) S.ind[kept] = c, S.a[kept++] = v, act += v * B.x[c];
  }
  return act >= *rhs - bnb->feas_tol ? kept : 0;
}

// Whether every multiplier belongs to a row or pooled cut with an integral slack.
bool integral_slacks(const basis_round &B, int nz) {
  const ipdata &ip = B.bnb->ip;
  for (int t = 0; t < nz; ++t) {
    const int e = B.n + B.S->yidx[t];
    if (e >= ip.map_cap || ip.intmap[e] < 0) return false;
  }
  return true;
}

// Round-up, then round-down cut of the rounded multipliers; 1 filed, -1 refused, else 0.
int ru_rd_cut(basis_round &B, int nz, int cut_level) {
  if (cut_level & 0x4000) return 0;
  for (bool up : {true, false}) {
    double rhs = 0;
    const int len = rounded_row(B, nz, up, &rhs);
    if (len == 0) continue;
    const int r = cut_of_row(B, len, rhs, up ? "GMRY RU" : "GMRY RD");
    if (r != 0) return r;
  }
  return 0;
}

// Kept multipliers of the solve (dropped rows and tiny values removed); returns their count.
int filter_multipliers(basis_round &B, int nz) {
  round_space &S = *B.S;
  int kept = 0;
  for (int t = 0; t < nz; ++t) {
    const int i = S.yidx[t];
    double y = S.yval[t];
    if (!(std::fabs(y) > B.bnb->zero_tol) || i < 0 || i >= B.R) continue;
    if (i < B.m ? B.bnb->lp.rowtype[i] == LPD_ROW_FREE : cut_dropped(B.cp, i - B.m)) y = 0;
    if (y == 0.0) continue;
    S.yidx[kept] = i, S.yval[kept++] = y;
  }
  return kept;
}

// Fractional part of a value, folded to at most 0.5.
double folded_frac(double v) {
  double f = std::fabs(v - std::trunc(v));
  return f > 0.5 ? 1 - f : f;
}

// Value of a link code (1..n a column, n+1..2n its complement) at x.
double link_value(const basis_round &B, int code) {
  return code <= B.n ? B.x[code - 1] : 1.0 - B.x[code - B.n - 1];
}

// Record of a column that an implied variable bound ties to a binary:
// between 0 and its lower-link coefficient w (the least positive value it
// takes when its binary is on), or switched by a fractional binary.
// Returns false when the column is no candidate.
bool linked_candidate(const basis_round &B, int j, double ftol, float cost, basrow_score *rec) {
  const cutgenar *cg = B.cg;
  const int pu = cg->ivub_link[j], pl = cg->ivlb_link[j];
  const bool own = cg->col_flags[j] & 2;
  const double xj = B.x[j];
  if (pu > 0 && !own && pu == pl && cg->ivlb_coef) {
    const double w = cg->ivlb_coef[j];
    if (w > 0 && xj > ftol && xj < (1 - ftol) * w) {
      const double d = 2 * (w - xj) > w ? xj : w - xj, f = d / w;
      if (!(f > 0.1 && f < 0.9)) return false;
      *rec = basrow_score{j, static_cast<float>(f), 0.0f, cost};
      return true;
    }
  }
  if (B.bnb->ip.intmap[j] >= 0) return false;
  if (pu > 0 && pu <= 2 * B.n && !own && pu != pl) {
    const double z = link_value(B, pu), ub = cg->col_ub[j];
    const double fp = folded_frac(B.x[pu <= B.n ? pu - 1 : pu - B.n - 1]);
    if (!(fp > ftol && xj > (0.99 * z - ftol) * ub)) return false;
    *rec = basrow_score{j, static_cast<float>(fp), 0.0f, cost};
    return true;
  }
  if (pu > 0 || pu < 0 || pl != 0) {
    *rec = basrow_score{j, 0.0f, 0.0f, cost};
    return true;
  }
  return false;
}

// Candidate basic columns, ordered: integer columns at fractional values,
// and continuous columns tied to binaries by implied variable bounds.
int collect_candidates(basis_round &B, double ftol) {
  round_space &S = *B.S;
  const bnbdata *bnb = B.bnb;
  int L = 0;
  for (int j = 0; j < B.n; ++j) {
    if (S.cbas[j] < 0 || B.cg->col_lb[j] == B.cg->col_ub[j]) continue;
    const double c = bnb->model->cost ? bnb->model->cost[j] * bnb->lp.objsense : 0.0;
    const float cost = static_cast<float>(std::fabs(c));
    const bool intlike = bnb->ip.intmap[j] >= 0 || (bnb->lp.colflags[j] & COLF_IMPLINT);
    if (B.cg->ivub_link[j] > 0 && B.cg->ivub_link[j] == B.cg->ivlb_link[j] &&
        linked_candidate(B, j, ftol, cost, &S.cand[L])) {
      ++L;
      continue;
    }
    if (!intlike) {
      if (linked_candidate(B, j, ftol, cost, &S.cand[L])) ++L;
      continue;
    }
    const double f = folded_frac(B.x[j]);
    if (!(f > std::fmax(ftol, 0.1))) continue;
    const float tie = B.cg->col_ub[j] - B.cg->col_lb[j] == 1.0 ? 1.0f : 0.0f;
    S.cand[L++] = basrow_score{j, static_cast<float>(f), tie, cost};
  }
  if (L > 1) std::qsort(S.cand.data(), L, sizeof(basrow_score), compare_sortar_basrow_score);
  // A single objective column goes first; the others keep their order.
  if (bnb->lp.obj_nnz == 1 && bnb->lp.obj_ind)
    for (int p = 1; p < L; ++p)
      if (S.cand[p].col == bnb->lp.obj_ind[0]) {
        const basrow_score first = S.cand[p];
        std::memmove(&S.cand[1], &S.cand[0], sizeof(basrow_score) * p);
        S.cand[0] = first;
        break;
      }
  return L;
}

// Makes a factorised optimal basis available: a re-solve under a short time
// limit (the longest relaxation solve so far plus a second, or what is left
// of the search's limit). The working model's time limit and feasibility
// tolerance are put back whatever happens. 0 when the basis is at hand, 1
// when the round cannot run, or 2023 on an interruption.
int ensure_basis(bnbdata *bnb) {
  if (is_tran_ok(bnb->model)) return 0;
  ZQmodel *model = bnb->model;
  double timlmt = -1, feastol = 0;
  if (model_get_dou_param(model, ZQ_DPARAM_SOLVER_TIMLMT, &timlmt) ||
      model_get_dou_param(model, ZQ_DPARAM_SOLVER_FEASTOL, &feastol))
    return 1;
  double limit = lt_get_dsec(bnb->max_lp_time) + 1;
  if (bnb->has_timlim)
    limit = std::fmin(limit, std::fmax(0.0, bnb->timlim - bnb_seconds_since(bnb->start_time)));
  ZQsetModelDouParameter(model, ZQ_DPARAM_SOLVER_TIMLMT, limit);
  int st = 0;
  bnb_optimizeLP(bnb, &st, 4, bnb_get_globalbound_opt(bnb), 1);
  ZQsetModelDouParameter(model, ZQ_DPARAM_SOLVER_FEASTOL, feastol);
  ZQsetModelDouParameter(model, ZQ_DPARAM_SOLVER_TIMLMT, timlmt);
  if (st == ZQERR_USER_INTERRUPT) return ZQERR_USER_INTERRUPT;
  if ((st != RLX_OPTIMAL && st != RLX_BASIC_OPTIMAL) || !is_tran_ok(model)) return 1;
  return solution_load(&bnb->relax, bnb, 1, nullptr) ? 1 : 0;
}

}  // namespace

double basis_frac_tol(double int_tol) { return std::fmax(0.001, std::fmin(0.01, 100 * int_tol)); }

int find_Byei(const cut_ctx *ctx, int p1, int p2, int *count, int *rows, double *mult) {
  const bnbdata *bnb = ctx->bnb;
  int pos[2] = {p1, p2};
  double one[2] = {1.0, 1.0};
  int nin = 1;
  if (p2 >= 0) {
    nin = 2;
    pos[0] = std::min(p1, p2), pos[1] = std::max(p1, p2);
  }
  const int rc = ZQdoBTRAN(bnb->model, nin, pos, one, count, rows, mult);
  if (rc || ctx->cur_depth == 0) return rc;
  const int m = bnb->lp.m;
  const cutpool *cp = bnb->model->mip->cutpool;
  for (int t = 0; t < *count; ++t) {
    const int i = rows[t];
    if (i >= m) {
      const int k = i - m;
      if (cp && k < cp->ncuts && cp->status[k] != 0 && (cp->flags[k] & CP_FLAG_BRANCH)) mult[t] = 0;
    } else if (bnb->lp.rowflags[i] & kRowFlagTreeChanged) {
      mult[t] = 0;
    }
  }
  return 0;
}

void ru_rd_multipliers(double y, int kind, double u, double coef_tol, double *D, double *E) {
  const double N = (y < 0 ? -1 : 1) * std::trunc(std::fabs(y) + 0.5);
  const double C = y - u > N ? N + 1 : N;  // rounded up with tolerance u
  const double F = C > y + u ? C - 1 : C;  // rounded down with tolerance u
  if (kind == -1 || kind == -2) {
    // Each part stays on the valid side of a >= row: a rounding within u
    // of y would otherwise leave a tiny part of the wrong sign.
    *D = std::fmax(y - F, 0.0);
    *E = std::fmax(C - y, 0.0);
  } else if (kind == 1) {
    *D = std::fmin(y - C, 0.0);
    *E = std::fmin(F - y, 0.0);
  } else {
    *D = *E = y;
  }
  if (std::fabs(*D) < coef_tol) *D = 0.0;
  if (std::fabs(*E) < coef_tol) *E = 0.0;
}

int new_basis_gomory_cuts(cut_ctx *ctx, cutgenar *cg, int limit, int *added, double min_score,
                          cut_buffers *, cut_stats *stats, int *last, int cut_level) {
  bnbdata *bnb = ctx->bnb;
  *last = 0;
  if (bnb->is_nlp || !bnb->lp.arow || bnb->ip.nint == 0) return 0;
  const int n = bnb->lp.n, m = bnb->lp.m;
  const double addcutper = bnb->addcutper;
  if (ctx->cur_depth == 0 && 50.0 * ctx->basis_cut_count < ctx->basis_cut_nnz &&
      ctx->basis_cut_nnz > m * 2.0 * addcutper / 3)
    return 0;
  if (const int rc = basis_root_cleanup(ctx, cg, *added, last)) return rc > 0 ? rc : 0;
  if (*last < 0) return 0;
  if (const int rc = ensure_basis(bnb)) return rc == ZQERR_USER_INTERRUPT ? rc : 0;
  const cutpool *cp = bnb->model->mip->cutpool;
  const int c = cp_cuts_in_use(bnb->model) ? cp_num_cuts(bnb->model) : 0;
  const int R = m + c;
  round_space S;
  S.cbas.assign(n, -1), S.rbas.assign(std::max(m, 1) + c, -1), S.yidx.assign(R + 1, 0);
  S.yval.assign(R + 1, 0.0), S.slack.assign(R + 1, 0.0), S.dense.assign(n + R + 1, 0.0);
  S.ind.assign(n + R + 1, 0), S.list.assign(n + R + 1, 0), S.a.assign(n + R + 1, 0.0);
  S.find.assign(n + R + 2, 0), S.fval.assign(n + R + 2, 0.0);
  S.ranges.assign(n + R + 1, 0.0), S.cut.assign(n + R + 1, 0.0),
      S.work.assign(3 * (n + R) + 3, 0.0);
  S.cand.assign(n + 1, basrow_score{});
  if (ZQgetBasis(bnb->model, S.cbas.data(), S.rbas.data())) return 0;
  basis_round B{ctx, bnb, cg, cp, &S, n, m, R, bnb->relax.x, limit, added, min_score, stats};
  fill_slacks(B);
  const int L = collect_candidates(B, basis_frac_tol(bnb->inttol));
  const int tries_max = bnb->bascuts_donum > 0 ? bnb->bascuts_donum : 3;
  int K = std::min(bnb->ip.nint / 2, n <= 2 * m ? m / 10 : (n <= 4 * m ? m / 2 : m));
  K = std::max(K, tries_max);
  int tries = 0;
  for (int p = 0; p < L && *added < limit; ++p) {
    const int col = S.cand[p].col;
    if (S.cbas[col] < 0) continue;
    int nz = 0;
    if (find_Byei(ctx, S.cbas[col], -1, &nz, S.yidx.data(), S.yval.data())) continue;
    nz = filter_multipliers(B, nz);
    if (nz == 0 || nz > std::max(100, std::min(1000, m / 10))) continue;
    ++tries;
    double rhs = 0;
    int len = aggregate(B, nz, &rhs);
    if (len == 0) continue;
    // An all-integer row with a fractional right-hand side ends the round:
    // the current bounds (the root's, or the node's) hold no integer point.
    if (proves_no_integer_point(B, len, rhs)) {
      *last = -2;
      return 0;
    }
    // The row's implied bounds; a row that cannot hold gives no cut.
    if (gen_new_bounds_from_basis_row(ctx, cg, len, S.ind.data(), S.a.data(), rhs) < 0) continue;
    // Implications of a binary source column; a row that gave clique cuts
    // and no flow cut is done.
    const int ncl = basis_row_implications(ctx, cg, len, S.ind.data(), S.a.data(), rhs, col, B.x,
                                           limit, added, stats);
    if (ncl < 0) break;
    int r = flow_cut(B, len, rhs, col);
    if (r == 2) r = 0, len = aggregate(B, nz, &rhs);  // the flow attempt took the arrays
    if (r == 0 && ncl > 0) r = 1;
    if (r == 0 && integral_slacks(B, nz)) r = ru_rd_cut(B, nz, cut_level);
    if (r == 0) {
      if (integral_slacks(B, nz)) len = aggregate(B, nz, &rhs);  // the rounded rows took the arrays
      r = cut_of_row(B, len, rhs, "GMRY");
    }
    if (r < 0) break;
    *last = r;
    if (tries > tries_max && p > K) break;
  }
  return 0;
}
