// The two choices of each step of the aggregated flow covers: which column
// of the aggregated row to eliminate next (find_j_pivot) and which model row
// to add for it (find_irow_elim_j). Both only read the row held in agg_env.
//
// A far column (listed as ~c) sits away from its bounds and must leave the
// row before a flow cut can use it, so it is preferred over near columns,
// by how fractional it is weighted with its coefficient; columns with one
// nonzero in the model cannot be eliminated at all. A partner row must be
// binding at the relaxation point (nonzero dual, no slack in its unsafe
// direction), must add in its own direction unless it may be read as an
// equality, and is judged by the profile of check_agg_row: fewer new
// continuous terms first, then less fractionality.
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/data/lpdata_classify.h"

namespace {

constexpr double kBig = 1e8;
constexpr int kLongRow = 99;  // rows longer are never added

struct pick_state {
  int pos = -1;          // list position of the pick
  int L;                 // column nonzeros of the pick
  double U = 0;          // score of the last slack or near pick
  double T = 0;          // score of the last far pick
};

// std::fmax of the two (the one that is a number), without the library call.
double larger(double a, double b) { return a > b || std::isnan(b) ? a : b; }

void consider_slack(const agg_env &E, pick_state &s, int t, int r, double cTol) {
  const double score = E.slack ? std::fabs(E.slack[r]) : 0.0;
  // The slack's term is looked up only when the pick would take it.
  if (!(s.pos < 0 || (s.U < score && s.L <= 1))) return;
  int at = -1;
  for (int p = E.nnz - 1; p >= 0 && at < 0; --p)
    if (E.idx[p] == E.ctx->bnb->lp.n + r) at = p;
  if (at < 0 || !(std::fabs(E.coef[at]) > cTol)) return;
  s.pos = t, s.L = 1, s.U = score;
}

// Unsafe-direction slack of row r at the point.
double unsafe_slack(const bnbdata *bnb, int r, const double *slack) {
  return slack ? row_pfeas(bnb->lp.rowtype[r], slack[r]) : 0.0;
}

bool eqlike(const lpdata &lp, int r) {
  return lp.rowtype[r] == LPD_ROW_EQ || (lp.rowflags[r] & ROWF_EQLIKE);
}

// Class rule: 0 accept, 1 reject silently, 2 reject and count.
int class_rule(const agg_env &E, int r, double prod, bool strict) {
  const bnbdata *bnb = E.ctx->bnb;
  const int n = bnb->lp.n, cls = bnb->lp.rowclass[r];
  if (cls == RCLS_VARBOUND || cls == RCLS_NONLINEAR) return 1;
  const bool mixed = cls == RCLS_MIX1BIN || cls == RCLS_CONT || cls == RCLS_CONT_EQ;
  const bool against = (E.cg->ivub_link[n + r] > 0 && prod < 0) ||
                       (E.cg->ivlb_link[n + r] > 0 && prod > 0);
  if (strict) {
    if (cls == RCLS_VUB || cls == RCLS_VUB_EXACT || cls == RCLS_TIGHT1BIN || cls == 21 ||
        cls == RCLS_VUB_LOOSE)
      return 0;
    if (mixed && !against) return 0;
    return 2;
  }
  if (mixed) return against ? 0 : 2;
  return 0;
}

bool int_class_refused(int cls) {
  return cls == RCLS_MIXED || cls == RCLS_INT_CONT || cls == RCLS_TIGHT1BIN || cls == 21 ||
         cls == RCLS_VUB_LOOSE || cls == RCLS_INT_2CONT;
}

// Whether push / side > 0 (side: a row's sense times its coefficient) can
// be told without the division: a push of at least kSignOnly over a side
// of at most kSideMax gives no quotient that rounds to zero, and then the
// signs alone tell.
constexpr double kSignOnly = 1e-200, kSideMax = 1e100;
bool adds_by_signs(double push, double side) {
  const double s = std::fabs(side);
  return (std::fabs(push) >= kSignOnly) & (s > 0) & (s <= kSideMax);
}

bool better(const agg_profile &n, const agg_profile &b) {
  if (n.dcont <= b.dcont) return true;
  return n.dcont < b.dcont + 4 && n.dunb <= b.dunb && b.fsum > 4 * n.fsum;
}

}  // namespace

int find_j_pivot(const agg_env &E, int first, int last, const int *list, double cTol,
                 double eMeas, double gMeas) {
  const bnbdata *bnb = E.ctx->bnb;
  const int n = bnb->lp.n;
  // Far entries (~c) and near ones read through plain pointers, each
  // entry's coefficient once.
  const int *pos = E.pos.data();
  const double *coef = E.coef.data(), *frac = E.cg->col_frac;
  const lmat *ac = bnb->lp.acol;
  const auto nnz_of = [&](int j) {
    return ac ? ac->starts[j + 1] - ac->starts[j] : m_b_get_acol_nnzj2(bnb, j);
  };
  // Column k's coefficient when it may be a pivot (in the row, nonzero,
  // more than one nonzero in the model), else 0; *B its nonzeros.
  const auto pivot_coef = [&](int k, int *B) {
    const int p = pos[k];
    if (p <= 0) return 0.0;
    const double c = coef[p - 1];
    if (c == 0) return 0.0;
    *B = nnz_of(k);
    return *B <= 1 ? 0.0 : c;
  };
  // The first far entry that may leave is picked whatever came before it,
  // and only far entries displace it: the far entries alone decide when
  // one of them qualifies, and near entries and slacks are read only when
  // none does.
  pick_state s;
  s.L = n;
  for (int t = first; t < last; ++t) {
    const int e = list[t];
    if (e >= 0) continue;
    const int k = ~e;
    int B = 0;
    const double c = pivot_coef(k, &B);
    if (c == 0) continue;
    const double r = std::fabs(frac[k]) * std::fabs(c);
    const bool take = s.pos < 0 || r > s.T + cTol || (std::fabs(r - s.T) <= cTol && B < s.L);
    if (take) s.pos = t, s.L = B, s.T = r;
  }
  if (s.pos >= 0) return s.pos;
  for (int t = first; t < last; ++t) {
    const int e = list[t];
    if (e < 0) continue;
    if (e >= n) {
      consider_slack(E, s, t, e - n, cTol);
      continue;
    }
    int B = 0;
    const double c = pivot_coef(e, &B);
    if (c == 0) continue;
    const double meas = frac[e];
    const double r = std::fabs(meas) * std::fabs(c);
    const bool take = s.pos < 0 || (gMeas > s.U && (gMeas < meas || (meas < gMeas && s.L >= B))) ||
                      (r > s.U && B <= s.L + 5) || (gMeas <= s.U && meas >= eMeas && B < s.L - 5);
    if (take) s.pos = t, s.L = B, s.U = larger(r, s.U);
  }
  return s.pos;
}

namespace {

// Flow facts (agg_env::flow_facts).
constexpr unsigned char kFlowUsable = 1;  // not free, binding, rhs and unsafe slack pass
constexpr unsigned char kFlowEqlike = 2;  // read as an equality
constexpr unsigned char kFlowTight = 4;   // slack within hTol

// The row tests of find_irow_elim_j that read row r alone.
unsigned char row_tests(const agg_env &E, int r, double gTol, double hTol) {
  const bnbdata *bnb = E.ctx->bnb;
  const lpdata &lp = bnb->lp;
  const double *dual = bnb->relax.rowdual;
  unsigned char f = 0;
  if (lp.rowtype[r] != LPD_ROW_FREE && dual && std::fabs(dual[r]) > gTol &&
      !(std::fabs(E.cg->row_rhs[r]) >= kBig) &&
      (bnb->is_nlp != 0 || !(unsafe_slack(bnb, r, E.slack) > hTol)))
    f |= kFlowUsable;
  if (eqlike(lp, r)) f |= kFlowEqlike;
  if (!(E.slack && std::fabs(E.slack[r]) > hTol)) f |= kFlowTight;
  return f;
}

// Whether the kept row facts were made for these tolerances and the
// bounds as they stand.
bool flow_facts_fit(const agg_env &E, double gTol, double hTol) {
  return E.flow_facts_ready && E.flow_facts_moves == E.ctx->bound_moves &&
         E.flow_facts_tol == gTol && E.flow_facts_slack_tol == hTol;
}

}  // namespace

void flow_facts_for(agg_env &E, double gTol, double hTol) {
  if (flow_facts_fit(E, gTol, hTol)) return;
  const int m = E.ctx->bnb->lp.m;
  if (static_cast<int>(E.flow_facts.size()) < m) E.flow_facts.resize(m);
  for (int i = 0; i < m; ++i) E.flow_facts[i] = row_tests(E, i, gTol, hTol);
  E.flow_facts_tol = gTol, E.flow_facts_slack_tol = hTol;
  E.flow_facts_moves = E.ctx->bound_moves, E.flow_facts_ready = true;
}

int find_irow_elim_j(const agg_env &E, int j, double aj, int dir, double itol, double gTol,
                     double hTol, int max_len, int strict_class, int start, int *rejected) {
  const bnbdata *bnb = E.ctx->bnb;
  const lpdata &lp = bnb->lp;
  const lmat *ac = lp.acol;
  const bool integer = bnb->ip.intmap[j] >= 0;
  // The row tests from the facts when they are made for these tolerances
  // and the bounds as they stand.
  const unsigned char *facts = flow_facts_fit(E, gTol, hTol) ? E.flow_facts.data() : nullptr;
  // The arrays read through plain pointers and the turned-away rows counted
  // locally: no store of the walk can move them, so they are read once.
  const int *rows = ac->indices + ac->starts[j], *rows_end = ac->indices + ac->starts[j + 1];
  const double *vals = ac->values + ac->starts[j];
  const int *rowtype = lp.rowtype, *rstarts = lp.arow->starts;
  const int *row_used = E.cg->row_used;
  const char *rowclass = lp.rowclass;
  int turned = 0;
  const double push = -(dir * aj);
  int best = -1, shortest = 0;
  agg_profile bp{};
  for (; rows != rows_end; ++rows, ++vals) {
    const int r = *rows;
    const double arj = *vals;
    if (r == start || std::fabs(arj) > kBig || !(std::fabs(arj) > gTol)) continue;
    const unsigned char f = facts ? facts[r] : row_tests(E, r, gTol, hTol);
    // The row's facts, its use and its direction follow no pattern: they
    // are read together, in one test (the quotient of the direction is
    // taken only where the signs cannot tell and it is read).
    const bool eq = (f & kFlowEqlike) != 0;
    const double side = rowtype[r] * arj;
    const bool signs = adds_by_signs(push, side);
    bool own = (push > 0) == (side > 0);
    if (!signs & !eq) own = push / side > 0;
    const bool pass =
        ((f & kFlowUsable) != 0) & (row_used[r] == 0) & (eq | (own & ((f & kFlowTight) != 0)));
    if (!pass) continue;
    const int rule = class_rule(E, r, dir * arj * aj, strict_class != 0);
    if (rule) {
      turned += rule == 2;
      continue;
    }
    const int len = rstarts[r + 1] - rstarts[r];
    if (len > max_len) {
      ++turned;
      continue;
    }
    if (integer && int_class_refused(rowclass[r])) continue;
    if (len > kLongRow || (best >= 0 && len > shortest)) continue;
    agg_profile pr;
    if (!check_agg_row(E, r, dir, aj / arj, gTol, itol, j, 0, 0, 0, &pr)) continue;
    if (best >= 0 && !better(pr, bp)) continue;
    best = r, bp = pr;
    shortest = shortest == 0 ? len : std::min(shortest, len);
  }
  *rejected = turned;
  return best;
}
