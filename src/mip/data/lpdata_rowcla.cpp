// Row classification of the lpdata working record: every row gets a class
// code naming its structure (set-packing, cover, precedence, variable
// bound, knapsack, switch rows, mixed rows ...) and the flag 0x1 when its
// free coefficients are integral. The full pass also finds infeasible and
// redundant rows from the row activity bounds, counts set-packing rows,
// links binaries to their set-packing rows and switched columns to their
// binary, marks conflict rows and records soft-knapsack rows; the one-row
// forms re-classify a row after its coefficients changed.
//
// One engine serves all three forms: scan_row counts the row's free
// entries, activity_verdict applies the infeasible/redundant tests and
// decide_class the structural rules; the forms differ only in which side
// effects and activity tests they allow (row_ctx).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/bit_select.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "mip/data/lpdata_classify_internal.h"
#include "tarvo.h"

using lpd::col_of;
using lpd::in_set;

namespace {

// What one classification may use and write.
struct row_ctx {
  lpdata *lp;
  const int *intmap;      // column -> integer position (and row slacks), or null
  const double *lb, *ub;  // current column bounds
  const int *removed;     // columns left out (negative mark), or null
  double t, u;            // feasibility and unit tolerances
  double rhs_b;           // right-hand side of the row when known
  bool have_b;            // rhs_b holds the row's right-hand side
  bool rhs_net;           // rhs_b already excludes fixed columns
  bool b_from_act;        // pure-binary tests read b' from row_minres
  bool use_act;           // activity bounds may be read
  bool pass;              // full pass: counts, links, marks allowed
  bool has_model;         // a model (or an rhs array) backs the right-hand side
  bool unsafe;            // the row's activity bounds are unsafe
  int precedence;         // 1 asks for class 14
  bool intcoef_tol_u;     // one-row form: integral b' tested with u
  int *prio;              // per column or null
  int *link;              // per column or null
  int *gub_count;         // set-packing rows counted, or null
};

// Counts of one row's free entries.
struct row_scan {
  int nfree = 0, nfixed = 0;
  int nfixed_cont = 0;     // fixed columns that are not integer columns
  int nB = 0, nG = 0, nC = 0;
  int nUnit = 0, nBp = 0, nBm = 0, nBu = 0, nNBu = 0;
  int nPos = 0, nNeg = 0, nCdir = 0, nFrac = 0;
  double fixed = 0.0;      // activity of fixed columns
  double cdir = -1.0;      // |a| of the first continuous entry with a finite favourable bound
  double minfree = 0.0;    // finite minimum contributions of the free entries
  int y = -1;              // the first binary
  double ay = 0.0;
  int k = -1;              // the first binary with |a| != 1
  double ak = 0.0;
  int x = -1;              // the first non-binary
  double ax = 0.0;
  int g = -1;              // the first general integer
  double ag = 0.0;
  int z = -1;              // the first continuous column
  double az = 0.0;
  double P = 0.0, N = 0.0;           // sum of positive coefficients, of negative magnitudes
  double amax = 0.0, amin = 1e300;   // largest and smallest |a|
  int bin_pos = 0, bin_neg = 0;      // binaries by sign
};

row_scan scan_row(const row_ctx &c, int i) {
  const lpdata *lp = c.lp;
  const double sigma = lp->rowtype[i] == LPD_ROW_GE ? -1.0 : 1.0;
  // The arrays are read through locals: the loop stores only into the
  // counts below, which make up the scan at the end (a scan cleared first
  // and counted in place costs a block clear per row).
  const int *idx = lp->arow->indices;
  const double *val = lp->arow->values;
  const double *lbs = c.lb, *ubs = c.ub;
  const int *removed = c.removed, *intmap = c.intmap;
  const double tol = lp->tol;
  int nfree = 0, nfixed = 0, nfixed_cont = 0, nB = 0, nG = 0, nC = 0;
  int nUnit = 0, nBp = 0, nBm = 0, nBu = 0, nNBu = 0;
  int nPos = 0, nNeg = 0, nCdir = 0, nFrac = 0;
  double fixed = 0.0, cdir = -1.0, minfree = 0.0;
  int y = -1, k = -1, x = -1, g = -1, z = -1;
  double ay = 0.0, ak = 0.0, ax = 0.0, ag = 0.0, az = 0.0;
  double P = 0.0, N = 0.0, amax = 0.0, amin = 1e300;
  int bin_pos = 0, bin_neg = 0;
  for (int p = lpd::row_beg(lp, i), end = lpd::row_end(lp, i); p < end; ++p) {
    const int j = col_of(idx[p]);
    const double a = val[p];
    if (a == 0.0 || (removed && removed[j] < 0)) continue;
    const double l = lbs[j], h = ubs[j];
    if (l == h) {
      fixed += a * l, ++nfixed;
      if (!lpd::is_int(intmap, j)) ++nfixed_cont;
      continue;
    }
    ++nfree;
    const double aa = std::fabs(a);
    const bool unit = aa == 1.0;
    // The signs follow no pattern: both sums take the entry by masks (a
    // sum that starts at +0 and gains only terms of one sign never reads
    // -0, so adding +0 leaves it as it is).
    const bool pos = a > 0;
    nPos += pos, nNeg += !pos;
    P += bit_select::keep_if(pos, a), N += bit_select::keep_if(!pos, aa);
    amax = std::max(amax, aa), amin = std::min(amin, aa);
    nUnit += unit;
    if (std::fabs(std::trunc(aa + 1e-6) - aa) > tol) ++nFrac;
    if (a > 0 && lpd_lb_finite(l)) minfree += a * l;
    if (a < 0 && lpd_ub_finite(h)) minfree += a * h;
    if (intmap && intmap[j] >= 0 && l == 0.0 && h == 1.0) {
      ++nB;
      if (y < 0) y = j, ay = a;
      if (a == 1.0) ++nBp;
      if (a == -1.0) ++nBm;
      if (!unit && k < 0) k = j, ak = a;
      nBu += !unit;
      (a > 0 ? bin_pos : bin_neg)++;
      continue;
    }
    nNBu += unit;
    if (x < 0) x = j, ax = a;
    if (lpd::is_int(intmap, j)) {
      ++nG;
      if (g < 0) g = j, ag = a;
      continue;
    }
    ++nC;
    if (z < 0) z = j, az = a;
    if ((sigma * a > 0 && l > -LPD_INF) || (sigma * a < 0 && h < LPD_INF)) {
      if (cdir < 0) cdir = aa;
      if (std::fabs(aa - cdir) <= tol) ++nCdir;
    }
  }
  return row_scan{.nfree = nfree,
                  .nfixed = nfixed,
                  .nfixed_cont = nfixed_cont,
                  .nB = nB,
                  .nG = nG,
                  .nC = nC,
                  .nUnit = nUnit,
                  .nBp = nBp,
                  .nBm = nBm,
                  .nBu = nBu,
                  .nNBu = nNBu,
                  .nPos = nPos,
                  .nNeg = nNeg,
                  .nCdir = nCdir,
                  .nFrac = nFrac,
                  .fixed = fixed,
                  .cdir = cdir,
                  .minfree = minfree,
                  .y = y,
                  .ay = ay,
                  .k = k,
                  .ak = ak,
                  .x = x,
                  .ax = ax,
                  .g = g,
                  .ag = ag,
                  .z = z,
                  .az = az,
                  .P = P,
                  .N = N,
                  .amax = amax,
                  .amin = amin,
                  .bin_pos = bin_pos,
                  .bin_neg = bin_neg};
}

// b': the right-hand side net of the fixed columns.
double net_rhs(const row_ctx &c, int i, const row_scan &s) {
  if (c.have_b) return c.rhs_net ? c.rhs_b : c.rhs_b - s.fixed;
  if (c.use_act) return c.lp->row_minres[i] + s.minfree;
  return 0.0;
}

// Activity verdict of an inequality row: 1 infeasible, 2 redundant.
int activity_verdict(const lpdata *lp, int i, double t, double delta) {
  const bool fmin = lpd::min_finite(lp, i), fmax = lpd::max_finite(lp, i);
  const double rmin = lp->row_minres[i], rmax = lp->row_maxres[i];
  switch (lp->rowtype[i]) {
    case LPD_ROW_LE:
      if (fmin && (rmin < -t || (fmax && rmin < rmax - t))) return 1;
      return fmax && rmax > -delta ? 2 : 0;
    case LPD_ROW_GE:
      if (fmax && (rmax > t || (fmin && rmin < rmax - t))) return 1;
      return fmin && rmin < delta ? 2 : 0;
    default:
      return 0;
  }
}

// Equality rows are judged apart: both activities must be finite.
int equality_verdict(const lpdata *lp, int i, double t, double u) {
  if (!lpd::min_finite(lp, i) || !lpd::max_finite(lp, i)) return 0;
  const double rmin = lp->row_minres[i], rmax = lp->row_maxres[i];
  if (rmin < rmax - t || rmin < -t || rmax > t) return 1;
  return std::fabs(rmin - rmax) < u ? 2 : 0;
}

// Orientation-complemented right-hand side of a +-1 binary row.
double compl_rhs(double s, double b, const row_scan &r) { return s * b + (s > 0 ? r.nBm : r.nBp); }

void set_links(const row_ctx &c, int i) {
  const lpdata *lp = c.lp;
  if (!c.link) return;
  for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
    const int j = col_of(lp->arow->indices[p]);
    if (lp->arow->values[p] != 0.0 && lpd::is_binary(c.intmap, c.lb, c.ub, j)) c.link[j] = i + 1;
  }
}

// Rows of +-1 binaries: set packing, cover, precedence or plain.
int unit_binary_class(const row_ctx &c, int i, const row_scan &s, double b) {
  const lpdata *lp = c.lp;
  const int type = lp->rowtype[i];
  double sg = type == LPD_ROW_GE ? -1.0 : 1.0;
  if (type == LPD_ROW_EQ && std::fabs(compl_rhs(1.0, b, s) - 1.0) > c.u) sg = -1.0;
  if (std::fabs(compl_rhs(sg, b, s) - 1.0) <= c.u) {
    if (c.pass) {
      if (c.gub_count) ++*c.gub_count;
      set_links(c, i);
    }
    return sg > 0 ? RCLS_SETPACK : RCLS_SETPACK_R;
  }
  double tau = type == LPD_ROW_LE ? -1.0 : 1.0;
  if (type == LPD_ROW_EQ && std::fabs(compl_rhs(tau, b, s) - 1.0) > c.u) tau = -tau;
  if (std::fabs(compl_rhs(tau, b, s) - 1.0) < c.u) return tau > 0 ? RCLS_COVER : RCLS_COVER_R;
  if (c.precedence && c.use_act && s.nBp > 0 && s.nBm > 0 && type != LPD_ROW_EQ &&
      lp->row_minres[i] == s.nBm && lp->row_maxres[i] == -s.nBp) {
    if (c.pass) {
      if (c.gub_count) ++*c.gub_count;
      if (c.prio)
        for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
          const int j = col_of(lp->arow->indices[p]);
          const double a = lp->arow->values[p];
          if (a != 0.0 && type * a < 0 && lpd::is_binary(c.intmap, c.lb, c.ub, j)) c.prio[j] = 1;
        }
    }
    return RCLS_PRECEDENCE;
  }
  return RCLS_BIN_UNIT;
}

// Unit binaries with one switching coefficient K: classes 6, 26 or 23.
int one_nonunit_class(const row_ctx &c, int i, const row_scan &s, double b) {
  const int type = c.lp->rowtype[i];
  const double sg = type == LPD_ROW_GE ? -1.0 : 1.0, ak = s.ak, mag = std::fabs(ak);
  double rho = compl_rhs(sg, b, s);
  if (sg * ak < 0) rho -= sg * ak;
  int cls = 0;
  if (std::fabs(rho - mag) < c.u && mag - (s.nB - 1) < c.u) cls = RCLS_SWITCHK;
  if (!cls && type == LPD_ROW_EQ) {
    const double r2 = s.nBp - b + (ak > 0 ? ak : 0.0);
    if (std::fabs(r2 - mag) < c.u && mag - (s.nB - 1) < c.u) cls = RCLS_SWITCHK_R;
  }
  if (!cls) return RCLS_BIN_1NU;
  if (c.pass && c.prio) c.prio[s.k] = std::max(1, s.nB / 10);
  return cls;
}

// Conflict mark of a knapsack row: some pair of binaries cannot both be 1.
void conflict_mark(const row_ctx &c, int i, const row_scan &s, double b) {
  lpdata *lp = c.lp;
  const int type = lp->rowtype[i];
  const bool le = type != LPD_ROW_GE, ge = type != LPD_ROW_LE;
  bool mark = (le && s.nNeg == 1 && std::fabs(b) <= lp->tol) ||
              (ge && s.nPos == 1 && std::fabs(b) <= lp->tol);
  if (!mark) {
    const double tp = std::max(c.t, 1e-5), pair = s.amax + s.amin;
    mark = (le && (s.N + b) + (std::fabs(s.N + b) + 1) * tp < pair) ||
           (ge && (s.P - b) + (std::fabs(s.P - b) + 1) * tp < pair);
  }
  if (mark) lp->rowmark[i] |= ROWM_CONFLICT;
}

int pure_binary_class(const row_ctx &c, int i, const row_scan &s, double b) {
  const double itol = c.intcoef_tol_u ? c.u : c.lp->tol;
  int cls;
  if (c.unsafe || std::fabs(std::fabs(b) - std::trunc(c.t + std::fabs(b))) > itol)
    cls = RCLS_KNAPSACK;
  else if (s.nBu == 0)
    cls = unit_binary_class(c, i, s, b);
  else if (s.nBu == 1)
    cls = one_nonunit_class(c, i, s, b);
  else
    cls = RCLS_KNAPSACK;
  if (cls == RCLS_KNAPSACK && c.pass && c.lp->rowmark) conflict_mark(c, i, s, b);
  return cls;
}

int general_rule(const row_scan &s) {
  if (s.nC > 0) return RCLS_MIX1BIN;
  return s.nB + s.nG == s.nUnit ? RCLS_INT_UNIT : RCLS_INT_GEN;
}

// One binary y with at least two other free entries.
int one_binary_class(const row_ctx &c, int i, const row_scan &s, double b) {
  const lpdata *lp = c.lp;
  const int type = lp->rowtype[i];
  const double sg = type == LPD_ROW_GE ? -1.0 : 1.0;
  double L = 0.0, U = 0.0;
  int irregular = 0;
  for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
    const int j = col_of(lp->arow->indices[p]);
    const double a = lp->arow->values[p];
    if (a == 0.0 || j == s.y || (c.removed && c.removed[j] < 0) || c.lb[j] == c.ub[j]) continue;
    if (a > 0 && c.lb[j] > -LPD_INF_TEST) L += a * c.lb[j];
    if (a < 0 && c.ub[j] < LPD_INF_TEST) L += a * c.ub[j];
    if (c.lb[j] == 0.0 && sg * a > 0 && c.ub[j] < LPD_INF_TEST) U += sg * a * c.ub[j];
    else ++irregular;
  }
  const double ay = s.ay;
  if (irregular == 0 && type != LPD_ROW_EQ && (c.has_model || c.have_b)) {
    const double rho = sg * ay > 0 ? sg * b - sg * ay : sg * b;
    if (std::fabs(U - std::fabs(ay)) < c.u && std::fabs(rho) < c.u) return RCLS_VUB_EXACT;
    if (rho <= 0) return std::fabs(ay) < U ? RCLS_VUB_LOOSE : RCLS_VUB;
    return general_rule(s);
  }
  const bool le_min = type != LPD_ROW_GE && c.use_act && lpd::min_finite(lp, i);
  const bool ge_max = type != LPD_ROW_LE && c.use_act && lpd::max_finite(lp, i);
  int cls = general_rule(s);
  if (s.nG == 0 && (le_min || ge_max)) {
    const double R = lp->row_minres[i] + std::min(ay, 0.0);
    if (le_min && std::fabs((R + L) - L) <= c.u) cls = RCLS_TIGHT1BIN;
    return cls;
  }
  if (cls == RCLS_MIX1BIN && type == LPD_ROW_EQ && c.pass && c.prio) c.prio[s.y] = 1;
  return cls;
}

// Variable-bound row: links the switched column to its binary.
void varbound_link(const row_ctx &c, int i, const row_scan &s) {
  const lpdata *lp = c.lp;
  if (!c.pass || !c.prio || !c.link || c.unsafe || !c.use_act) return;
  const int type = lp->rowtype[i], x = s.x, y = s.y, m = lp->m;
  const double ax = s.ax, ay = s.ay, v = ax * c.lb[x];
  const double rho = ax <= 0 ? lp->row_maxres[i] + v + std::max(ay, 0.0)
                             : lp->row_minres[i] + v + std::min(ay, 0.0);
  if (!(type == LPD_ROW_EQ || ay * ax * type > 0) || rho != 0.0) return;
  if (c.link[x] != 0 && c.link[x] <= m) return;
  if (c.link[x] == m + 1 + y) c.prio[y] = -1;
  else c.link[x] = m + 1 + y;
}

// Cardinality row: +-1 binaries counted by one general integer.
bool cardinality(const row_ctx &c, int i, const row_scan &s, double b) {
  const double g = s.ag;
  const double sp = (c.lp->rowtype[i] == LPD_ROW_GE || g < 0) ? -1.0 : 1.0;
  double rho = sp * b + (sp > 0 ? s.nBm : s.nBp);
  if (sp * g < 0) rho = rho - 1 - sp * g;
  return s.nB == s.nUnit && s.nNBu == 0 && std::fabs(rho - std::fabs(g)) < c.u &&
         std::fabs(g) - s.nB < c.u;
}

// Structural rules of a row with free entries.
int decide_class(const row_ctx &c, int i, const row_scan &s, double b) {
  const int NB = s.nG + s.nC, nI = s.nB + s.nG;
  if (s.nB + NB < 2) return s.nB + NB == 1 ? RCLS_SINGLETON : RCLS_REMOVED;
  if (s.nB >= 2 && NB == 0) return pure_binary_class(c, i, s, b);
  if (s.nB == 1 && NB == 1) {
    varbound_link(c, i, s);
    return RCLS_VARBOUND;
  }
  if (s.nB == 1 && NB >= 2 && !c.unsafe) return one_binary_class(c, i, s, b);
  if (nI == 0) return s.nCdir == s.nC ? RCLS_CONT_EQ : RCLS_CONT;
  if (nI == 1 && s.nB == 0) return NB == 2 ? RCLS_INT_CONT : RCLS_INT_2CONT;
  if (s.nC > 0) return RCLS_MIXED;
  if (nI == s.nUnit) return RCLS_INT_UNIT;
  if (NB == 1 && cardinality(c, i, s, b)) return RCLS_CARD;
  return RCLS_INT_GEN;
}

// Soft-knapsack row: binaries of one sign with one continuous overflow z.
void soft_knapsack(const row_ctx &c, int i, const row_scan &s, double b, char *marks) {
  lpdata *lp = c.lp;
  if (!marks || s.nB < 2 || s.nG != 0 || s.nC != 1 || marks[i] == 1 || c.lb[s.z] < 0) return;
  const int type = lp->rowtype[i];
  const bool le = type == LPD_ROW_LE && s.bin_neg == 0 && s.az < 0 && b > c.u;
  const bool ge = type == LPD_ROW_GE && s.bin_pos == 0 && s.az > 0 && b < -c.u;
  if (!le && !ge) return;
  if (!lp->sk_col) {
    lp->sk_col = static_cast<int *>(std::calloc(static_cast<size_t>(lp->m) + 1, sizeof(int)));
    if (!lp->sk_col) return;
  }
  marks[i] = 1, lp->sk_col[i] = s.z, ++lp->sk_count;
}

// Stored bounds that show trouble (used to re-check inexact rows).
bool looks_doubtful(const lpdata *lp, int i, double t) {
  const bool fmin = lpd::min_finite(lp, i), fmax = lpd::max_finite(lp, i);
  const double rmin = lp->row_minres[i], rmax = lp->row_maxres[i];
  switch (lp->rowtype[i]) {
    case LPD_ROW_EQ:
      return fmin && fmax && (rmin < -t || rmax > t || rmin < rmax - t);
    case LPD_ROW_LE:
      return (fmin && (rmin < -t || (fmax && rmin < rmax - t))) || (fmax && rmax > t);
    case LPD_ROW_GE:
      return (fmax && (rmax > t || (fmin && rmin < rmax - t))) || (fmin && rmin < -t);
    default:
      return false;
  }
}

}  // namespace

namespace {

bool nonlinear_row(const lpdata *lp, int i) {
  return (lp->rowflags[i] & ROWF_NONLINEAR) || (lp->rowmark && (lp->rowmark[i] & ROWM_NONLINEAR));
}

// Classes whose stored activity is trusted even when flagged inexact.
bool trusted_inexact_class(int cls) {
  return in_set(cls, {1, 2, 3, 4, 6, 15, 22, 23, 26, 28});
}

// Inputs of the full pass besides the context.
struct pass_in {
  const lpdata_rowcla_args *a;
  const double *rhs;    // right-hand sides (caller's or the model's), or null
  const double *gross;  // caller's net right-hand sides plus the fixed activity, or null
};

// The caller's right-hand sides net of fixed columns with the fixed
// activity added back: the activity sums count every entry, so a refresh
// against the working right-hand sides needs them whole.
std::vector<double> gross_rhs(const lpdata *lp, const double *rhs, const double *lb,
                              const double *ub) {
  std::vector<double> g(rhs, rhs + lp->m);
  for (int i = 0; i < lp->m; ++i)
    for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
      const int j = col_of(lp->arow->indices[p]);
      if (lb[j] == ub[j]) g[i] += lp->arow->values[p] * lb[j];
    }
  return g;
}

// Brings an unsafe or doubtful row's activity up to date when possible.
void refresh_row(lpdata *lp, int i, const pass_in &in, const row_ctx &c) {
  const lpdata_rowcla_args *a = in.a;
  const bool unsafe = lp->rowflags[i] & ROWF_UNSAFE;
  const bool doubtful = (lp->rowflags[i] & ROWF_INEXACT) &&
                        !trusted_inexact_class(static_cast<unsigned char>(a->cls[i])) &&
                        looks_doubtful(lp, i, c.t);
  if (!unsafe && !doubtful) return;
  if (a->rhs && !a->rhs_net)
    lpdata_setup_rowbounds_irow(lp, a->rhs, c.lb, c.ub, a->intmap, a->ilb, a->iub, i, nullptr);
  else if (in.gross)
    lpdata_setup_rowbounds_irow(lp, in.gross, c.lb, c.ub, a->intmap, a->ilb, a->iub, i, nullptr);
  else if (a->model)
    lpdata_setup_rowbounds_irow_prob(a->model, lp, c.lb, c.ub, nullptr, a->intmap, a->ilb, a->iub,
                                     i);
}

// Feasibility of a row without free entries: v = b' must fit the sense.
bool fixed_row_infeasible(int type, double v, double t) {
  return (type == LPD_ROW_EQ && std::fabs(v) > t) || (type == LPD_ROW_LE && v < -t) ||
         (type == LPD_ROW_GE && v > t);
}

// Classifies row i of the full pass; false when the row is infeasible.
// The row's own fields of c (unsafe, have_b, rhs_b) are written here
// before they are read: the context is the pass's one record, not a copy
// per row (copying it cost more than many rows' scans).
bool pass_row(lpdata *lp, int i, const pass_in &in, row_ctx &c, char *cls) {
  const lpdata_rowcla_args *a = in.a;
  lp->rowflags[i] &= ~ROWF_INTCOEF;
  if (lp->rowmark) lp->rowmark[i] &= ~ROWM_CONFLICT;
  const int type = lp->rowtype[i];
  if (type == LPD_ROW_FREE) return cls[i] = RCLS_REMOVED, true;
  if (lp->rowflags[i] & ROWF_REMOVED)
    return cls[i] = nonlinear_row(lp, i) ? RCLS_NONLINEAR : RCLS_REMOVED, true;
  if (nonlinear_row(lp, i)) return cls[i] = RCLS_NONLINEAR, true;
  if (c.use_act) refresh_row(lp, i, in, c);
  c.unsafe = c.use_act && (lp->rowflags[i] & ROWF_UNSAFE);
  c.have_b = in.rhs != nullptr, c.rhs_b = in.rhs ? in.rhs[i] : 0.0;
  cls[i] = RCLS_NONE;
  const row_scan s = scan_row(c, i);
  if (s.nfree == 0 && c.have_b) {
    const double v = c.rhs_net ? c.rhs_b : c.rhs_b - s.fixed;
    if (fixed_row_infeasible(type, v, c.t)) return false;
    return cls[i] = RCLS_REMOVED, true;
  }
  if (c.use_act && !c.unsafe) {
    const double delta = std::min(c.t / 100, 1e-6);
    const int v = type == LPD_ROW_EQ ? equality_verdict(lp, i, c.t, c.u)
                                     : activity_verdict(lp, i, c.t, delta);
    if (v == 1) return false;
    if (v == 2) return cls[i] = RCLS_REMOVED, true;
  }
  const double b = net_rhs(c, i, s);
  if (s.nFrac == 0) {
    lp->rowflags[i] |= ROWF_INTCOEF;
    int *slack = a->intmap ? a->intmap + lp->n + i : nullptr;
    if (a->model && slack && s.nC == 0 && *slack < 0 &&
        std::fabs(std::fabs(b) - std::trunc(std::fabs(b) + 0.5)) < lp->tol)
      *slack = i;
  }
  // A row whose free columns are all binary reads as a binary row over
  // them, with the fixed columns in its right-hand side; the walks of such
  // rows (packing sets, cliques, covers) skip a fixed member by its
  // integer bounds, which a fixed continuous column has not (a sub-MIP's
  // copy holds the binaries its dive fixed as continuous columns): such a
  // row stays a mixed one.
  if ((!a->model && s.nfixed > 0) || (s.nfixed_cont > 0 && s.x < 0)) cls[i] = RCLS_MIXED;
  else {
    // Pure-binary tests read b' from the activity when no rhs array was given.
    const bool have_b = c.have_b;
    if (c.b_from_act && c.use_act) c.have_b = false;
    cls[i] = static_cast<char>(decide_class(c, i, s, net_rhs(c, i, s)));
    c.have_b = have_b;
  }
  soft_knapsack(c, i, s, b, a->sk_marks);
  return true;
}

// Rows holding many set-packing binaries, and the size bound.
void gub_second_pass(lpdata *lp, const char *cls, const int *link, int *gub_max) {
  const int m = lp->m;
  for (int i = 0; i < m; ++i) {
    const int c = static_cast<unsigned char>(cls[i]);
    const int len = lpd::row_end(lp, i) - lpd::row_beg(lp, i);
    if (c == RCLS_SETPACK) *gub_max = std::max(*gub_max, len);
    if (!link || in_set(c, {1, 3, 4, 6, 7, 8, 10, 11, 12, 14, 16, 17, 18, 19, 20, 21, 22, 24, 26,
                            27, 28}))
      continue;
    int cnt = 0;
    for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
      const int l = link[col_of(lp->arow->indices[p])];
      cnt += l >= 1 && l <= m;
    }
    if (cnt > 3) lp->rowflags[i] |= ROWF_MANYGUB, *gub_max = std::max(*gub_max, cnt);
  }
}

}  // namespace

namespace {

// The full pass over every row (all), or over the listed rows only.
int rowcla_run(lpdata *lp, const lpdata_rowcla_args *a, bool all, const int *rows, int nrows) {
  const lpd::model_arrays arr =
      lpd::read_missing(a->model, lp, a->lb, a->ub, nullptr, a->rhs, false, a->model != nullptr);
  if (!arr.ok) return ZQERR_INTERNAL_ERROR;
  const int n = lp->n;
  if (a->link) std::fill(a->link, a->link + n, 0);
  if (a->prio) std::fill(a->prio, a->prio + n, 0);
  if (a->infeasible) *a->infeasible = 0;
  if (!lp->arow) return 0;
  int gub = 0, gmax = 0;
  row_ctx c{};
  c.lp = lp, c.intmap = a->intmap, c.lb = arr.lb, c.ub = arr.ub, c.t = a->t, c.u = a->u;
  c.rhs_net = a->rhs && a->rhs_net, c.b_from_act = a->rhs == nullptr;
  c.use_act = lp->row_nnz != nullptr, c.pass = true, c.has_model = a->model || a->rhs;
  c.precedence = a->precedence, c.prio = a->prio, c.link = a->link, c.gub_count = &gub;
  // Net right-hand sides of the caller are the working ones: refreshed
  // sums are built on them, never on the model's.
  std::vector<double> gross;
  if (a->rhs && a->rhs_net && c.use_act) gross = gross_rhs(lp, a->rhs, arr.lb, arr.ub);
  const pass_in in{a, arr.rhs, gross.empty() ? nullptr : gross.data()};
  const int count = all ? lp->m : nrows;
  for (int t = 0; t < count; ++t) {
    const int i = all ? t : rows[t];
    if (!pass_row(lp, i, in, c, a->cls)) {
      if (a->infeasible) *a->infeasible = -1 - i;
      return 0;
    }
  }
  if (!all) return 0;
  gub_second_pass(lp, a->cls, a->link, &gmax);
  if (a->gub_count) *a->gub_count = gub;
  if (a->gub_max) *a->gub_max = gmax;
  return 0;
}

}  // namespace

int lpdata_rowcla(lpdata *lp, const lpdata_rowcla_args *a) {
  return rowcla_run(lp, a, true, nullptr, 0);
}

int lpdata_rowcla_rows(lpdata *lp, const lpdata_rowcla_args *a, const int *rows, int nrows) {
  // Links, priorities and soft-knapsack marks tie a row's answer to the rows
  // before it: with any of them asked for, every row is classified.
  if (a->link || a->prio || a->sk_marks) return rowcla_run(lp, a, true, nullptr, 0);
  return rowcla_run(lp, a, false, rows, nrows);
}

namespace {

// One-row classification; use_act selects the activity tests.
int classify_one(row_ctx c, int i, int *infeasible, int *flags) {
  lpdata *lp = c.lp;
  if (infeasible) *infeasible = 0;
  if (flags) *flags = 0;
  const int type = lp->rowtype[i];
  if (type == LPD_ROW_FREE) return RCLS_REMOVED;
  if (lp->rowflags[i] & ROWF_REMOVED) return nonlinear_row(lp, i) ? RCLS_NONLINEAR : RCLS_REMOVED;
  if (nonlinear_row(lp, i)) return RCLS_NONLINEAR;
  c.unsafe = c.use_act && (lp->rowflags[i] & ROWF_UNSAFE);
  const row_scan s = scan_row(c, i);
  if (s.nfree == 0) return RCLS_REMOVED;
  if (c.use_act && !c.unsafe) {
    const int v = type == LPD_ROW_EQ ? equality_verdict(lp, i, c.t, c.u)
                                     : activity_verdict(lp, i, c.t, c.t / 100);
    if (v == 1 && infeasible) *infeasible = -1;
    if (v == 2) return RCLS_REMOVED;
  }
  if (s.nFrac == 0 && flags) *flags = ROWF_INTCOEF;
  return decide_class(c, i, s, net_rhs(c, i, s));
}

}  // namespace

int lpdata_rowcla_irow(double t, double u, lpdata *lp, int row, int precedence, const int *intmap,
                       const int *ilb, const int *iub, int *infeasible, const double *rhs,
                       const double *lb, const double *ub, const int *removed, int *flags) {
  row_ctx c{};
  c.lp = lp, c.intmap = intmap, c.lb = lb, c.ub = ub, c.removed = removed, c.t = t, c.u = u;
  c.have_b = rhs != nullptr, c.rhs_b = rhs ? rhs[row] : 0.0, c.has_model = rhs != nullptr;
  c.use_act = lp->row_nnz != nullptr, c.precedence = precedence, c.intcoef_tol_u = true;
  if (c.use_act && rhs && (lp->rowflags[row] & ROWF_UNSAFE))
    lpdata_setup_rowbounds_irow(lp, rhs, lb, ub, intmap, ilb, iub, row, removed);
  return classify_one(c, row, infeasible, flags);
}

int lpdata_rowcla_irow_no_rowbounds(double u, lpdata *lp, int row, const int *intmap,
                                    const double *rhs, const double *lb, const double *ub,
                                    const int *removed, int *flags) {
  row_ctx c{};
  c.lp = lp, c.intmap = intmap, c.lb = lb, c.ub = ub, c.removed = removed, c.t = u, c.u = u;
  c.have_b = rhs != nullptr, c.rhs_b = rhs ? rhs[row] : 0.0, c.has_model = rhs != nullptr;
  c.intcoef_tol_u = true;
  return classify_one(c, row, nullptr, flags);
}
