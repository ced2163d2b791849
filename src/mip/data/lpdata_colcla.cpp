// Column classification of the lpdata working record. Every column gets a
// class code that says how its entries sit in the rows: whether increasing
// it only tightens or only loosens its inequality rows (dual-fixing
// candidates), whether it lives only in equality rows, whether it is the
// lone entry of one direction in a row (implied-slack rows), whether a
// binary switches another column on and off (semi-continuous structure).
// The pass also sets column flag bits and a few row marks, and it reads the
// row class codes, so it runs after the row classification.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mip/data/lpdata_classify.h"
#include "mip/data/lpdata_classify_internal.h"

using lpd::col_of;
using lpd::in_set;

namespace {

// Inputs of one pass.
struct col_ctx {
  lpdata *lp;
  ZQmodel *model;
  int16_t *cls;
  const char *rowclass;   // row codes or null
  const int *intmap;      // integer positions or null
  const int *active;      // negative = removed, or null
  const double *lb, *ub, *cost, *rhs;
  int *out;               // 2n
  int gubflag, setflag;
  unsigned char *gub;  // per column: 1 the set-packing mark of setflag, 2 that of gubflag
};

int rcls(const col_ctx &c, int r) {
  return c.rowclass ? static_cast<unsigned char>(c.rowclass[r]) : 0;
}

// Counts of one column's walk over its entries.
struct col_walk {
  int jn = 0, nO = 0, nT = 0, nO180 = 0, nT180 = 0, nO12 = 0, nT12 = 0;
  int cnt12 = 0, nSw = 0, mask = 0;
  int rO = -1, rT = -1, rE = -1, rLast = -1;
  double aE = 0.0;
};

// Direction of entry a in row r: 1 tightens, -1 loosens, 0 neither.
int direction(const lpdata *lp, int r, double a) {
  const int f = lp->rowflags[r] & (ROWF_ORIENT_LO | ROWF_ORIENT_UP);
  if (!f) {
    const double ta = lp->rowtype[r] * a;
    return ta > 0 ? 1 : ta < 0 ? -1 : 0;
  }
  return ((a > 0 && (f & ROWF_ORIENT_UP)) || (a < 0 && (f & ROWF_ORIENT_LO))) ? 1 : -1;
}

int row_terms(const lpdata *lp, int r) {
  if (lp->row_nnz) return lp->row_nnz[r] - std::abs(lp->rowtype[r]);
  return lpd::row_end(lp, r) - lpd::row_beg(lp, r);
}

col_walk walk_column(const col_ctx &c, int j) {
  col_walk w;
  lpdata *lp = c.lp;
  const lmat *A = lp->acol;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    const int r = A->indices[p];
    const double a = A->values[p];
    if (a == 0.0) continue;
    const int cl = rcls(c, r), type = lp->rowtype[r];
    if (cl == 12) ++w.cnt12;
    if (cl == 7 || cl == 27 || cl == 19) ++w.nSw;
    if (type == LPD_ROW_FREE) continue;
    if (cl == 3 || cl == 15 || ((cl == 6 || cl == 26) && std::fabs(a) != 1.0)) {
      c.gub[j] |= 1;
      if (c.setflag) lp->colflags[j] |= COLF_GUBPART;
      if (row_terms(lp, r) > 2) {
        const double sg = (cl == 15 || type < 0) ? -1.0 : 1.0;
        w.mask |= sg * a >= 0 ? 2 : 4;
      }
    }
    if (cl == 10) continue;
    ++w.jn, w.rLast = r;
    const int d = direction(lp, r, a);
    const bool oriented = lp->rowflags[r] & (ROWF_ORIENT_LO | ROWF_ORIENT_UP);
    if (d > 0) ++w.nO, w.rO = r, w.nO180 += oriented, w.nO12 += cl == 12;
    if (d < 0) ++w.nT, w.rT = r, w.nT180 += oriented, w.nT12 += cl == 12;
    if (type == LPD_ROW_EQ) w.rE = r, w.aE = a;
  }
  return w;
}

// The column's implied-slack row (out[n + j]) and its marks.
void implied_slack(const col_ctx &c, int j, const col_walk &w) {
  lpdata *lp = c.lp;
  int &slot = c.out[lp->n + j];
  if (w.nO != w.jn - 1 && w.nT != w.jn - 1) return;
  if (w.rE >= 0) {
    slot = w.rE;
    lp->colflags[j] |= COLF_SLACKROW;
    const bool neg = (w.aE < 0 && w.nO > 0) || (w.aE > 0 && w.nT > 0);
    lp->rowmark[w.rE] |= neg ? ROWM_SLACK_NEG : ROWM_SLACK_POS;
  } else if (w.nT == 0) {
    if (w.nT == w.jn - 1) slot = w.rO;
  } else if (w.nO == 0) {
    if (w.nO == w.jn - 1) slot = w.rT;
  } else if (w.nO == 1 && w.nT == 1) {
    const int cT = rcls(c, w.rT), cO = rcls(c, w.rO);
    const bool pickT = in_set(cT, {15, 3, 4, 22, 6}) ||
                       (!in_set(cO, {15, 3, 4, 22, 6, 1, 23}) &&
                        (in_set(cT, {1, 2, 23}) || in_set(cO, {16, 24})));
    slot = pickT ? w.rT : w.rO;
  } else {
    if (w.nO == w.jn - 1) slot = w.rT;
    if (w.nT == w.jn - 1) slot = w.rO;
  }
}

// Class of a single-entry equality column by its bounds.
int single_eq_class(const col_ctx &c, int j, double a) {
  const double l = c.lb[j], u = c.ub[j];
  if (l > -LPD_INF_TEST && u < LPD_INF_TEST) return 9;
  if ((u > LPD_INF_TEST && a > 0) || (l < -LPD_INF_TEST && a < 0)) return 11;
  return 10;
}

int decide_column(const col_ctx &c, int j, const col_walk &w) {
  if (w.jn == 0) return 8;
  if (w.nO == w.jn) return 3;
  if (w.nT == w.jn) return 4;
  if (w.nO == 0 && w.nT == 0) return w.jn != 1 ? 5 : single_eq_class(c, j, w.aE);
  if (w.jn != w.nO + w.nT) return 7;
  if (w.nT12 == 1 && w.jn == w.nO + 1) return 14;
  if (w.nO12 == 1 && w.jn == w.nT + 1) return 15;
  return 6;
}

// The first nonzero entry of row r other than column j.
int other_column(const lpdata *lp, int r, int j, double *a) {
  for (int p = lpd::row_beg(lp, r); p < lpd::row_end(lp, r); ++p) {
    const int k = col_of(lp->arow->indices[p]);
    if (k != j && lp->arow->values[p] != 0.0) return *a = lp->arow->values[p], k;
  }
  return -1;
}

void flag_switch(lpdata *lp, int x, int y) {
  lp->colflags[x] |= COLF_SEMICONT;
  lp->colflags[y] |= COLF_SWITCH;
}

// A binary with positive cost whose only variable-bound row switches x.
bool single_switch(const col_ctx &c, int j, const col_walk &w, int cls) {
  lpdata *lp = c.lp;
  if (!c.model || w.cnt12 != 1 || cls != 4 || w.rLast < 0) return false;
  const int r = w.rLast, type = lp->rowtype[r];
  if (lp->objsign * c.cost[j] <= lp->tol || rcls(c, r) != 12 || std::abs(type) != 1 ||
      std::fabs(c.rhs[r]) > lp->tol)
    return false;
  double ax = 0.0;
  const int x = other_column(lp, r, j, &ax);
  if (x >= 0 && lpd::is_int(c.intmap, x) && c.lb[x] == 0.0 && type * ax > 0) flag_switch(lp, x, j);
  return true;
}

// Columns bounded from above and from below by binary j (x <= U j, x >= L j).
void paired_switch(const col_ctx &c, int j, const col_walk &w, int cls) {
  lpdata *lp = c.lp;
  if (w.cnt12 < 1 || w.cnt12 + w.nSw < 2 || cls == 3 || cls == 4) return;
  int neg[10], pos[10], nneg = 0, npos = 0;
  const lmat *A = lp->acol;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    const int r = A->indices[p], type = lp->rowtype[r];
    const double aj = A->values[p];
    if (aj == 0.0 || rcls(c, r) != 12 || std::abs(type) != 1) continue;
    double ax = 0.0;
    const int x = other_column(lp, r, j, &ax);
    if (x < 0) continue;
    const double l = c.lb[x], u = c.ub[x];
    if (l == u || l <= -LPD_INF || (lpd::is_int(c.intmap, x) && u - l == 1.0)) continue;
    if (std::fabs(type * c.rhs[r] - l * (type * ax)) >= lp->tol) continue;
    if ((type * ax) * (type * aj) >= 0) continue;
    if (type * aj <= 0) {
      if (nneg < 10) neg[nneg++] = x;
    } else if (npos < 10) {
      pos[npos++] = x;
    }
  }
  for (int a = 0; a < nneg; ++a)
    for (int b = 0; b < npos; ++b) {
      if (neg[a] != pos[b]) continue;
      const int x = neg[a];
      if (c.lb[x] == 0.0) flag_switch(lp, x, j);
      else if ((c.gub[x] |= 2), c.gubflag)
        lp->colflags[x] |= COLF_GUBPART;
    }
}

void classify_column(const col_ctx &c, int j) {
  lpdata *lp = c.lp;
  const int n = lp->n;
  c.out[j] = c.out[n + j] = -1;
  if ((c.active && c.active[j] < 0) || c.lb[j] == c.ub[j]) return void(c.cls[j] = 1);
  const lmat *A = lp->acol;
  if (lp->colflags[j] & COLF_BYFIRSTROW) {
    const int r = A->starts[j] < A->starts[j + 1] ? A->indices[A->starts[j]] : -1;
    c.cls[j] = r >= 0 && (lp->rowflags[r] & ROWF_ORIENT_UP) ? 11 : 10;
    return;
  }
  if (lp->colflags[j] & COLF_NONLINEAR) return void(c.cls[j] = 2);
  const col_walk w = walk_column(c, j);
  implied_slack(c, j, w);
  if ((w.nO == 1 || w.nT == 1) && w.jn == w.nO + w.nT) {
    lp->colflags[j] |= COLF_ONEDIR;
    if (w.nO180 == 1 || w.nT180 == 1) lp->colflags[j] |= COLF_ONEDIR180;
  }
  int cls = decide_column(c, j, w);
  if (lpd::is_binary(c.intmap, c.lb, c.ub, j) && !single_switch(c, j, w, cls))
    paired_switch(c, j, w, cls);
  if ((w.mask & 6) == 6) {
    if (cls == 5 || cls == 6 || cls == 7) cls = 16;
    lp->colflags[j] |= COLF_BOTHGUB;
  }
  c.cls[j] = static_cast<int16_t>(cls);
}

// True when every column of row r other than j is of class 3 or 4.
bool others_dual_fixed(const col_ctx &c, int r, int j) {
  const lpdata *lp = c.lp;
  for (int p = lpd::row_beg(lp, r); p < lpd::row_end(lp, r); ++p) {
    const int k = col_of(lp->arow->indices[p]);
    if (k != j && lp->arow->values[p] != 0.0 && c.cls[k] != 3 && c.cls[k] != 4) return false;
  }
  return true;
}

// Integer columns of class 6, 14 or 15 that every row treats as tightening
// once the switch rows they sit in are taken into account become class 12.
void column_post_pass(const col_ctx &c) {
  const lpdata *lp = c.lp;
  const lmat *A = lp->acol;
  for (int j = 0; j < lp->n; ++j) {
    if ((c.active && c.active[j] < 0) || !lpd::is_int(c.intmap, j) ||
        !in_set(c.cls[j], {6, 14, 15}))
      continue;
    int tight = 0, loose = 0;
    for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
      const int r = A->indices[p], cl = rcls(c, r);
      const double ta = lp->rowtype[r] * A->values[p];
      if (lp->rowtype[r] == LPD_ROW_FREE || cl == 10 || ta == 0.0) continue;
      if (ta > 0) ++tight;
      else if (in_set(cl, {12, 7, 27, 19, 20}) && others_dual_fixed(c, r, j)) ++tight;
      else ++loose;
    }
    if (tight > 0 && loose == 0) c.cls[j] = 12;
  }
}

// Rows whose columns are all dual-fixed, implied slacks or singletons.
void row_post_pass(const col_ctx &c) {
  const lpdata *lp = c.lp;
  const int m = lp->m;
  const int *cstart = lp->acol->starts, *rstart = lp->arow->starts, *idx = lp->arow->indices;
  const double *val = lp->arow->values;
  const int16_t *cls = c.cls;
  const int *slackrow = c.out + lp->n;
  int *rowflags = lp->rowflags;
  for (int i = 0; i < m; ++i) {
    if (rowflags[i] & (ROWF_REMOVED | ROWF_NONLINEAR)) continue;
    int count = 0;
    bool ok = true;
    for (int p = rstart[i], e = rstart[i + 1]; ok && p < e; ++p) {
      const int k = col_of(idx[p]);
      if (val[p] == 0.0 || cls[k] == 3 || cls[k] == 4) continue;
      ok = slackrow[k] == i || cstart[k + 1] - cstart[k] <= 1;
      count += ok;
    }
    if (ok && count > 0) rowflags[i] |= ROWF_SLACKCOLS;
  }
}

// The flag words through locals: a store into them could otherwise be a
// store into the record's sizes, which the loops would read again.
void clear_pass_marks(lpdata *lp) {
  const int clear = COLF_SLACKROW | COLF_PASSCLEAR | COLF_SEMICONT | COLF_SWITCH;
  const int n = lp->n, m = lp->m;
  int *colflags = lp->colflags, *rowflags = lp->rowflags, *rowmark = lp->rowmark;
  for (int j = 0; j < n; ++j) colflags[j] &= ~clear;
  for (int i = 0; i < m; ++i) rowflags[i] &= ~ROWF_SLACKCOLS;
  for (int i = 0; i < m; ++i) rowmark[i] &= ~(ROWM_SLACK_NEG | ROWM_SLACK_POS);
}

}  // namespace

namespace {

// The column flags the pass reads; it writes others only.
constexpr int kReadColFlags = COLF_BYFIRSTROW | COLF_NONLINEAR;
constexpr int kReadRowFlags = ROWF_ORIENT_LO | ROWF_ORIENT_UP | ROWF_REMOVED | ROWF_NONLINEAR;
constexpr int kClearColFlags = COLF_SLACKROW | COLF_PASSCLEAR | COLF_SEMICONT | COLF_SWITCH;
constexpr int kSlackMarks = ROWM_SLACK_NEG | ROWM_SLACK_POS;
constexpr int kSlackColsBit = 8;  // a row's slack-column flag beside its marks in the memo

// The last pass on a thread: everything it read, bit for bit (of the flags
// only the bits it reads, of the entry counts only whether a column is
// removed), and what it wrote: the column classes and output, the column
// flags it set (the set-packing marks of either flag word apart), and the
// rows' implied-slack marks and slack-column flags. A pass that reads the
// same writes the same (the dual fixing and the row classification pass
// over one model in turn, with other flag words).
struct colcla_memo {
  std::vector<unsigned char> key, next;
  std::vector<int16_t> cls;
  std::vector<int> setbits, out;
  std::vector<unsigned char> gub, rowbits;
  bool held = false;
};

// Hands every array of the key to f as (address, bytes), then the bytes of
// the flag bits and removal marks it takes apart (tail bytes).
template <class F>
size_t key_parts(const lpdata *lp, const char *rowclass, const int *intmap, const int *active,
                 const lpd::model_arrays &arr, const int *head, size_t nhead, F &&f) {
  const size_t n = static_cast<size_t>(lp->n), m = static_cast<size_t>(lp->m);
  auto part = [&f](const void *p, size_t bytes) {
    if (p && bytes) f(p, bytes);
  };
  part(head, sizeof(int) * nhead);
  part(&lp->objsign, sizeof lp->objsign);
  part(&lp->tol, sizeof lp->tol);
  for (const lmat *a : {lp->acol, lp->arow}) {
    const size_t q0 = static_cast<size_t>(a->starts[0]);
    const size_t len = static_cast<size_t>(a->starts[a->nvec]) - q0;
    part(&a->nvec, sizeof a->nvec);
    part(a->starts, sizeof(int) * (static_cast<size_t>(a->nvec) + 1));
    part(a->indices + q0, sizeof(int) * len), part(a->values + q0, sizeof(double) * len);
  }
  part(rowclass, m), part(lp->rowtype, sizeof(int) * m);
  part(lp->row_nnz, sizeof(int) * m), part(intmap, sizeof(int) * n);
  part(arr.lb, sizeof(double) * n), part(arr.ub, sizeof(double) * n);
  part(arr.cost, sizeof(double) * n), part(arr.rhs, sizeof(double) * m);
  return m + n + (active ? n : 0);
}

void make_key(std::vector<unsigned char> &k, const ZQmodel *model, const lpdata *lp,
              const char *rowclass, const int *intmap, const int *active,
              const lpd::model_arrays &arr, int gubflag, int setflag) {
  const size_t n = static_cast<size_t>(lp->n), m = static_cast<size_t>(lp->m);
  // Of the model the pass reads only whether there is one (the arrays it
  // would take from it are in the key).
  const int head[] = {lp->n,
                      lp->m,
                      model != nullptr,
                      rowclass != nullptr,
                      intmap != nullptr,
                      active != nullptr,
                      lp->row_nnz != nullptr,
                      gubflag != 0,
                      setflag != 0};
  constexpr size_t nhead = sizeof head / sizeof head[0];
  size_t total = 0;
  total += key_parts(lp, rowclass, intmap, active, arr, head, nhead,
                     [&total](const void *, size_t bytes) { total += bytes; });
  if (k.size() != total) k.resize(total);
  unsigned char *b = k.data();
  key_parts(lp, rowclass, intmap, active, arr, head, nhead,
            [&b](const void *p, size_t bytes) { std::memcpy(b, p, bytes), b += bytes; });
  // Through locals: the byte stores may alias anything, the record's
  // pointers included.
  const int *rowflags = lp->rowflags, *colflags = lp->colflags;
  for (size_t i = 0; i < m; ++i)
    b[i] = static_cast<unsigned char>((rowflags[i] & kReadRowFlags) >> 2);
  b += m;
  for (size_t j = 0; j < n; ++j) b[j] = static_cast<unsigned char>(colflags[j] & kReadColFlags);
  b += n;
  if (active)
    for (size_t j = 0; j < n; ++j) b[j] = active[j] < 0;
}

// The flag words differ in the set-packing marks only: the memo holds the
// marks of both.
bool same_key(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
  constexpr size_t kFlags = 7 * sizeof(int);  // where gubflag and setflag sit in the head
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), kFlags) == 0 &&
         std::memcmp(a.data() + kFlags + 2 * sizeof(int), b.data() + kFlags + 2 * sizeof(int),
                     a.size() - kFlags - 2 * sizeof(int)) == 0;
}

// Out of line: the callers hold the memo by its address (the thread-local
// lookup is made once per pass).
[[gnu::noinline]] colcla_memo &thread_memo() {
  thread_local colcla_memo memo;
  return memo;
}

}  // namespace

void lpdata_colcla_forget() { thread_memo() = colcla_memo{}; }
bool lpdata_colcla_memo_held() { return thread_memo().held || !thread_memo().key.empty(); }

int lpdata_colcla(ZQmodel *model, lpdata *lp, int16_t *colclass, const char *rowclass,
                  const int *intmap, const int *active, const double *lb, const double *ub,
                  const double *cost, const double *rhs, int *out, int gubflag, int setflag) {
  if (!lp->acol || !lp->arow || !lp->colflags || !lp->rowmark) return 0;
  const lpd::model_arrays arr = lpd::read_missing(model, lp, lb, ub, cost, rhs, true, true);
  if (!arr.ok) return 0;
  const int n = lp->n, m = lp->m;
  colcla_memo &k = thread_memo();
  // The key holds the matrices' vectors as far as they are numbered.
  const bool keyed = lp->acol->nvec >= n && lp->arow->nvec >= m;
  if (keyed) make_key(k.next, model, lp, rowclass, intmap, active, arr, gubflag, setflag);
  if (keyed && k.held && same_key(k.key, k.next)) {
    std::copy(k.cls.begin(), k.cls.end(), colclass);
    std::copy(k.out.begin(), k.out.end(), out);
    for (int j = 0; j < n; ++j) {
      const bool gub = (setflag && (k.gub[j] & 1)) || (gubflag && (k.gub[j] & 2));
      lp->colflags[j] =
          (lp->colflags[j] & ~kClearColFlags) | k.setbits[j] | (gub ? COLF_GUBPART : 0);
    }
    for (int i = 0; i < m; ++i) {
      lp->rowmark[i] = (lp->rowmark[i] & ~kSlackMarks) | (k.rowbits[i] & kSlackMarks);
      const int slackcols = (k.rowbits[i] & kSlackColsBit) ? ROWF_SLACKCOLS : 0;
      lp->rowflags[i] = (lp->rowflags[i] & ~ROWF_SLACKCOLS) | slackcols;
    }
    return 0;
  }
  k.key.swap(k.next);
  k.held = false;
  if (!keyed) k.key.clear();
  // The pass runs on the flags it reads; the bits it sets are then laid over
  // the others (it clears its own first).
  k.setbits.assign(lp->colflags, lp->colflags + n);
  for (int j = 0; j < n; ++j) lp->colflags[j] &= kReadColFlags;
  k.gub.assign(static_cast<size_t>(n), 0);
  const col_ctx c{lp,     model,    colclass, rowclass, intmap,  active,  arr.lb,
                  arr.ub, arr.cost, arr.rhs,  out,      gubflag, setflag, k.gub.data()};
  clear_pass_marks(lp);
  bool any6 = false;
  for (int j = 0; j < lp->n; ++j) {
    classify_column(c, j);
    any6 |= colclass[j] == 6;
  }
  if (intmap && rowclass && any6) column_post_pass(c);
  row_post_pass(c);
  find_imply_conts(model, lp, colclass, rowclass, intmap, active, arr.lb, arr.ub, arr.cost,
                   arr.rhs, out, gubflag, setflag);
  for (int j = 0; j < n; ++j) {
    const int set = lp->colflags[j] & ~kReadColFlags;
    lp->colflags[j] = (k.setbits[j] & ~kClearColFlags) | set;
    k.setbits[j] = set & ~COLF_GUBPART;
  }
  k.rowbits.resize(static_cast<size_t>(m));
  unsigned char *rowbits = k.rowbits.data();
  const int *rowflags = lp->rowflags, *rowmark = lp->rowmark;
  for (int i = 0; i < m; ++i) {
    const int slackcols = (rowflags[i] & ROWF_SLACKCOLS) ? kSlackColsBit : 0;
    rowbits[i] = static_cast<unsigned char>((rowmark[i] & kSlackMarks) | slackcols);
  }
  k.cls.assign(colclass, colclass + n);
  k.out.assign(out, out + 2 * static_cast<size_t>(n));
  k.held = keyed;
  return 0;
}

int lpdata_colcla_no_nlp(lpdata *lp, char *colclass, const char *rowclass, const int *intmap,
                         const int *active, const double *lb, const double *ub) {
  if (!lp->acol || !lp->arow) return 0;
  const lpd::model_arrays arr = lpd::read_missing(nullptr, lp, lb, ub, nullptr, nullptr, false,
                                                  false);
  if (!arr.ok) return 0;
  const int n = lp->n;
  std::vector<int16_t> cls(n + 1, 0);
  std::vector<int> out(2 * static_cast<size_t>(n) + 1, -1);
  std::vector<unsigned char> gub(static_cast<size_t>(n), 0);
  const col_ctx c{lp,     nullptr, cls.data(), rowclass,   intmap, active, arr.lb,
                  arr.ub, nullptr, nullptr,    out.data(), 0,      0,      gub.data()};
  bool any6 = false;
  for (int j = 0; j < n; ++j) {
    if ((active && active[j] < 0) || arr.lb[j] == arr.ub[j]) {
      cls[j] = 1;
      continue;
    }
    const col_walk w = walk_column(c, j);
    int k = decide_column(c, j, w);
    if ((w.mask & 6) == 6 && (k == 5 || k == 6 || k == 7)) k = 16;
    cls[j] = static_cast<int16_t>(k);
    any6 |= k == 6;
  }
  if (intmap && rowclass && any6) column_post_pass(c);
  for (int j = 0; j < n; ++j) colclass[j] = static_cast<char>(cls[j]);
  return 0;
}
