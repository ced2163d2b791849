// A pass over the pooled cuts that tightens them through variable upper
// bounds, files the tightened cuts the point violates, and re-solves.
//
// cover_tight_cut2 reads a <= or >= cut as sum a x >= b over columns
// shifted to their lower bounds (complemented at their upper bound when they
// have no lower one) and, once every term is non-negative, replaces the
// continuous columns x_j <= u_j l switched by one binary literal l (with the
// literal's own term) by t l, t = min(M, b), M the largest contribution the
// group can make: with l off the group is 0 either way, with l on the rest
// of the cut must still reach b - M, and t l gives it b - t <= max(b - M, 0)
// to reach, which the non-negative rest always can. A group is replaced
// only when that makes the point violate the cut by more than a margin.
//
// check_cuts offers every such tightened cut of the Gomory, cover,
// coefficient and binary-row classes to the funnel when the point violates
// it enough, re-solves, handles the outcome like a node solve (infeasible
// or cut off, an integral point as incumbent), and deletes the source cuts
// the new point leaves slack.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_check_pass.h"
#include "mip/data/ipdata.h"
#include "mip/pool/cutpool.h"
#include "mip/submip/submip.h"
#include "mip/tree/solution.h"
#include "model/model.h"

namespace {

constexpr double kInfBound = 1e30;         // a bound at or beyond it is infinite
constexpr double kReplaceMargin = 0.0055625;  // least gain of a replaced group
constexpr double kDefaultViolation = 0.0055625;  // filing threshold without abs_cut_tol
constexpr double kMinMove = 1e-6;          // floor of the violation's scale
constexpr unsigned char kOwnCoef = 2;  // column byte: the upper link has a coefficient of its own
constexpr unsigned char kSkipFlags = 0x40 | 0x80;  // pool flag bits of cuts never tightened
constexpr int kSolveKind = 4;              // a re-solve of the cut rounds

// One term of the cut in shifted space: x = lb + x' or x = ub - x'.
struct shifted_term {
  int col;
  double a;        // coefficient of x'
  bool comp;       // x' = ub - x
  double range;    // ub - lb
};

bool tightenable_class(int cls) {
  return cls == 2 || cls == 7 || cls == 8 || cls == 9 || cls == 12 || cls == 14 || cls == 15;
}

// The switching literal of column j: binary + 1, negated for 1 - y; 0 none.
int switch_literal(const bnbdata *bnb, const cutgenar *cg, int j) {
  const int n = bnb->lp.n, l = cg->ivub_link ? cg->ivub_link[j] : 0;
  if (l <= 0 || bnb->ip.intmap[j] >= 0 || (cg->col_flags && (cg->col_flags[j] & kOwnCoef)))
    return 0;
  const int y = l - 1 >= n ? l - 1 - n : l - 1;
  if (cg->col_lb[y] != 0 || cg->col_ub[y] != 1 || bnb->ip.intmap[y] < 0) return 0;
  return l - 1 >= n ? -(y + 1) : y + 1;
}

}  // namespace

int cover_tight_cut2(cut_ctx *ctx, cutgenar *cg, const double *x, int sense, int nnz,
                     const int *ind, const double *val, double rhs, tightened_cut *out) {
  const bnbdata *bnb = ctx->bnb;
  const double ctol = bnb->zero_tol;
  if (sense != 'L' && sense != 'G') return 0;
  const double s = sense == 'L' ? -1.0 : 1.0;  // the cut as >=
  double b = s * rhs;
  std::vector<shifted_term> t;
  bool any_switched = false;
  for (int k = 0; k < nnz; ++k) {
    const int j = ind[k];
    const double a = s * val[k], lb = cg->col_lb[j], ub = cg->col_ub[j];
    if (std::fabs(a) <= ctol) continue;
    if (lb == ub) {
      b -= a * lb;
      continue;
    }
    const bool lb_inf = lb <= -kInfBound, ub_inf = ub >= kInfBound;
    if (lb_inf && ub_inf) return 0;
    if (!lb_inf) {
      b -= a * lb;
      t.push_back({j, a, false, ub - lb});
    } else {
      b -= a * ub;
      t.push_back({j, -a, true, kInfBound});
    }
    if (t.back().a > 0 && !t.back().comp && lb == 0 && switch_literal(bnb, cg, j) != 0)
      any_switched = true;
  }
  if (!any_switched) return 0;
  // Every negative term complemented within its range.
  for (shifted_term &e : t) {
    if (e.a >= 0) continue;
    if (!(e.range < kInfBound)) return 0;
    b -= e.a * e.range;
    e.a = -e.a, e.comp = !e.comp;
  }
  // Value of x' at the point.
  auto xval = [&](const shifted_term &e) {
    return e.comp ? cg->col_ub[e.col] - x[e.col] : x[e.col] - cg->col_lb[e.col];
  };
  // Groups of switched columns by literal.
  std::vector<int> lits;
  for (const shifted_term &e : t) {
    if (e.comp || cg->col_lb[e.col] != 0 || !(e.range < kInfBound) || !(x[e.col] > 0)) continue;
    const int l = switch_literal(bnb, cg, e.col);
    if (l != 0 && std::find(lits.begin(), lits.end(), l) == lits.end()) lits.push_back(l);
  }
  std::vector<char> drop(t.size(), 0);
  std::vector<std::pair<int, double>> added;  // literal, coefficient t
  for (int l : lits) {
    const int y = std::abs(l) - 1;
    const double zv = l > 0 ? x[y] : 1 - x[y];
    if (!(zv > 0)) continue;
    double M = 0, gain = 0;
    int own = -1;
    bool clash = false;
    for (size_t q = 0; q < t.size(); ++q) {
      const shifted_term &e = t[q];
      if (e.col == y) {
        // The literal's own term: x' = y when not complemented, 1 - y when it is.
        if (e.comp == (l < 0)) own = static_cast<int>(q);
        else clash = true;
        continue;
      }
      if (e.comp || cg->col_lb[e.col] != 0 || !(e.range < kInfBound) || !(x[e.col] > 0) ||
          switch_literal(bnb, cg, e.col) != l)
        continue;
      M += e.range * e.a, gain += e.a * xval(e);
    }
    if (clash) continue;
    if (own >= 0) M += t[own].a, gain += t[own].a * zv;
    const double tc = std::fmin(M, b);
    if (!(gain > zv * tc + kReplaceMargin)) continue;
    for (size_t q = 0; q < t.size(); ++q) {
      const shifted_term &e = t[q];
      if (static_cast<int>(q) == own ||
          (e.col != y && !e.comp && cg->col_lb[e.col] == 0 && e.range < kInfBound &&
           x[e.col] > 0 && switch_literal(bnb, cg, e.col) == l))
        drop[q] = 1;
    }
    added.push_back({l, tc});
  }
  if (added.empty()) return 0;
  // Back to the columns: x' = x - lb, or ub - x; a literal 1 - y.
  std::vector<std::pair<int, double>> terms;
  double r = b;
  for (size_t q = 0; q < t.size(); ++q) {
    if (drop[q]) continue;
    const shifted_term &e = t[q];
    if (e.comp) terms.push_back({e.col, -e.a}), r -= e.a * cg->col_ub[e.col];
    else terms.push_back({e.col, e.a}), r += e.a * cg->col_lb[e.col];
  }
  for (const auto &p : added) {
    const int y = std::abs(p.first) - 1;
    if (p.first > 0) terms.push_back({y, p.second});
    else terms.push_back({y, -p.second}), r -= p.second;
  }
  std::sort(terms.begin(), terms.end());
  out->ind.clear(), out->val.clear();
  for (const auto &p : terms) out->ind.push_back(p.first), out->val.push_back(p.second);
  out->rhs = r;
  out->sense = -1;
  return 1;
}

namespace {

// The violation of a >= cut scaled by the largest coefficient that can move
// against it.
double scaled_violation(const cutgenar *cg, const tightened_cut &c, const double *x) {
  double act = 0, m = kMinMove;
  for (size_t k = 0; k < c.ind.size(); ++k) {
    const int j = c.ind[k];
    const double a = c.val[k];
    act += a * x[j];
    const bool moves = (a < 0 && x[j] > cg->col_lb[j]) || (a > 0 && x[j] < cg->col_ub[j]);
    if (moves) m = std::fmax(m, std::fabs(a));
  }
  return (c.rhs - act) / m;
}

bool worth_filing(const bnbdata *bnb, double v) {
  const bool basis = bnb->start_state != START_NONE;
  if (basis && v >= bnb->feas_tol) return true;
  if (bnb->abscuttol <= 0) return v > kDefaultViolation;
  return v > bnb->abscuttol;
}

const char *tag_of(int cls) {
  return cls == 8 || cls == 9 || cls == 14 || cls == 15 ? "COFR" : "GMRY";
}

// Steps 1 and 2: the filed count, or -1 when the funnel refused a cut.
int file_tightened(cut_ctx *ctx, cutgenar *cg, const double *x, int limit, int *counter,
                   std::vector<int> &sources) {
  ZQmodel *model = ctx->model;
  const bnbdata *bnb = ctx->bnb;
  const int ncuts = cp_num_cuts(model);
  tightened_cut tc;
  int filed = 0;
  for (int k = 0; k < ncuts; ++k) {
    char flags = 0, cls = 0, st = 0, sense = 0;
    ZQgetCutsFlag(model, 1, &k, &flags);
    ZQgetCutsClass(model, 1, &k, &cls);
    if ((static_cast<unsigned char>(flags) & kSkipFlags) || !tightenable_class(cls)) continue;
    int nnz = 0, *ind = nullptr;
    double *val = nullptr, rhs = 0;
    ZQgetCutPrt(model, k, &st, &sense, &cls, &nnz, &ind, &val, &rhs);
    if (!ind || !val || !cover_tight_cut2(ctx, cg, x, sense, nnz, ind, val, rhs, &tc)) continue;
    if (!worth_filing(bnb, scaled_violation(cg, tc, x))) continue;
    const int got = bnb_add_cut(ctx, limit, tc.sense, static_cast<int>(tc.ind.size()),
                                tc.ind.data(), tc.val.data(), bnb->zero_tol, tc.rhs, counter, 0,
                                nullptr, 0, tag_of(cls));
    if (got != CUT_FILED) return filed > 0 ? filed : -1;
    ++filed;
    sources.push_back(k);
  }
  return filed;
}

}  // namespace

int check_cuts(cut_ctx *ctx, cutgenar *cg, const double *point, int limit, int *counter,
               check_pass_result *res) {
  bnbdata *bnb = ctx->bnb;
  *res = check_pass_result{};
  if (cp_num_cuts(ctx->model) == 0 || !cg->ivub_link) return 0;
  std::vector<int> sources;
  const std::vector<double> x(point, point + bnb->lp.n);
  const int filed = file_tightened(ctx, cg, x.data(), limit, counter, sources);
  if (filed <= 0) return 0;
  res->filed = filed;
  int st = 0;
  bnb_optimizeLP(bnb, &st, kSolveKind, bnb_get_globalbound_opt(bnb), 1);
  res->lp_status = st;
  if (st == ZQERR_TIME_LIMIT || st == ZQERR_USER_INTERRUPT || st == ZQERR_OUT_OF_MEMORY ||
      st == ZQERR_ITER_LIMIT)
    return res->error = st, 2;
  if (st == RLX_INFEASIBLE || st == RLX_CUTOFF) return res->cut_off = 1, 2;
  if (st != RLX_OPTIMAL && st != RLX_BASIC_OPTIMAL) return 1;
  if (int rc = solution_load(&bnb->relax, bnb, 1, nullptr)) return res->error = rc, 2;
  if (bnb_sense(bnb) * bnb->relax.obj > bnb->cutoff) return res->cut_off = 1, 2;
  int nfrac = 0;
  if (ipdata_is_x_int3(&bnb->ip, bnb->relax.x, &nfrac, bnb->inttol, bnb->relinttol)) {
    res->cut_off = 1;
    if (int rc = cut_offer_relaxation_point(bnb)) res->error = rc;
    return 2;
  }
  // The source cuts the new point leaves slack are superseded.
  submip::delete_slack_rcuts_in_list(ctx, sources, bnb->feas_tol, bnb->relax.x, counter);
  return 1;
}
