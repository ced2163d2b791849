// A counting row (GUB, cover or unit-coefficient row over binaries) of a
// group against the knapsack and plant-location rows over the same
// binaries. Both rows are read over the same literals (a column or its
// complement, so every oriented coefficient is positive): the reference R
// bounds how many literals are one, the knapsack row K weighs them. What
// R allows may make K redundant, or K may make R redundant, tighten it
// into an equality or a cover row, or fix literals that K cannot afford;
// a cover row facing a switching row of the opposite orientation merges
// with it into one equality with a bounded slack column.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/presolve/mip_dup_rows_impl.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;

namespace duprows {
namespace {

constexpr double kSameMag = 1e-10;   // item magnitudes this close are equal
constexpr double kBigCoef = 1.5;     // a switching coefficient is above this
constexpr double kUnitTol = 1e-9;    // counting-row coefficients are +-1 within this
constexpr double kRelTolMin = 1e-6;  // least relative tolerance u(O)

// The literals of a compared row, oriented, sorted by magnitude.
struct items {
  int cnt = 0;
  int *code = nullptr;  // column, or ~column for a complemented literal
  int *pos = nullptr;   // slot offset in the row
  int *ord = nullptr;   // item indices ascending by magnitude (ties: code)
  double *mag = nullptr;
  double largest(int j) const {  // sum of the j largest
    double s = 0;
    for (int i = 0; i < std::min(j, cnt); ++i) s += mag[ord[cnt - 1 - i]];
    return s;
  }
  double smallest(int j) const {
    double s = 0;
    for (int i = 0; i < std::min(j, cnt); ++i) s += mag[ord[i]];
    return s;
  }
  double nth_small(int j) const { return mag[ord[j]]; }
};

bool live_row(const ctx &c, int i) {
  return !(c.pd->lp->rowflags[i] & ROWF_REMOVED) && !(c.touched[i] & 1);
}

int len_of(const ctx &c, int i) { return core_end(c, i) - row_beg(c, i); }

// Items of row i oriented by P; *O the oriented right-hand side. False when
// the work area is short or a column is not binary.
bool build(const ctx &c, int i, int P, items &it, double *O) {
  const int n = len_of(c, i);
  if (static_cast<size_t>(3 * n) > c.nscratch || static_cast<size_t>(n) > c.ndscratch) return false;
  it.code = c.scratch, it.pos = c.scratch + n, it.ord = c.scratch + 2 * n, it.mag = c.dscratch;
  it.cnt = 0;
  *O = P * c.pd->rhs[i];
  for (int k = 0; k < n; ++k) {
    const int q = row_beg(c, i) + k;
    if (!live_slot(c, q)) continue;
    const int j = slot_col(c, q);
    if (!is_binary(c.pd, j)) return false;
    const double a = P * slot_val(c, q);
    if (a < 0) *O -= a;
    it.code[it.cnt] = a < 0 ? ~j : j, it.pos[it.cnt] = k, it.mag[it.cnt] = std::fabs(a);
    it.ord[it.cnt] = it.cnt;
    ++it.cnt;
  }
  std::sort(it.ord, it.ord + it.cnt, [&](int x, int y) {
    if (it.mag[x] < it.mag[y] - kSameMag) return true;
    if (it.mag[x] > it.mag[y] + kSameMag) return false;
    return it.code[x] < it.code[y];
  });
  return true;
}

// R's orientation: +1 or -1 such that an inequality reads as "at most".
struct ref_view {
  int R = -1, P = 1;
  double t = 0;  // oriented right-hand side over literals
  bool le = false;  // R reads as "at most t" (an inequality)
};

bool orient_ref(const ctx &c, int R, ref_view *v) {
  const int w_sense = sense(c, R);
  int w = 0, neg = 0;
  for (int q = row_beg(c, R); q < core_end(c, R); ++q) {
    if (!live_slot(c, q)) continue;
    if (!is_binary(c.pd, slot_col(c, q)) || std::fabs(std::fabs(slot_val(c, q)) - 1) > kUnitTol)
      return false;
    ++w, neg += slot_val(c, q) < 0;
  }
  if (w == 0) return false;
  v->R = R;
  v->P = (neg != w && w_sense < 0) || (neg == w && w_sense < 1) ? -1 : 1;
  v->t = v->P * c.pd->rhs[R];
  for (int q = row_beg(c, R); q < core_end(c, R); ++q)
    if (live_slot(c, q) && v->P * slot_val(c, q) < 0) v->t -= v->P * slot_val(c, q);
  v->le = v->P * w_sense >= 1;
  return true;
}

struct scan {
  ctx &c;
  int e;
  int *list;
  int result = 0;
  void mark(int i) {
    for (int x = 0; x < e; ++x)
      if (list[x] == i) list[x] = ~i;
  }
};

// Row R becomes "at most J of the cover literals" (the J + 1 largest
// items, then smaller ones while any J + 1 cover items still exceed O).
void cover_rewrite(scan &s, const ref_view &rv, const items &it, int J, double OU) {
  ctx &c = s.c;
  const int R = rv.R;
  std::vector<char> cover(static_cast<size_t>(it.cnt), 0);
  double W = 0;
  int top = it.cnt - 1;
  for (int i = 0; i <= J && it.cnt - 1 - i >= 0; ++i) {
    cover[it.ord[it.cnt - 1 - i]] = 1;
    W += it.mag[it.ord[it.cnt - 1 - i]];
  }
  for (int i = it.cnt - J - 2; i >= 0; --i) {
    const double m = it.mag[it.ord[i]], ms = it.mag[it.ord[top]];
    if (W + m - ms > OU) {
      cover[it.ord[i]] = 1;
      W += m - ms;
      --top;
    }
  }
  double rhs = J;
  for (int x = 0; x < it.cnt; ++x) {
    const int q = row_beg(c, R) + it.pos[x];
    if (!cover[x]) {
      set_coef(c, R, q, 0.0);
    } else if (it.code[x] >= 0) {
      set_coef(c, R, q, 1.0);
    } else {
      set_coef(c, R, q, -1.0);
      rhs -= 1;
    }
  }
  c.pd->rhs[R] = rhs;
  c.pd->lp->rowtype[R] = LPD_ROW_LE;
  mark_rewritten(c, R);
}

// K oriented as "at most O".
int knap_le(scan &s, const ref_view &rv, int K, const items &it, double O) {
  ctx &c = s.c;
  const predata *pd = c.pd;
  const double h = std::max(pd->par.feastol, 1e-5);
  const double U = (std::fabs(O) + 1) * std::max(kRelTolMin, pd->par.feastol);
  const int T = static_cast<int>(std::trunc(rv.t + pd->par.inttol));
  if (T < 0) return 0;
  const double theta = O + std::max((std::fabs(O) + 1) * pd->par.feastol, h);
  int J = T;
  for (int j = 1; j <= std::min(T, it.cnt); ++j)
    if (it.largest(j) > theta) {
      J = j - 1;
      break;
    }
  if (it.largest(T) <= O) {  // any T literals fit: K is implied
    s.mark(K);
    PRESOLVE_TRY(drop_row(c, K));
    s.result = 1;
    return 0;
  }
  // K lets at most T literals be one: R says no more than that.
  const bool k_counts = T >= it.cnt || it.smallest(T + 1) > O + U;
  if (!k_counts || !rv.le) return 0;
  if (J < 2 || c.ps->nint < 2 * it.cnt) {
    s.mark(rv.R);
    PRESOLVE_TRY(drop_row(c, rv.R));
    return 1;
  }
  cover_rewrite(s, rv, it, J, O + U);
  s.mark(rv.R);
  return 1;
}

// Literal x of the items is fixed where its term vanishes.
int fix_literal(scan &s, int code) {
  const int j = code >= 0 ? code : ~code;
  return fix_int(s.c, j, code >= 0 ? 0 : 1, 1);
}

// K oriented as "at least O" (an inequality) or "exactly O".
int knap_ge(scan &s, const ref_view &rv, int K, const items &it, double O) {
  ctx &c = s.c;
  const predata *pd = c.pd;
  const double U = (std::fabs(O) + 1) * std::max(kRelTolMin, pd->par.feastol);
  // Only an "at most" reference: an equality reference is neither implied
  // by these counts nor may it be relaxed by a slack.
  if (!rv.le) return 0;
  const double t = rv.t;
  const int V = static_cast<int>(std::trunc(t + pd->par.inttol));
  const bool integral_t = std::fabs(t - V) <= pd->par.inttol;
  if (sense(c, K) != LPD_ROW_EQ) {
    if (V < 1 || it.cnt == 0) return 0;
    const double S1 = it.largest(V - 1), S2 = it.largest(V);
    if (V <= it.cnt && S1 + it.nth_small(0) < O - U) {
      for (int i = 0; i < it.cnt - V + 1 && S1 + it.nth_small(i) < O - U; ++i) {
        const int r = fix_literal(s, it.code[it.ord[i]]);
        if (r != 1) return r;
      }
      s.mark(K), s.mark(rv.R);
      return 1;
    }
    if (S2 >= O && S1 < O - U && integral_t) {
      make_equality(c, rv.R);
      s.mark(rv.R);
      return 1;
    }
    return 0;
  }
  int Vk = -1, A = -1;
  for (int j = 1; j <= it.cnt && Vk < 0; ++j)
    if (it.largest(j) >= O) Vk = j;
  for (int j = 1; j <= it.cnt && A < 0; ++j)
    if (it.smallest(j) >= O) A = j;
  if (Vk < 0 || A < 0) return 0;
  const double SA = it.smallest(A);
  const int tt = static_cast<int>(std::trunc(t));
  // K as an equality lets at most A literals be one (A - 1 when any A of
  // them already exceed O).
  const bool at_most_A = A >= it.cnt || SA + it.nth_small(A) > O + U;
  const bool at_most_A1 = SA > O + U;
  if ((tt >= A && at_most_A) || (tt >= A - 1 && at_most_A1)) {
    s.mark(rv.R);
    PRESOLVE_TRY(drop_row(c, rv.R));
    return 1;
  }
  // At least Vk literals are one: with t = Vk the count is exact.
  if (integral_t && V == Vk && it.largest(Vk - 1) < O - U) {
    make_equality(c, rv.R);
    s.mark(rv.R);
    return 1;
  }
  return 0;
}

// The cover-reference cases against a switching or knapsack row K.
// 0 nothing, else the test's result (the scan ends).
int cover_ref(scan &s, const ref_view &rv, int K, int w, int s_same, bool last) {
  ctx &c = s.c;
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const int R = rv.R;
  const int cls = static_cast<unsigned char>(lp->rowclass[R]);
  const int sigma = cls == RCLS_COVER ? -1 : 1;
  const int tK = sense(c, K);
  const int P = tK == LPD_ROW_GE ? -1 : tK == LPD_ROW_LE ? 1 : (s_same == 0 ? -sigma : sigma);
  const bool agree = (s_same == w && P == sigma) || (s_same == 0 && P == -sigma);
  const int kc = static_cast<unsigned char>(lp->rowclass[K]);
  if (!agree) {
    if (kc != RCLS_SWITCHK || sense(c, R) == LPD_ROW_EQ || tK == LPD_ROW_EQ || !last ||
        !slack_room(c))
      return 0;
    // The switching coefficient, looked for before anything changes.
    double m = 0;
    for (int q = row_beg(c, K); q < core_end(c, K) && m == 0; ++q) {
      const int j = slot_col(c, q);
      if (live_slot(c, q) && std::fabs(slot_val(c, q)) > kBigCoef && pd->lb[j] != pd->ub[j])
        m = std::fabs(slot_val(c, q));
    }
    if (m == 0) return 0;
    const double coef = tK;
    if (add_slack(c, K, coef, m - 1) < 0) return 0;
    pd->lp->rowtype[K] = LPD_ROW_EQ;
    PRESOLVE_TRY(drop_row(c, R));
    s.mark(K), s.mark(R);
    return 2;
  }
  if (kc == RCLS_SWITCHK) {
    s.mark(R);
    PRESOLVE_TRY(drop_row(c, R));
    return 1;
  }
  // No two of K's literals fit: with two or more, not all of R's are one.
  double Wk = P * pd->rhs[K], m1 = 0, m2 = 0;
  for (int q = row_beg(c, K); q < core_end(c, K); ++q) {
    if (!live_slot(c, q)) continue;
    const double a = P * slot_val(c, q);
    if (a < 0) Wk -= a;
    const double mg = std::fabs(a);
    if (mg > m1) m2 = m1, m1 = mg;
    else if (mg > m2) m2 = mg;
  }
  const double h = std::max(pd->par.feastol, 1e-5);
  if (w >= 2 && m1 + m2 > Wk + std::max((std::fabs(Wk) + 1) * pd->par.feastol, h)) {
    s.mark(R);
    PRESOLVE_TRY(drop_row(c, R));
    return 1;
  }
  return 0;
}

}  // namespace

// Reference R (positions 0..e-1 of the list hold the tail-free rows).
int sknap_reference(ctx &c, int R, int e, int *list) {
  scan s{c, e, list};
  const lpdata *lp = c.pd->lp;
  for (int x = 0; x < e; ++x) {
    if (!live_row(c, R)) break;
    const int K = list[x];
    if (K < 0 || K == R || !live_row(c, K)) continue;
    const int kc = static_cast<unsigned char>(lp->rowclass[K]);
    if (kc != RCLS_KNAPSACK && kc != RCLS_BIN_1NU && kc != RCLS_SWITCHK) continue;
    if (len_of(c, K) != len_of(c, R)) continue;
    int w = 0, s_same = 0;
    bool same_cols = true;
    for (int k = 0; k < len_of(c, R) && same_cols; ++k) {
      const int qr = row_beg(c, R) + k, qk = row_beg(c, K) + k;
      same_cols = slot_col(c, qr) == slot_col(c, qk);
      if (!live_slot(c, qr)) continue;
      ++w;
      s_same += slot_val(c, qr) * slot_val(c, qk) > 0;
    }
    if (!same_cols || (s_same > 0 && s_same < w)) continue;
    ref_view rv;
    if (!orient_ref(c, R, &rv)) return s.result;
    const int rc = static_cast<unsigned char>(lp->rowclass[R]);
    if (rc == RCLS_COVER || rc == RCLS_COVER_R) {
      const int r = cover_ref(s, rv, K, w, s_same, x == e - 1);
      if (r != 0) return r;
    }
    const int PK = s_same == w ? rv.P : -rv.P;
    items it;
    double O = 0;
    if (!build(c, K, PK, it, &O)) continue;
    const int r = PK * sense(c, K) == 1 ? knap_le(s, rv, K, it, O) : knap_ge(s, rv, K, it, O);
    if (r != 0) return r;
  }
  return s.result;
}

}  // namespace duprows
