// Scoring of candidate cuts and the derived-bound list.
//
// Separators that produce several candidates for one row keep only the best,
// judged by compare_best_cut: a raw score (the family's violation measure)
// weighted by the candidate's integer structure and family. One-term
// candidates on integer columns become derived bounds instead, rounded with
// the shared tolerance C and kept in the bound list (one upper and one lower
// entry per column, at most 1000 entries) that the round loop applies after
// the pass. zqcoff gives the scaled violation of a less-or-equal cut.
#include <cmath>
#include <cstring>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cuts.h"

namespace {

constexpr double kInf28 = 1e28;  // bounds at or beyond it are infinite here

// Counts of a candidate's terms that the weighting reads.
struct cand_counts {
  int nterms, nint, nunit, nint_active;
};

double tag_factor(const char *tag, int nterms) {
  if (!std::strcmp(tag, "COFR") || !std::strcmp(tag, "GCDC")) return 1.3;
  if (!std::strcmp(tag, "MIGC")) return nterms >= 1000 ? 0.5 : (nterms < 50 ? 1.3 : 1.1);
  if (!std::strcmp(tag, "GMRY")) return 1.4;
  if (!std::strcmp(tag, "LIFT") || !std::strcmp(tag, "COV") || !std::strcmp(tag, "FLOP"))
    return 1.3;
  if (!std::strcmp(tag, "FLOW") || !std::strcmp(tag, "FLOS")) return 1 / 1.2;
  return 1.0;
}

double weighted(double s, const cand_counts &c, const char *tag) {
  const int idle = c.nint - c.nint_active;
  double d = idle <= 10 ? s : s / std::sqrt(std::fmax(1.0, std::floor(idle / 3.0)));
  if (c.nterms > 1000) d *= 0.9;
  if (c.nterms == c.nint) d *= 1.05;
  if (c.nint_active == 0) d *= 1.1;
  return d * tag_factor(tag, c.nterms);
}

// Upper bound floor(v + C) and lower bound ceil(v - C), computed as the
// derivations define them.
double round_upper(double v, double C) {
  double J = std::round(v);
  if (J - C > v) J -= 1;
  return J;
}
double round_lower(double v, double C) {
  double J = v >= 0 ? std::trunc(v) : std::trunc(v - C);
  if (v > J + C) J += 1;
  return J;
}

// Bound of the single counted term (column j, coefficient a at position k).
void one_term_bound(best_cut *best, int sense, int j, double a, int k, double rhs,
                    const double *lb, const double *ub, const double *term_range, double C) {
  double I = rhs, lo = lb[j];
  if (term_range) {
    const double r = term_range[k];
    if (r >= kInf28 && ub[j] < kInf28) I = rhs - a * ub[j], a = -a, lo = -1e30;
    else if (lb[j] == 0) I = rhs;
    else if (lb[j] > -kInf28) I = rhs + a * lb[j];
    else if (ub[j] >= kInf28) I = rhs;
    else I = rhs - a * ub[j], a = -a;
  }
  I /= a;
  if (sense * a > 0) {
    const double J = round_upper(I, C);
    if (ub[j] > J && J >= lo) bound_list_put(&best->bounds, 1, j, J);
  } else {
    const double J = round_lower(I, C);
    if (ub[j] >= J && J > lo) bound_list_put(&best->bounds, -1, j, J);
  }
}

// Counts of the terms above tiny_tol that the weighting reads; a fixed
// structural column (zero term range, or equal bounds without ranges) does
// not count. *last gets the position of the last counted term.
cand_counts count_terms(int nnz, const int *ind, const double *val, double tiny_tol,
                        double int_tol, const double *col_lb, const double *col_ub,
                        const double *point, const double *term_range, int ncols,
                        const ipdata &ip, int *last) {
  cand_counts c{0, 0, 0, 0};
  for (int k = 0; k < nnz; ++k) {
    if (std::fabs(val[k]) <= tiny_tol) continue;
    const int j = ind[k];
    const bool structural = j < ncols;
    const bool fixed = term_range ? term_range[k] == 0 : (structural && col_lb[j] == col_ub[j]);
    if (structural && fixed) continue;
    ++c.nterms, *last = k;
    if (j >= ip.map_cap || ip.intmap[j] < 0) continue;
    ++c.nint;
    if (structural && std::trunc(std::fabs(point[j]) + 0.5) > std::fmax(0.01, int_tol))
      ++c.nint_active;
    // A unit range of the column, or of the term in the family's own space.
    if ((structural && col_ub[j] - col_lb[j] == 1) || (term_range && term_range[k] == 1)) ++c.nunit;
  }
  return c;
}

bool accept(const best_cut *best, double s, double D, int nint) {
  const cand_counts kc{best->nterms, best->nint, best->nunit, best->nint_active};
  const double U = best->score;
  if (U < 0.05) {
    if (s > 4 * U) return true;
    if (4 * s < U) return false;
  } else if (10 * s < U || s < 0.05) {
    return false;
  }
  const double W = weighted(U, kc, best->tag);
  return D > W || (std::fabs(D - W) < 1e-6 && nint > best->nint);
}

}  // namespace

double cut_round_tol(const cut_ctx *ctx) {
  double C = std::fmax(10 * ctx->view.feas_tol, ctx->view.int_tol);
  return std::fmax(std::fmin(C, 0.1), 1e-5);
}

int bound_list_put(bound_list *bl, int dir, int col, double value) {
  const int key = dir > 0 ? col : ~col;
  for (int t = 0; t < bl->bound_count; ++t) {
    if (bl->key[t] != key) continue;
    bl->value[t] = dir > 0 ? std::fmin(bl->value[t], value) : std::fmax(bl->value[t], value);
    return 1;
  }
  if (bl->bound_count >= BOUND_LIST_MAX) return 0;
  bl->key[bl->bound_count] = key;
  bl->value[bl->bound_count++] = value;
  return 1;
}

bool best_cut_would_take(const best_cut *best, const best_offer &o) {
  return best->sense == 0 || accept(best, o.score, o.weighted, o.nint);
}

int compare_best_cut(best_cut *best, int sense, int nnz, const int *ind, double *val,
                     const char *tag, double rhs, double score, double min_score,
                     double tiny_tol, double int_tol, const double *col_lb, const double *col_ub,
                     const double *point, const double *term_range, int ncols, int copy_ind,
                     cut_ctx *ctx) {
  if (sense == 0) return 0;
  if (score <= min_score && nnz != 1) return 0;
  for (int k = 0; k < nnz; ++k)
    if (std::fabs(val[k]) <= tiny_tol) val[k] = 0;
  const ipdata &ip = *ctx->view.ip;
  auto integer = [&](int j) { return j < ip.map_cap && ip.intmap[j] >= 0; };
  int last = -1;
  const cand_counts c = count_terms(nnz, ind, val, tiny_tol, int_tol, col_lb, col_ub, point,
                                    term_range, ncols, ip, &last);
  if (c.nterms == 1 && ind[last] < ncols && integer(ind[last])) {
    one_term_bound(best, sense, ind[last], val[last], last, rhs, col_lb, col_ub, term_range,
                   cut_round_tol(ctx));
    return 0;
  }
  if (score <= 0) return 0;
  const double D = weighted(score, c, tag);
  if (best->offers) best->offers->push_back({score, D, c.nint});
  if (best->sense != 0 && !accept(best, score, D, c.nint)) return 0;
  std::strncpy(best->tag, tag, sizeof best->tag - 1);
  best->tag[sizeof best->tag - 1] = 0;
  best->rhs = rhs, best->score = score;
  best->nterms = c.nterms, best->nint = c.nint, best->nunit = c.nunit;
  best->nint_active = c.nint_active;
  best->sense = sense, best->nnz = nnz;
  std::memcpy(best->val, val, sizeof(double) * nnz);
  if (copy_ind) std::memcpy(best->ind, ind, sizeof(int) * nnz);
  return 1;
}

void best_cut_count_terms(best_cut *best, const double *col_lb, const double *col_ub,
                          const double *point, int ncols, double tiny_tol, double int_tol,
                          const cut_ctx *ctx) {
  int last = -1;
  const cand_counts c = count_terms(best->nnz, best->ind, best->val, tiny_tol, int_tol, col_lb,
                                    col_ub, point, nullptr, ncols, *ctx->view.ip, &last);
  best->nterms = c.nterms, best->nint = c.nint, best->nunit = c.nunit;
  best->nint_active = c.nint_active;
}

void bnb_insert_new_bound_ctr(cutgenar *cg, int dir, int col, cut_ctx *ctx, double value) {
  const search_view &sv = ctx->view;
  if (col < 0 || col >= sv.lp->n || !cg->bounds) return;
  if (sv.ip->intmap[col] >= 0 || (sv.lp->colflags[col] & COLF_IMPLINT)) {
    const double C = cut_round_tol(ctx);
    value = dir > 0 ? round_upper(value, C) : round_lower(value, C);
  }
  const double lb = cg->col_lb[col], ub = cg->col_ub[col];
  if (dir > 0 ? (ub > value && value >= lb) : (ub >= value && value > lb))
    bound_list_put(cg->bounds, dir, col, value);
}

void zqcoff(int nnz, int, const double *val, const double *point, const double *col_lb,
            const double *col_ub, double rhs, const int *ind, double *out) {
  double g = -rhs, e = 1e-6;
  for (int k = 0; k < nnz; ++k) {
    const int j = ind[k];
    const double a = val[k], x = point[j];
    g += a * x;
    if ((a > 0 && x > col_lb[j]) || (a < 0 && x < col_ub[j])) e = std::fmax(e, std::fabs(a));
  }
  *out = e > 1e-6 ? g / e : g;
}
