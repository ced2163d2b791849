// One sweep of binary screening against GUB rows. Every binary is read off
// the rows it sits in:
//  - all its rows at-least-one rows where it reads x (or precedence
//    inequalities it bounds from above): raising it only helps, so with a
//    cost that does not forbid it, it is fixed at 1; all GUB inequalities
//    (or switch rows, or precedence inequalities it bounds from below)
//    reading x: fixed at 0, reading 1 - x: fixed at 1, when the cost
//    agrees; its two-member precedence rows then go;
//  - a binary in GUB rows of both orientations goes to the shared-column
//    step (check_list_com_j) with the rows of its rarer orientation;
//  - a zero-cost binary whose other rows are all two-member GUB rows
//    "x + lit(k) <= 1" and whose one remaining row only gains from x at 1 is
//    taken out: it is 1 exactly when every partner's literal is 0, which
//    postsolve computes, provided that row holds in both cases whatever the
//    other columns do (the row and the pair rows then go with it).
// Zero-cost binaries in a three-member GUB equality and one other row are
// listed for the three-member substitution.
#include <cmath>
#include <vector>

#include "mip/presolve/mip_gub_fix.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;
using namespace gubfix;

namespace {

constexpr double kHeavy = 1.5;      // a switch-row coefficient above this is the switch
constexpr int kSideMax = 100;       // entries of the side list
constexpr int kSideRowsMax = 10;    // rows handed to the shared-column step per side entry
constexpr int kSideRatio = 50;      // the side list runs while 50 x its length is below n
constexpr int kMinOrient = 11;      // orientations counted below this go to the side list
constexpr int kAllGubMax = 1;       // invariant: at most one row when all are GUB rows
constexpr int kMixedMax = 3;        // invariant: at most three rows otherwise
constexpr int kPairTerms = 3;       // nterms of a two-member GUB inequality (slack included)
constexpr const char *kFixTag = "gub screen";

struct counts {
  int up = 0, up2 = 0, rup = -1;
  int down = 0, down2 = 0, rdn = -1;
  int gubI = 0, gubE = 0;
  int compl_ = 0, rcompl = -1;
  int neg = 0, heavy = 0, at1 = 0, c1 = 0;
  int imp_neg = 0, imp_pos = 0;  // precedence inequalities where x at 1 helps, uses room
  int sw = 0;  // switch inequality rows
  int rplain = -1;
  int eqrow = -1;  // the GUB equality (for the three-member list)
};

counts count_rows(const predata *pd, int j) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  counts k;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    const int r = a->indices[p];
    const double v = a->values[p];
    if (v == 0.0 || !row_live(lp, r)) continue;
    const int t = lp->rowtype[r], cls = lp->rowclass[r];
    const int s = gub_sign(lp, r);
    if (t != LPD_ROW_EQ) {
      const bool pair = s != 0 && lp->row_nnz[r] == kPairTerms;
      if (v * t > 0) ++k.up, k.up2 += pair, k.rup = r;
      else ++k.down, k.down2 += pair, k.rdn = r;
    }
    if (s != 0) {
      if (t == LPD_ROW_EQ) ++k.gubE, k.eqrow = r;
      else ++k.gubI;
      if (s * v < 0) ++k.compl_, ++k.neg, k.rcompl = r;
      else k.rplain = r;
    }
    const bool sw = cls == RCLS_SWITCHK && t != LPD_ROW_EQ;
    if (sw && v * t < 0) {
      ++k.neg;
      if (std::fabs(v) > kHeavy) ++k.compl_, k.rcompl = r;
    }
    if (sw && std::fabs(v) > kHeavy) ++k.heavy;
    if (sw) ++k.sw;
    if ((cls == RCLS_COVER_R && v > 0) || (cls == RCLS_COVER && v < 0)) ++k.neg;
    if ((cls == RCLS_COVER || cls == RCLS_COVER_R) && t != LPD_ROW_EQ) ++k.at1;
    if (cls == RCLS_BIN_UNIT) ++k.c1;
    if (cls == RCLS_PRECEDENCE && t != LPD_ROW_EQ) ++(v * t < 0 ? k.imp_neg : k.imp_pos);
  }
  return k;
}

struct screen_ctx {
  predata *pd;
  poststack *st;
  const prepar *par;
  presize *ps;
  int sweep;
  int *fixed;
  int fixedlen;
  int nfixed = 0;
  int *cand3;
  int cand3len;
  int *work;
  int worklen;
  int gubflag;
  gub_screen_out *out;
  std::vector<int> side;  // signed side-list entries
  int changed = 0;
};

// The fixed column's rows are examined again; switch and one-coefficient
// rows of the fixed columns get the excess cut. A stop status, else 0.
int after_fixing(screen_ctx &c, int from) {
  predata *pd = c.pd;
  const int s = recheck_fixed(pd, c.st, c.par, c.ps, from, &c.nfixed, c.fixed, c.fixedlen, c.work,
                              c.worklen);
  PRESOLVE_TRY(s);
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  for (int k = from; k < c.nfixed; ++k) {
    const int j = c.fixed[k];
    for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
      const int r = a->indices[p];
      if (!row_live(lp, r) || a->values[p] == 0.0) continue;
      if (lp->rowclass[r] == RCLS_BIN_1NU || lp->rowclass[r] == RCLS_SWITCHK)
        c.changed |= knap_check_none(pd, r, c.st, c.par, c.ps, nullptr);
    }
  }
  c.changed = 1;
  return 0;
}

// Deletes j's two-member precedence inequalities in which j at 1 helps
// (sign -1) or uses room (sign +1): once j is fixed the right way they
// always hold.
void drop_precedence_pairs(screen_ctx &c, int j, int sign) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  std::vector<int> rows;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    const int r = a->indices[p];
    const double v = a->values[p];
    const int t = lp->rowtype[r];
    if (v != 0.0 && row_live(lp, r) && lp->rowclass[r] == RCLS_PRECEDENCE && t != LPD_ROW_EQ &&
        lp->row_nnz[r] == kPairTerms && sign * v * t > 0)
      rows.push_back(r);
  }
  for (int r : rows) drop_row(pd, c.ps, r, kFixTag);
}

int fix_and_follow(screen_ctx &c, int j, int v) {
  const int from = c.nfixed;
  PRESOLVE_TRY(fix_binary(c.pd, c.st, c.ps, j, v, 1, kFixTag, &c.nfixed, c.fixed, c.fixedlen));
  return after_fixing(c, from);
}

// Rows of j in its orientation sign (GUB rows where it reads the
// complement of sign, heavy switch rows where it pulls against them).
std::vector<int> side_rows(const predata *pd, int j, int sign) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  std::vector<int> out;
  for (int p = a->starts[j]; p < a->starts[j + 1] && out.size() < kSideRowsMax; ++p) {
    const int r = a->indices[p];
    const double v = a->values[p];
    if (v == 0.0 || !row_live(lp, r)) continue;
    const int s = gub_sign(lp, r), t = lp->rowtype[r];
    const bool gub = s != 0 && sign * s * v < 0;
    const bool sw = lp->rowclass[r] == RCLS_SWITCHK && t != LPD_ROW_EQ &&
                    std::fabs(v) > kHeavy && sign * v * t < 0;
    if (gub || sw) out.push_back(r);
  }
  return out;
}

int run_com(screen_ctx &c, int j, const std::vector<int> &rows) {
  int chg = 0, aux = 0;
  const int from = c.nfixed;
  const int r = check_list_com_j(c.pd, c.st, c.par, c.ps, &chg, &aux, c.pd->colmarks, nullptr, j,
                                 static_cast<int>(rows.size()), rows.data(), &c.nfixed, c.fixed,
                                 c.gubflag);
  PRESOLVE_TRY(r);
  if (r || chg) {
    c.changed = 1;
    if (c.nfixed > from) PRESOLVE_TRY(after_fixing(c, from));
  }
  return 0;
}

// ---- The elimination through two-member GUB rows ---------------------------

struct partner {
  int col;
  int mark;  // +1 the pair row reads lit(k) = x_k, -1 lit(k) = 1 - x_k
};

// Binding activity of row r with j at vj and the listed partners fixed at
// the values given; infinite when some other column is unbounded there.
// Whether the row holds for every value of the other columns.
bool holds_always(const predata *pd, int r, int j, double vj, const std::vector<partner> &pt,
                  int at_one, double tol) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->arow;
  const double t = lp->rowtype[r];  // +1 L, -1 G
  double act = 0.0;  // the largest activity of the <= form
  for (int q = a->starts[r]; q < a->starts[r + 1]; ++q) {
    const int k = a->indices[q];
    const double v = t * a->values[q];
    if (!active_col(pd, k, v)) continue;
    double x;
    if (k == j) {
      x = vj;
    } else {
      int idx = -1;
      for (size_t p = 0; p < pt.size(); ++p)
        if (pt[p].col == k) idx = static_cast<int>(p);
      if (idx >= 0) {
        // Partner literal at 1 for the partner named by at_one, at 0 for all
        // partners when at_one < 0; the other partners are free.
        if (at_one < 0) x = pt[idx].mark > 0 ? 0.0 : 1.0;
        else if (idx == at_one) x = pt[idx].mark > 0 ? 1.0 : 0.0;
        else x = v > 0 ? pd->ub[k] : pd->lb[k];
      } else {
        x = v > 0 ? pd->ub[k] : pd->lb[k];
      }
    }
    if (std::fabs(x) >= LPD_INF_TEST) return false;
    act += v * x;
  }
  return act <= t * pd->rhs[r] + tol;
}

// Case P for the literal sign h (+1 x_j, -1 its complement): one row rw
// gains from the literal at 1; every other row is a two-member GUB row
// "lit(j) + lit(k) <= 1". A stop status, else 0.
int pair_elimination(screen_ctx &c, int j, int h, int rw) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const lmat *ac = lp->acol, *ar = lp->arow;
  // rw: a live inequality that j's literal at 1 relaxes.
  const double vw = row_coef(pd, rw, j);
  if (!row_live(lp, rw) || lp->rowtype[rw] == LPD_ROW_EQ || lp->rowtype[rw] == LPD_ROW_FREE ||
      vw == 0.0 || h * vw * lp->rowtype[rw] > 0)
    return 0;
  std::vector<partner> pt;
  std::vector<int> pairs, dups;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int r = ac->indices[p];
    if (r == rw || ac->values[p] == 0.0 || !row_live(lp, r)) continue;
    const double s = gub_sign(lp, r);
    if (s == 0 || h * s * ac->values[p] <= 0 || lp->rowtype[r] == LPD_ROW_EQ ||
        row_len(lp, r) != 2)
      return 0;
    int k = -1;
    double vk = 0.0;
    for (int q = ar->starts[r]; q < ar->starts[r + 1] && k < 0; ++q)
      if (ar->indices[q] != j && active_col(pd, ar->indices[q], ar->values[q]))
        k = ar->indices[q], vk = ar->values[q];
    if (k < 0) return 0;
    const int mk = s * vk > 0 ? 1 : -1;
    int seen = -1;
    for (size_t t = 0; t < pt.size(); ++t)
      if (pt[t].col == k) seen = static_cast<int>(t);
    if (seen >= 0 && pt[seen].mark != mk) return 0;
    if (seen >= 0) dups.push_back(r);
    else pt.push_back({k, mk}), pairs.push_back(r);
  }
  for (int r : dups) drop_row(pd, c.ps, r, kFixTag), c.changed = 1;
  if (pt.empty()) return 0;
  const double tol = std::min(c.par->feastol / 10, 1e-8);
  // The literal at 1 when every partner literal is 0, at 0 when one is 1.
  const double one = h > 0 ? 1.0 : 0.0, zero = 1.0 - one;
  if (!holds_always(pd, rw, j, one, pt, -1, tol)) return 0;
  for (size_t t = 0; t < pt.size(); ++t)
    if (!holds_always(pd, rw, j, zero, pt, static_cast<int>(t), tol)) return 0;
  std::vector<int> cols;
  for (const partner &p : pt) cols.push_back(p.col), pd->colmarks[p.col] = p.mark;
  const int ok = store_post_fixed_minbin(j, h < 0 ? 1 : 0, static_cast<int>(cols.size()),
                                         cols.data(), pd->colmarks, c.st);
  for (const partner &p : pt) pd->colmarks[p.col] = 0;
  if (!ok) return PRESOLVE_PASS_NOMEM;
  drop_row(pd, c.ps, rw, kFixTag);
  for (int r : pairs) drop_row(pd, c.ps, r, kFixTag);
  drop_eliminated_col(pd, c.ps, j);
  c.changed = 1;
  return 0;
}

// C4 conditions on j.
int two_member_step(screen_ctx &c, int j, const counts &k) {
  const predata *pd = c.pd;
  if (pd->colcnt[j] < 0 || k.up + k.down != pd->colcnt[j] || k.up < 1 ||
      std::fabs(pd->cost[j]) > c.par->ztol)
    return 0;
  if (k.down == 1 && k.up == k.up2) return pair_elimination(c, j, 1, k.rdn);
  if (k.up == 1 && k.down == k.down2) return pair_elimination(c, j, -1, k.rup);
  return 0;
}

// One binary. A stop status, else 0.
int screen_binary(screen_ctx &c, int j) {
  predata *pd = c.pd;
  const counts k = count_rows(pd, j);
  const int cnt = pd->colcnt[j];
  const double d = pd->lp->objsense * pd->cost[j], eps = c.par->ztol;
  const int gubrows = k.gubI + k.gubE;
  if (gubrows + k.c1 == cnt && cnt <= (k.c1 == 0 ? kAllGubMax : kMixedMax)) ++c.out->invariant;
  if (k.at1 + k.imp_neg == cnt && k.neg == 0 && d <= eps) {
    drop_precedence_pairs(c, j, -1);
    return fix_and_follow(c, j, 1);
  }
  if (k.gubI + k.sw + k.imp_pos == cnt && (k.neg == 0 || k.neg == cnt)) {
    if ((k.neg == 0 && d >= -eps) || (k.neg == cnt && d <= eps)) {
      drop_precedence_pairs(c, j, 1);
      return fix_and_follow(c, j, k.neg == 0 && d >= -eps ? 0 : 1);
    }
    return two_member_step(c, j, k);
  }
  const int others = k.gubI + k.heavy + k.gubE;
  if (k.compl_ >= 1 && others > k.compl_ && c.sweep == 0) {
    std::vector<int> rows;
    const int rest = others - k.compl_;
    if (k.compl_ == 1) rows.push_back(k.rcompl);
    else if (rest == 1 && k.rplain >= 0) rows.push_back(k.rplain);
    else if (static_cast<int>(c.side.size()) < kSideMax && std::min(rest, k.compl_) < kMinOrient)
      c.side.push_back(k.compl_ < rest ? ~j : j);
    if (!rows.empty()) {
      PRESOLVE_TRY(run_com(c, j, rows));
      if (pd->colcnt[j] < 0) return 0;
      // The shared-column step may have fixed columns and deleted rows.
      return two_member_step(c, j, count_rows(pd, j));
    }
  } else if (cnt == 2 && std::fabs(pd->cost[j]) < eps && k.gubE == 1 && k.eqrow >= 0 &&
             pd->lp->row_nnz[k.eqrow] == 3 && c.out->ncand3 < c.cand3len) {
    c.cand3[c.out->ncand3++] = j;
  }
  return two_member_step(c, j, k);
}

int side_list(screen_ctx &c) {
  predata *pd = c.pd;
  const int n = pd->lp->n, len = static_cast<int>(c.side.size());
  if (c.sweep != 0 || len == 0 || len >= kSideMax || kSideRatio * len >= n) return 0;
  for (int e : c.side) {
    const int j = e < 0 ? ~e : e;
    if (pd->colcnt[j] < 0) continue;
    const std::vector<int> rows = side_rows(pd, j, e < 0 ? -1 : 1);
    if (!rows.empty()) PRESOLVE_TRY(run_com(c, j, rows));
  }
  return 0;
}

}  // namespace

int mip_gub_screen_sweep(predata *pd, poststack *st, const prepar *par, presize *ps, int sweep,
                         int *fixed, int fixedlen, int *cand3, int cand3len, int *dwork,
                         int dworklen, int gubflag, gub_screen_out *out) {
  const lpdata *lp = pd->lp;
  const int n = lp->n;
  *out = gub_screen_out{};
  if (fixedlen < n + 1 || dworklen < n || !pd->colmarks) return 0;
  screen_ctx c{pd, st, par, ps, sweep, fixed, fixedlen, 0, cand3, cand3len, dwork, dworklen,
               gubflag, out, {}};
  const ipdata *ip = pd->ip;
  for (int t = 0; t < ip->nint; ++t) {
    const int j = ip->intlist[t];
    if (j < 0 || pd->colcnt[j] <= 0 || ip->ilb[t] != 0 || ip->iub[t] != 1 || col_nl(lp, j))
      continue;
    PRESOLVE_TRY(screen_binary(c, j));
  }
  PRESOLVE_TRY(side_list(c));
  return c.changed;
}
