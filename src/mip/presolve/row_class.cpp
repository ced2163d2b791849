// Row classification of the presolve working model: the single-row form
// that reductions call after they changed one row, and the full pass that
// fixes columns whose bounds met, packs the matrices and classifies every
// row and column through the working model's own classification.
//
// The single-row form reads the row's current state (type, flags, activity
// sums, live entries) and answers one class code; the caller stores it and
// deletes the row when the code is 10.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mip/presolve/mip_reductions.h"
#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;

namespace {

// Counts of the live non-fixed columns of one row (see the class table).
struct row_scan {
  int k = 0;          // binaries
  int m = 0;          // integer columns (binaries included)
  int g = 0;          // continuous columns
  int l = 0;          // columns that are not binary
  int u = 0;          // columns with |a| = 1
  int h = 0;          // binaries with a coefficient other than +-1
  int o = 0;          // continuous columns with a finite pushing bound and the first such |a|
  int nminus = 0;     // binaries with coefficient -1
  int nplus = 0;      // binaries with coefficient +1
  int lastbin = -1;   // column of the last binary
  double fbin = 0.0;  // its coefficient
  double jodd = 0.0;  // the binary coefficient other than +-1 (last seen)
  double fixsum = 0;  // sum of a * lb over fixed columns
  double ofirst = -1; // |a| of the first continuous column with a finite pushing bound
  bool frac = false;  // a tested coefficient is fractional
  bool all_live = true;  // every entry of the row slot is live
};

bool fractional(double a, double c) {
  const double v = std::fabs(a);
  return std::fabs(std::trunc(v + 1e-6) - v) > c;
}

row_scan scan_row(const predata *pd, int i, double c, double G) {
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  row_scan s;
  // The arrays are read through locals: the loop stores only into the scan.
  const int *idx = ar->indices, *colcnt = pd->colcnt, *intmap = pd->ip->intmap;
  const double *val = ar->values, *lb = pd->lb, *ub = pd->ub;
  for (int q = ar->starts[i], end = ar->starts[i + 1]; q < end; ++q) {
    const int j = idx[q];
    const double a = val[q];
    if (a == 0.0 || colcnt[j] < 0) {
      s.all_live = false;
      continue;
    }
    const double l = lb[j], u = ub[j];
    if (l == u) {
      s.fixsum += a * l;
      continue;
    }
    const bool unit = std::fabs(std::fabs(a) - 1.0) <= c;
    if (unit) ++s.u;
    const bool integer = intmap && intmap[j] >= 0;
    if (integer && l == 0.0 && u == 1.0) {
      ++s.k, ++s.m;
      s.lastbin = j, s.fbin = a;
      if (a == 1.0) ++s.nplus;
      else if (a == -1.0) ++s.nminus;
      else {
        ++s.h;
        s.jodd = a;
        if (fractional(a, c)) s.frac = true;
      }
      continue;
    }
    ++s.l;
    if (fractional(a, c)) s.frac = true;
    if (integer) {
      ++s.m;
      continue;
    }
    ++s.g;
    const bool push_fin = G * a > 0 ? l > -LPD_INF : u < LPD_INF;
    if (!push_fin) continue;
    if (s.ofirst < 0) s.ofirst = std::fabs(a);
    if (std::fabs(std::fabs(a) - s.ofirst) <= c) ++s.o;
  }
  return s;
}

// Activity tests: 10 when redundant, else 0; sets *infeasible.
int activity_class(const lpdata *lp, int i, double c, double e, int *infeasible) {
  const double A = lp->row_minres[i], B = lp->row_maxres[i];
  const int nnz = lp->row_nnz[i], nmin = lp->row_nmin[i], nmax = lp->row_nmax[i];
  switch (lp->rowtype[i]) {
    case LPD_ROW_LE:
      if (nmin == nnz && (A < -e || (A < B - e && nmax == nnz - 1))) *infeasible = -1;
      return nmax == nnz - 1 && B > -e / 100 ? RCLS_REMOVED : 0;
    case LPD_ROW_GE:
      if (nmax == nnz && (B > e || (A < B - e && nmin == nnz - 1))) *infeasible = -1;
      return nmin == nnz - 1 && A < e / 100 ? RCLS_REMOVED : 0;
    case LPD_ROW_EQ:
      if (nmin != nnz || nmax != nnz) return 0;
      if (A < B - e || A < -e || B > e) *infeasible = -1;
      return std::fabs(A - B) < c ? RCLS_REMOVED : 0;
    default:
      return 0;
  }
}

// Rows with exactly one binary y (coefficient F) and other columns.
int one_binary_class(const predata *pd, int i, const row_scan &s, double c, double G, double b,
                     int D) {
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  const int type = lp->rowtype[i];
  const double F = s.fbin;
  bool bad = false;
  double S = 0.0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0 || pd->colcnt[j] < 0 || j == s.lastbin || pd->lb[j] == pd->ub[j]) continue;
    const double ao = G * a;
    if (ao > 0 && pd->lb[j] == 0.0 && pd->ub[j] < LPD_INF_TEST)
      S += ao * pd->ub[j];
    else
      bad = true;
  }
  if (s.all_live && !bad && type != LPD_ROW_EQ) {
    const double H = G * b - std::fmax(G * F, 0.0);
    if (std::fabs(S - std::fabs(F)) < c && std::fabs(H) < c) return RCLS_VUB_EXACT;
    if (H <= 0) return std::fabs(F) >= S ? RCLS_VUB : RCLS_VUB_LOOSE;
  }
  const int nnz = lp->row_nnz[i];
  const bool maxfin = lp->row_nmax[i] == nnz, minfin = lp->row_nmin[i] == nnz;
  const int other = s.g > 0 ? RCLS_MIX1BIN : D;
  if (s.m == 1 && ((maxfin && type != LPD_ROW_LE) || (minfin && type != LPD_ROW_GE))) {
    if ((type == LPD_ROW_LE || type == LPD_ROW_EQ) && minfin &&
        std::fabs(lp->row_minres[i] + std::fmin(F, 0.0)) <= c)
      return RCLS_TIGHT1BIN;
  }
  return other;
}

// Rows of binaries only (k >= 2).
int binary_class(const lpdata *lp, int i, const row_scan &s, double c, double e, double G,
                 double b) {
  if (lp->rowflags[i] & ROWF_UNSAFE) return RCLS_KNAPSACK;
  if (std::fabs(std::fabs(b) - std::trunc(e + std::fabs(b))) > c) return RCLS_KNAPSACK;
  const bool eq = lp->rowtype[i] == LPD_ROW_EQ;
  if (s.h >= 2) return RCLS_KNAPSACK;
  if (s.h == 1) {
    const double J = s.jodd, aJ = std::fabs(J);
    double R = G > 0 ? G * b + s.nminus : G * b + s.nplus;
    if (G * J < 0) R += aJ;
    const bool size_ok = aJ - (s.k - 1) < c;
    if (std::fabs(R - aJ) < c && size_ok) return RCLS_SWITCHK;
    if (eq) {
      double R2 = s.nplus - b;
      if (J > 0) R2 += J;
      if (std::fabs(R2 - aJ) < c && size_ok) return RCLS_SWITCHK_R;
    }
    return RCLS_BIN_1NU;
  }
  auto dev = [&](double I) { return std::fabs(I * b + (I > 0 ? s.nminus : s.nplus) - 1.0); };
  double I = G, K = dev(I);
  if (eq && K > c) I = -I, K = dev(I);
  if (K <= c) return I >= 0 ? RCLS_SETPACK : RCLS_SETPACK_R;
  double L = lp->rowtype[i] == LPD_ROW_LE ? -1.0 : 1.0, M = dev(L);
  if (eq && M > c) L = -L, M = dev(L);
  if (M < c) return L > 0 ? RCLS_COVER : RCLS_COVER_R;
  return RCLS_BIN_UNIT;
}

}  // namespace

namespace {

// The class of a live linear row whose sums are up to date.
int classify_live_row(const predata *pd, const prepar *par, int *infeasible, int *intflag, int i) {
  const lpdata *lp = pd->lp;
  const double c = par->ztol, e = par->feastol;
  const double G = lp->rowtype[i] == LPD_ROW_GE ? -1.0 : 1.0;
  const row_scan s = scan_row(pd, i, c, G);
  if (!s.frac) *intflag |= 1;
  if (s.k + s.l == 0) return RCLS_REMOVED;
  if (!(lp->rowflags[i] & ROWF_UNSAFE) && activity_class(lp, i, c, e, infeasible) == RCLS_REMOVED)
    return RCLS_REMOVED;
  const double b = pd->rhs[i] - s.fixsum;
  if (s.k + s.l <= 1) return RCLS_SINGLETON;
  if (s.k == 1 && s.l == 1) return RCLS_VARBOUND;
  if (s.l > 0) {
    const int D = s.m == s.u ? RCLS_INT_UNIT : RCLS_INT_GEN;
    if (s.k == 1 && !(lp->rowflags[i] & ROWF_UNSAFE)) return one_binary_class(pd, i, s, c, G, b, D);
    if (s.k == 1) return s.g > 0 ? RCLS_MIX1BIN : D;
    if (s.m == 0) return s.g == s.o ? RCLS_CONT_EQ : RCLS_CONT;
    if (s.m == 1 && s.k == 0) return s.l == 2 ? RCLS_INT_CONT : RCLS_INT_2CONT;
    return s.g > 0 ? RCLS_MIXED : D;
  }
  return binary_class(lp, i, s, c, e, G, b);
}

// What the single-row classification reads of the column of an entry.
int entry_kind(const predata *pd, int j) { return pd->ip->intmap ? pd->ip->intmap[j] : -2; }

// Whether row i reads as the memo's row r kept it.
bool row_reads_as_kept(const predata *pd, int i, const rowclass_irow_memo::row &r,
                       const rowclass_irow_memo::entry *e) {
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  const int beg = ar->starts[i], len = ar->starts[i + 1] - beg;
  if (r.len != len || r.type != lp->rowtype[i] || r.flags != lp->rowflags[i] ||
      r.nnz != lp->row_nnz[i] || r.nmin != lp->row_nmin[i] || r.nmax != lp->row_nmax[i] ||
      !same_bits(r.rhs, pd->rhs[i]) || !same_bits(r.minres, lp->row_minres[i]) ||
      !same_bits(r.maxres, lp->row_maxres[i]))
    return false;
  const int *idx = ar->indices + beg;
  const double *val = ar->values + beg;
  // Of a column's entry count the classification reads only whether the
  // column is removed. The differences of an entry are gathered in one word
  // (the entries agree as a rule).
  const int *cnt = pd->colcnt, *intmap = pd->ip->intmap;
  const double *lb = pd->lb, *ub = pd->ub;
  for (int q = 0; q < len; ++q) {
    const int j = idx[q];
    const double a = val[q];
    uint64_t d = static_cast<uint64_t>(static_cast<uint32_t>(e[q].j ^ j)) |
                 (std::bit_cast<uint64_t>(e[q].a) ^ std::bit_cast<uint64_t>(a));
    if (d != 0) return false;
    if (a == 0.0) continue;
    d = static_cast<uint64_t>((e[q].cnt < 0) != (cnt[j] < 0)) |
        (std::bit_cast<uint64_t>(e[q].lb) ^ std::bit_cast<uint64_t>(lb[j])) |
        (std::bit_cast<uint64_t>(e[q].ub) ^ std::bit_cast<uint64_t>(ub[j])) |
        static_cast<uint64_t>(static_cast<uint32_t>(e[q].kind ^ (intmap ? intmap[j] : -2)));
    if (d != 0) return false;
  }
  return true;
}

}  // namespace

int mip_rowclass_irow(predata *pd, const prepar *par, int *infeasible, int *intflag, int i) {
  lpdata *lp = pd->lp;
  *infeasible = 0;
  if (lp->rowtype[i] == LPD_ROW_FREE) return RCLS_REMOVED;
  if (row_nl(lp, i)) return RCLS_NONLINEAR;
  if (!row_live(lp, i)) return RCLS_REMOVED;
  if (lp->rowflags[i] & ROWF_UNSAFE) refresh_row(pd, i);
  // The answer kept for the row when it reads as it did then.
  rowclass_irow_memo &k = pd->irmemo;
  const lmat *ar = lp->arow;
  if (k.m != lp->m || !same_bits(k.ztol, par->ztol) || !same_bits(k.feastol, par->feastol) ||
      k.ent.size() > 4 * static_cast<size_t>(ar->starts[lp->m]) + 1024) {
    k.rows.assign(static_cast<size_t>(lp->m), rowclass_irow_memo::row{});
    k.ent.clear();
    k.m = lp->m, k.ztol = par->ztol, k.feastol = par->feastol;
  }
  rowclass_irow_memo::row &r = k.rows[i];
  if (r.held && row_reads_as_kept(pd, i, r, k.ent.data() + r.at)) {
    *infeasible = r.infeasible, *intflag |= r.intflag;
    return r.cls;
  }
  int inf = 0, flag = 0;
  const int cls = classify_live_row(pd, par, &inf, &flag, i);
  const int beg = ar->starts[i], len = ar->starts[i + 1] - beg;
  rowclass_irow_memo::entry *e = memo_room(r, k.ent, len);
  for (int q = 0; q < len; ++q) {
    const int j = ar->indices[beg + q];
    const double a = ar->values[beg + q];
    e[q] = a == 0.0 ? rowclass_irow_memo::entry{a, 0.0, 0.0, j, 0, 0}
                    : rowclass_irow_memo::entry{a, pd->lb[j],     pd->ub[j],
                                                j, pd->colcnt[j], entry_kind(pd, j)};
  }
  r.len = len, r.type = lp->rowtype[i], r.flags = lp->rowflags[i];
  r.nnz = lp->row_nnz[i], r.nmin = lp->row_nmin[i], r.nmax = lp->row_nmax[i];
  r.rhs = pd->rhs[i], r.minres = lp->row_minres[i], r.maxres = lp->row_maxres[i];
  r.cls = cls, r.infeasible = inf, r.intflag = flag, r.held = true;
  *infeasible = inf, *intflag |= flag;
  return cls;
}

int mip_rowclass_irow2(predata *pd, const prepar *par, int *infeasible, int *intflag, int i) {
  return mip_rowclass_irow(pd, par, infeasible, intflag, i);
}

namespace {

// Fixes every present linear column whose bounds met; false when a push failed.
bool fix_met_columns(predata *pd, poststack *st, presize *ps) {
  lpdata *lp = pd->lp;
  for (int j = 0; j < lp->n; ++j) {
    if (pd->colcnt[j] < 0 || pd->lb[j] != pd->ub[j] || col_nl(lp, j)) continue;
    const int ok = is_int(pd, j) ? remove_fixe_int(pd, st, j, ps, 0, "rowclass")
                                 : remove_fixe_cont(pd, st, j, ps);
    if (!ok) return false;
    ++pd->nfixed;
  }
  return true;
}

// Packs both matrices when a removed column still owns entries.
void pack_matrices(predata *pd) {
  lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  bool stale = false;
  for (int j = 0; j < lp->n && !stale; ++j)
    stale = pd->colcnt[j] < 0 && a->starts[j + 1] > a->starts[j];
  if (!stale) return;
  remove_zeros_a(lp, pd->colcnt, 1, "rowclass");
}

// Rows of class 26 read negated become class 6; 1 when any was negated.
bool negate_class26(predata *pd) {
  lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  bool any = false;
  for (int i = 0; i < lp->m; ++i) {
    if (lp->rowclass[i] != RCLS_SWITCHK_R || !row_live(lp, i)) continue;
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
      if (ar->values[q] != 0.0) ar->values[q] = -ar->values[q];
    pd->rhs[i] = -pd->rhs[i];
    lp->rowclass[i] = RCLS_SWITCHK;
    flag_unsafe(lp, i);
    any = true;
  }
  return any;
}

// How two states may differ in a region and still leave the same pass.
enum class region { exact, colflags, nupd, removal };

// What a region is to the row pass: the pass's whole set-up (sizes,
// tolerances, matrix shapes), one entry per row or per column, the row-wise
// matrix entries, the row classes it writes, or data it neither reads nor
// writes (read or written by the steps after it only).
enum class spread { whole, row, col, row_entries, row_classes, unread };

// Every array and number the full pass reads or writes, in a fixed order
// (the bounds and counts that change most often first), handed to f as
// (address, bytes, kind, spread, bytes per entry). Two calls that visit the
// same bytes leave the same classes, flags, activity sums and column output;
// the two regions of another kind may differ where the pass neither reads
// nor writes them.
template <class F>
void visit_class_state(const predata *pd, const presize *ps, const prepar *par, F &&fk) {
  auto f = [&fk](const void *p, size_t len, region kind = region::exact, spread sp = spread::whole,
                 size_t elem = 1) { fk(p, len, kind, sp, elem); };
  auto rows = [&f](const void *p, size_t len, size_t elem, region kind = region::exact) {
    f(p, len, kind, spread::row, elem);
  };
  auto cols = [&f](const void *p, size_t len, size_t elem, region kind = region::exact) {
    f(p, len, kind, spread::col, elem);
  };
  auto unread = [&f](const void *p, size_t len, size_t elem, region kind = region::exact) {
    f(p, len, kind, spread::unread, elem);
  };
  const lpdata *lp = pd->lp;
  const ipdata *ip = pd->ip;
  const size_t n = static_cast<size_t>(lp->n), m = static_cast<size_t>(lp->m);
  const size_t nint = static_cast<size_t>(ip->nint);
  const ZQmodel *model = ps ? ps->model : nullptr;
  const bool has[6] = {lp->rowmark != nullptr,  lp->sk_col != nullptr, lp->colflags != nullptr,
                       lp->row_nupd != nullptr, ip->intmap != nullptr, lp->row_amax != nullptr};
  f(&lp->n, sizeof lp->n), f(&lp->m, sizeof lp->m), f(&ip->nint, sizeof ip->nint);
  f(has, sizeof has), f(&model, sizeof model);
  f(&par->ztol, sizeof par->ztol), f(&par->feastol, sizeof par->feastol);
  f(&lp->tol, sizeof lp->tol), f(&lp->objsign, sizeof lp->objsign);
  f(&lp->sk_count, sizeof lp->sk_count), f(&lp->nunsafe, sizeof lp->nunsafe);
  f(&lp->ratio_max, sizeof lp->ratio_max), f(&lp->ratio_row, sizeof lp->ratio_row);
  for (const lmat *a : {lp->arow, lp->acol}) {
    f(&a->nvec, sizeof a->nvec);
    f(a->starts, sizeof(int) * (static_cast<size_t>(a->nvec) + 1));
  }
  cols(pd->lb, sizeof(double) * n, sizeof(double));
  cols(pd->ub, sizeof(double) * n, sizeof(double));
  // Of a column's entry count the pass reads only whether the column is
  // removed (the compaction it may make writes the counts afresh).
  cols(pd->colcnt, sizeof(int) * n, sizeof(int), region::removal);
  rows(pd->rhs, sizeof(double) * m, sizeof(double));
  rows(lp->rowflags, sizeof(int) * m, sizeof(int)), rows(lp->rowtype, sizeof(int) * m, sizeof(int));
  rows(lp->row_nnz, sizeof(int) * m, sizeof(int)), rows(lp->row_nmin, sizeof(int) * m, sizeof(int));
  rows(lp->row_nmax, sizeof(int) * m, sizeof(int));
  rows(lp->row_minres, sizeof(double) * m, sizeof(double));
  rows(lp->row_maxres, sizeof(double) * m, sizeof(double));
  if (has[3]) unread(lp->row_nupd, sizeof(int) * m, sizeof(int), region::nupd);
  if (has[5]) unread(lp->row_amax, sizeof(double) * m, sizeof(double));
  f(lp->rowclass, m, region::exact, spread::row_classes, 1);
  unread(lp->colclass, sizeof(int16_t) * n, sizeof(int16_t));
  if (has[0]) rows(lp->rowmark, sizeof(int) * m, sizeof(int));
  if (has[1]) unread(lp->sk_col, sizeof(int) * m, sizeof(int));
  if (has[2]) unread(lp->colflags, sizeof(int) * n, sizeof(int), region::colflags);
  // The pass reads the integer positions of structural columns only.
  if (has[4]) cols(ip->intmap, sizeof(int) * n, sizeof(int));
  // The integer bounds are read only where the sums of a row flagged unsafe
  // or inexact are rebuilt, and every such row is classified again.
  unread(ip->ilb, sizeof(int) * nint, sizeof(int));
  unread(ip->iub, sizeof(int) * nint, sizeof(int));
  unread(pd->cost, sizeof(double) * n, sizeof(double));
  for (const lmat *a : {lp->arow, lp->acol}) {
    const size_t q0 = static_cast<size_t>(a->starts[0]);
    const size_t len = static_cast<size_t>(a->starts[a->nvec]) - q0;
    const spread sp = a == lp->arow ? spread::row_entries : spread::unread;
    f(a->indices + q0, sizeof(int) * len, region::exact, sp, sizeof(int));
    f(a->values + q0, sizeof(double) * len, region::exact, sp, sizeof(double));
  }
}

void keep_class_state(predata *pd, const presize *ps, const prepar *par, const int *colwork) {
  rowclass_memo &k = pd->rcmemo;
  size_t total = 0;
  visit_class_state(pd, ps, par,
                    [&total](const void *, size_t len, region, spread, size_t) { total += len; });
  scratch_size(k.state, total);
  size_t at = 0;
  visit_class_state(pd, ps, par, [&k, &at](const void *p, size_t len, region, spread, size_t) {
    if (len > 0) std::memcpy(&k.state[at], p, len);
    at += len;
  });
  k.colout.assign(colwork, colwork + 2 * static_cast<size_t>(pd->lp->n));
  k.valid = true;
}

// Whether entry t of a region (elem bytes at now and kept, which differ)
// agrees for the pass. The pass reads and writes no set-packing mark of a
// column (the dual stages keep their own marks in that bit), it sets an
// update count back to zero only on a row whose sums it recomputes, that is
// one marked unsafe or inexact, and two entry counts of a column agree when
// both or neither mark it removed.
bool entry_agrees(const lpdata *lp, const unsigned char *now, const unsigned char *kept, size_t t,
                  region kind) {
  if (kind == region::exact) return false;
  int a, b;
  std::memcpy(&a, now, sizeof a);
  std::memcpy(&b, kept, sizeof b);
  if (kind == region::removal) return (a < 0) == (b < 0);
  return kind == region::colflags ? ((a ^ b) & ~COLF_GUBPART) == 0
                                  : (lp->rowflags[t] & (ROWF_UNSAFE | ROWF_INEXACT)) == 0;
}

// Calls f(t) for every entry t (of T, from entry t0 to t1) that differs.
template <class T, class F>
void each_moved(const unsigned char *now, const unsigned char *kept, size_t t0, size_t t1, F &&f) {
  for (size_t t = t0; t < t1; ++t) {
    T a, b;
    std::memcpy(&a, now + t * sizeof(T), sizeof(T));
    std::memcpy(&b, kept + t * sizeof(T), sizeof(T));
    if (a != b) f(t);
  }
}

// The same over a region of len bytes of entries of elem bytes (1, 2, 4 or
// 8): blocks that agree byte for byte are passed over whole.
template <class F>
void each_moved(const unsigned char *now, const unsigned char *kept, size_t len, size_t elem,
                F &&f) {
  constexpr size_t kBlock = 512;
  for (size_t b0 = 0; b0 < len; b0 += kBlock) {
    const size_t b1 = std::min(len, b0 + kBlock);
    if (std::memcmp(now + b0, kept + b0, b1 - b0) == 0) continue;
    const size_t t0 = b0 / elem, t1 = b1 / elem;
    switch (elem) {
      case 1:
        each_moved<uint8_t>(now, kept, t0, t1, f);
        break;
      case 2:
        each_moved<uint16_t>(now, kept, t0, t1, f);
        break;
      case 4:
        each_moved<uint32_t>(now, kept, t0, t1, f);
        break;
      default:
        each_moved<uint64_t>(now, kept, t0, t1, f);
    }
  }
}

// What a pass over the present state has to redo against the state the last
// full pass left: nothing (same), every row (whole), or the rows whose own
// entries, or whose columns' entries, moved (the rest).
struct class_redo {
  bool valid = false, same = false, whole = false;
  std::vector<char> row, col;  // per row and column: an entry the row pass reads moved
  size_t classes_at = 0;       // where the kept row classes sit in the memo
};

// The row pass reads, for row i, the row's own entries of every region of
// rows and its matrix entries, and the entries of the columns in it (the
// count of a column removed since takes its entries out of its rows); a
// change of anything of the whole set-up asks for every row. The regions it
// does not read decide only whether anything moved at all.
class_redo class_state_redo(const predata *pd, const presize *ps, const prepar *par) {
  const rowclass_memo &k = pd->rcmemo;
  class_redo r;
  if (!k.valid) return r;
  const lpdata *lp = pd->lp;
  const size_t n = static_cast<size_t>(lp->n), m = static_cast<size_t>(lp->m);
  size_t at = 0;
  bool moved = false;
  visit_class_state(
      pd, ps, par, [&](const void *p, size_t len, region kind, spread sp, size_t elem) {
        const size_t here = at;
        at += len;
        if (sp == spread::row_classes) r.classes_at = here;
        if (r.whole || len == 0) return;
        if (at > k.state.size()) return void(r.whole = true);
        const unsigned char *now = static_cast<const unsigned char *>(p), *kept = &k.state[here];
        if (std::memcmp(now, kept, len) == 0) return;
        if (sp == spread::whole) return void(r.whole = true);
        // A region the row pass does not read moves nothing but the verdict.
        if (sp == spread::unread && kind == region::exact) return void(moved = true);
        if (r.row.empty()) r.row.assign(m, 0), r.col.assign(n, 0);
        const lmat *a = lp->arow;
        const size_t q0 = sp == spread::row_entries ? static_cast<size_t>(a->starts[0]) : 0;
        int vec = 0;  // the row holding entry q, found by a forward walk
        each_moved(now, kept, len, elem, [&](size_t t) {
          if (entry_agrees(lp, now + t * elem, kept + t * elem, t, kind)) return;
          moved = true;
          if (sp == spread::row) {
            r.row[t] = 1;
          } else if (sp == spread::col) {
            r.col[t] = 1;
          } else if (sp == spread::row_entries) {
            const int q = static_cast<int>(q0 + t);
            while (vec < a->nvec && a->starts[vec + 1] <= q) ++vec;
            r.row[vec] = 1;
          }
        });
      });
  r.valid = true;
  if (!r.whole && at != k.state.size()) r.whole = true;
  r.same = !r.whole && !moved;
  return r;
}

// The rows a pass over the present state can answer otherwise than the last
// one did, ascending: those the comparison marked, those holding a marked
// column, and those whose sums the pass may recompute.
std::vector<int> rows_to_redo(const lpdata *lp, const class_redo &r) {
  const lmat *ar = lp->arow;
  const bool marks = !r.row.empty();
  std::vector<int> rows;
  for (int i = 0; i < lp->m; ++i) {
    bool redo = (marks && r.row[i]) || (lp->rowflags[i] & (ROWF_UNSAFE | ROWF_INEXACT));
    for (int q = ar->starts[i], e = ar->starts[i + 1]; marks && !redo && q < e; ++q) {
      const int j = ar->indices[q];
      redo = r.col[j < 0 ? ~j : j];
    }
    if (redo) rows.push_back(i);
  }
  return rows;
}

// A row the pass over the listed rows left out gets the class the last full
// pass gave it (kept), whatever was stored since, up to the row the pass
// stopped at (status -1 - i) as a pass over every row would.
void restore_classes(lpdata *lp, const std::vector<int> &rows, const char *kept, int status) {
  const int end = status < 0 ? -1 - status : lp->m;
  size_t t = 0;
  for (int i = 0; i < end; ++i) {
    if (t < rows.size() && rows[t] == i) {
      ++t;
      continue;
    }
    lp->rowclass[i] = kept[i];
  }
}

// The rows of classes 3, 15 and 14 (set packing in either orientation,
// precedence): the integer view keeps their number from the last pass for
// the GUB stages, which do not start on a model that had none.
int set_pack_rows(const lpdata *lp) {
  int count = 0;
  for (int i = 0; i < lp->m; ++i) {
    const int c = lp->rowclass[i];
    count += c == RCLS_SETPACK || c == RCLS_SETPACK_R || c == RCLS_PRECEDENCE;
  }
  return count;
}

}  // namespace

int mip_rowclass(predata *pd, poststack *st, const prepar *par, presize *ps, int *colwork,
                 int * /*rowwork*/, int *status) {
  lpdata *lp = pd->lp;
  *status = 0;
  if (st && !fix_met_columns(pd, st, ps)) {
    pd->rcmemo.valid = false;
    return 3;
  }
  // A pass over the state the last one left would find every class, flag
  // and sum as it stands and give the same column output: only that output
  // is handed back.
  const class_redo redo = class_state_redo(pd, ps, par);
  if (redo.valid && redo.same) {
    std::copy(pd->rcmemo.colout.begin(), pd->rcmemo.colout.end(), colwork);
    pd->ip->nset_pack = set_pack_rows(lp);
    return 0;
  }
  // Otherwise only the rows a change can reach are classified again (the
  // others would come out as they stand), and the columns all are.
  std::vector<int> rows;
  const bool some_rows = redo.valid && !redo.whole;
  if (some_rows) rows = rows_to_redo(lp, redo);
  pd->rcmemo.valid = false;
  // Removed columns keep no entry in either copy, so the classification of
  // the working model sees only present columns.
  pack_matrices(pd);
  int gub_count = 0, gub_max = 0;
  lpdata_rowcla_args a{};
  a.model = ps ? ps->model : nullptr;
  a.cls = lp->rowclass;
  a.gub_count = &gub_count, a.gub_max = &gub_max;
  a.t = par->feastol, a.u = par->ztol;
  a.intmap = pd->ip->intmap, a.ilb = pd->ip->ilb, a.iub = pd->ip->iub;
  a.infeasible = status;
  // The working right-hand sides still hold the columns fixed in place
  // (removed columns have no entries left): not net of fixed columns.
  a.lb = pd->lb, a.ub = pd->ub, a.rhs = pd->rhs, a.rhs_net = 0;
  if (some_rows) {
    lpdata_rowcla_rows(lp, &a, rows.data(), static_cast<int>(rows.size()));
    restore_classes(lp, rows, reinterpret_cast<const char *>(&pd->rcmemo.state[redo.classes_at]),
                    *status);
  } else {
    lpdata_rowcla(lp, &a);
  }
  for (int i = 0; i < lp->m; ++i)
    if (!row_live(lp, i)) lp->rowclass[i] = RCLS_REMOVED;
  // Counted over every row, as a pass over every row would count them (a
  // pass over some rows leaves the others their kept classes).
  pd->ip->nset_pack = set_pack_rows(lp);
  lpdata_set_rmax(lp, lp->row_amax, pd->colcnt);
  if (*status == 0 && negate_class26(pd)) remove_zeros_arow(lp, pd->colcnt, 1, "rowclass");
  lpdata_colcla(a.model, lp, lp->colclass, lp->rowclass, pd->ip->intmap, pd->colcnt, pd->lb,
                pd->ub, pd->cost, pd->rhs, colwork, 0, 0);
  if (*status == 0) keep_class_state(pd, ps, par, colwork);
  return 0;
}
