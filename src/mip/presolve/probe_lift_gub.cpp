// Two rewrites of row lifting that use the set-packing rows (at most one
// of their literals x or 1 - x is 1) through the probed binary j, for rows
// the slack lifting left alone.
//
// Substitution: in a mixed or integer row without j whose free binaries
// all lie in one set-packing row with j's literal that the side makes 0,
// and whose other columns sit at the bound the side left them, the free
// binaries are replaced by j alone. 3y1 + 3y2 + 2z <= 3 with y1 + y2 <= x_j
// and z = 0 on the up side becomes 3x_j + 2z <= 3: at x_j = 0 both rows
// say 2z <= 3 (the y are 0), at x_j = 1 both force z to 0.
//
// Merging: a set-packing row without j whose literals the side all fixed
// at 0 is deleted when another set-packing row through j holds all of its
// literals (that row implies it), or its literals join such a row when
// the two rows through j cover every pair.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

namespace {

// The substituted row's right-hand side may exceed the largest free
// coefficient by at most this.
constexpr double kSubstTol = 1e-8;
// Merged rows hold fewer terms than these.
constexpr int kMaxMergeLen = 50;
constexpr int kMaxPartnerLen = 100;

bool gub_class(int cls) { return cls == RCLS_SETPACK || cls == RCLS_SETPACK_R; }
// Orientation of a set-packing row: an entry v is the literal x when
// sigma v > 0, else 1 - x.
int gub_sigma(int cls) { return cls == RCLS_SETPACK ? 1 : -1; }

bool live_ineq(const lpdata *lp, int r) {
  return mipred::row_live(lp, r) && (lp->rowtype[r] == LPD_ROW_LE || lp->rowtype[r] == LPD_ROW_GE);
}

bool has_entry(const lpdata *lp, int r, int k) {
  const lmat *ar = lp->arow;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p)
    if (ar->indices[p] == k && ar->values[p] != 0.0) return true;
  return false;
}

struct free_bin {
  int k;
  double a;
};

// The row's free binaries and the fixed part of the substitution; false
// when a column of another kind is in the row.
struct subst_scan {
  std::vector<free_bin> frees;
  int nfixed = 0;
  double R = 0.0, F = 0.0, cmax = 0.0;
};
bool scan_substitution(const predata *pd, const probe_scratch *s, int r, subst_scan *out) {
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  const double sg = lp->rowtype[r] == LPD_ROW_GE ? -1.0 : 1.0;
  out->R = pd->rhs[r];
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int k = ar->indices[p];
    const double v = ar->values[p];
    if (v == 0.0 || k < 0 || pd->colcnt[k] < 0) continue;
    const double sl = probe_saved_lb(pd, s, k), su = probe_saved_ub(pd, s, k);
    if (pd->lb[k] != pd->ub[k]) {
      if (!mipred::is_int(pd, k) || !(lp->colflags[k] & COLF_GUBPART) || sl != 0.0 || su != 1.0)
        return false;
      out->frees.push_back({k, v});
      out->cmax = std::max(out->cmax, std::fabs(v));
      if (sg * v < 0) out->R -= v;
    } else if (sg * v > 0 && pd->lb[k] == sl) {
      out->F += v * sl, ++out->nfixed;
    } else if (sg * v < 0 && pd->ub[k] == su) {
      out->F += v * su, ++out->nfixed;
    } else {
      return false;
    }
  }
  return true;
}

// The last set-packing row through j, holding j's literal that the side
// makes 0 and every free binary with the literal the row needs; -1 when
// none.
int substitution_target(const predata *pd, probe_scratch *s, int j, bool up, double sg,
                        const std::vector<free_bin> &frees) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  std::vector<int> &tag = s->rowtag;
  std::vector<int> marked;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    const int y = a->indices[p];
    const double v = a->values[p];
    if (v == 0.0 || !mipred::row_live(lp, y) || !gub_class(lp->rowclass[y])) continue;
    const bool plain = gub_sigma(lp->rowclass[y]) * v > 0;
    if (up ? !plain : plain) tag[y] = 1, marked.push_back(y);
  }
  for (size_t t = 0; t < frees.size(); ++t) {
    const int k = frees[t].k;
    const bool want_plain = sg * frees[t].a > 0;
    for (int p = a->starts[k]; p < a->starts[k + 1]; ++p) {
      const int y = a->indices[p];
      if (a->values[p] == 0.0 || tag[y] != static_cast<int>(t) + 1) continue;
      const bool plain = gub_sigma(lp->rowclass[y]) * a->values[p] > 0;
      if (plain == want_plain) tag[y] = static_cast<int>(t) + 2;
    }
  }
  int target = -1;
  for (int y : marked) {
    if (tag[y] == static_cast<int>(frees.size()) + 1) target = y;
    tag[y] = 0;
  }
  return target;
}

}  // namespace

double probe_saved_lb(const predata *pd, const probe_scratch *s, int k) {
  const int p = k < static_cast<int>(s->stackpos.size()) ? s->stackpos[k] : -1;
  return p >= 0 ? s->stack[p].lb : pd->lb[k];
}
double probe_saved_ub(const predata *pd, const probe_scratch *s, int k) {
  const int p = k < static_cast<int>(s->stackpos.size()) ? s->stackpos[k] : -1;
  return p >= 0 ? s->stack[p].ub : pd->ub[k];
}

int probe_gub_substitution(predata *pd, presize *ps, probe_scratch *s, int j, bool up, int r) {
  lpdata *lp = pd->lp;
  const int cls = lp->rowclass[r];
  if (!(cls == RCLS_MIXED || cls == RCLS_INT_GEN || cls == RCLS_INT_2CONT || cls == RCLS_CARD) ||
      !live_ineq(lp, r) || !lp->colflags || !(lp->colflags[j] & COLF_GUBPART) ||
      has_entry(lp, r, j))
    return 0;
  subst_scan sc;
  if (!scan_substitution(pd, s, r, &sc) || sc.frees.empty() || !sc.nfixed) return 0;
  const double sg = lp->rowtype[r] == LPD_ROW_GE ? -1.0 : 1.0;
  const double D = sc.R - sc.F;
  if (lp->acol->maxnnz <= lp->acol->starts[lp->acol->nvec] || sg * D - sc.cmax > kSubstTol)
    return 0;
  if (s->rowtag.size() < static_cast<size_t>(lp->m)) s->rowtag.resize(lp->m, 0);
  if (substitution_target(pd, s, j, up, sg, sc.frees) < 0) return 0;
  // Room first: moving storage changes no value.
  if (!make_room_col2(lp, pd->colcnt, j, 1, 1) || probe_col_free(pd, j) < 1) return 0;
  mipred::flag_unsafe(lp, r);
  lp->rowclass[r] = RCLS_MIXED;
  for (const free_bin &f : sc.frees) {
    mipred::clear_entry(lp, r, f.k);
    --pd->colcnt[f.k], --lp->row_nnz[r];
    if (ps) --ps->nnzA;
  }
  pd->rhs[r] = up ? sc.R : sc.F;
  addnew_aij(pd, ps, j, r, mipred::lo_fin(pd, j), mipred::up_fin(pd, j), up ? D : -D, pd->lb,
             pd->ub);
  mipred::refresh_row(pd, r);
  return 1;
}

namespace {

// Literals of a merge: column and whether it enters as x (plain) or 1 - x.
struct literal {
  int k;
  bool plain;
};

struct merge_ctx {
  predata *pd;
  presize *ps;
  int j, r, n;
  std::vector<int> &mark;   // colwork: literals of r (|mark| <= n), re-marked along B
  std::vector<int> marked;  // columns carrying a mark
};

void set_mark(merge_ctx &m, int k, int v) {
  if (!m.mark[k]) m.marked.push_back(k);
  m.mark[k] = v;
}

template <class F>
void for_active(const predata *pd, int y, F f) {
  const lmat *ar = pd->lp->arow;
  for (int p = ar->starts[y]; p < ar->starts[y + 1]; ++p) {
    const int k = ar->indices[p];
    const double v = ar->values[p];
    if (v != 0.0 && k >= 0 && pd->colcnt[k] >= 0) f(k, v);
  }
}

// Agreeing marked literals of set-packing row y; -1 when one disagrees.
int count_agreeing(merge_ctx &m, int y, int *A, int *M) {
  const int sy = gub_sigma(m.pd->lp->rowclass[y]);
  int count = 0;
  bool bad = false;
  *A = *M = 0;
  for_active(m.pd, y, [&](int k, double v) {
    const int mk = m.mark[k];
    if (!mk) return;
    if ((sy * v > 0) != (mk > 0)) {
      bad = true;
      return;
    }
    ++count;
    const int a = std::abs(mk);
    if (a <= m.n) ++*A;
    else if (a <= 2 * m.n) ++*M;
  });
  return bad ? -1 : count;
}

bool partner_row(const predata *pd, int y, int r, int minlen, int maxlen) {
  const lpdata *lp = pd->lp;
  return y != r && live_ineq(lp, y) && gub_class(lp->rowclass[y]) && lp->row_nnz[y] >= minlen &&
         lp->row_nnz[y] < maxlen;
}

// Inserts the literals into set-packing row T and deletes r. Room in the
// row-wise copy and in every listed column is made and checked first;
// false, nothing changed, without it.
bool merge_into(merge_ctx &m, int T, const std::vector<literal> &lits) {
  predata *pd = m.pd;
  lpdata *lp = pd->lp;
  const int cnt = static_cast<int>(lits.size());
  if (!make_room_row(lp, pd->colcnt, T, cnt) || probe_row_free(pd, T) < cnt) return false;
  for (const literal &x : lits)
    if (!make_room_col2(lp, pd->colcnt, x.k, 1, 1) || probe_col_free(pd, x.k) < 1) return false;
  if (probe_row_free(pd, T) < cnt) return false;
  delete_row(m.r, pd, m.ps, 0, 0, nullptr, nullptr, nullptr, 0, "probe gub");
  const double sT = gub_sigma(lp->rowclass[T]);
  for (const literal &x : lits) {
    const double a = x.plain ? sT : -sT;
    if (!x.plain) pd->rhs[T] -= sT;
    addnew_aij(pd, m.ps, x.k, T, mipred::lo_fin(pd, x.k), mipred::up_fin(pd, x.k), a, pd->lb,
               pd->ub);
  }
  mipred::flag_unsafe(lp, T);
  lp->rowflags[T] |= ROWF_GUB_GAINED;
  return true;
}

// Literals of r that row T lacks.
std::vector<literal> missing_in(merge_ctx &m, int T) {
  std::vector<int> &tag = m.mark;  // r's literals keep their marks; T's are read off its row
  std::vector<char> in_T(m.marked.size(), 0);
  for_active(m.pd, T, [&](int k, double) {
    for (size_t t = 0; t < m.marked.size(); ++t)
      if (m.marked[t] == k) in_T[t] = 1;
  });
  std::vector<literal> out;
  for (size_t t = 0; t < m.marked.size(); ++t) {
    const int k = m.marked[t], mk = tag[k];
    if (!in_T[t] && std::abs(mk) <= 2 * m.n) out.push_back({k, mk > 0});
  }
  std::sort(out.begin(), out.end(), [](const literal &a, const literal &b) { return a.k < b.k; });
  return out;
}

// Merging r into the best partner B or a third row through j that
// together with B covers every pair. 1 merged.
int merge_with_partner(merge_ctx &m, int B, int best, int nt) {
  predata *pd = m.pd;
  const lpdata *lp = pd->lp;
  if (nt > 2 * best) return 0;
  const int n = m.n;
  const int sB = gub_sigma(lp->rowclass[B]);
  for_active(pd, B, [&](int k, double v) {
    const int mk = m.mark[k];
    if (!mk) set_mark(m, k, sB * v > 0 ? 2 * n + 1 : -(2 * n + 1));
    else set_mark(m, k, mk > 0 ? n + 1 : -(n + 1));
  });
  const lmat *a = lp->acol;
  const int free_rows = lp->arow->maxnnz - lp->arow->starts[lp->arow->nvec];
  const int lenB = mipred::struct_nnz(lp, B);
  for (int q = a->starts[m.j]; q < a->starts[m.j + 1]; ++q) {
    const int y = a->indices[q];
    if (a->values[q] == 0.0 || y == B || !partner_row(pd, y, m.r, 0, kMaxPartnerLen)) continue;
    int A = 0, M = 0;
    const int C = count_agreeing(m, y, &A, &M);
    if (C < 0 || best + A != nt - 1) continue;
    if (mipred::struct_nnz(lp, y) == C && free_rows >= nt - A - M) {
      if (merge_into(m, y, missing_in(m, y))) return 1;
    } else if (best + C - A - M == lenB && free_rows >= nt - best) {
      if (merge_into(m, B, missing_in(m, B))) return 1;
    }
  }
  return 0;
}

}  // namespace

int probe_gub_merge(predata *pd, presize *ps, probe_scratch *s, int j, int r) {
  lpdata *lp = pd->lp;
  if (!gub_class(lp->rowclass[r]) || !live_ineq(lp, r) || lp->row_nnz[r] >= kMaxMergeLen ||
      has_entry(lp, r, j))
    return 0;
  const int nt = lp->row_nnz[r];
  const double sg = lp->rowtype[r] == LPD_ROW_GE ? -1.0 : 1.0;
  if (s->colwork.size() < static_cast<size_t>(lp->n)) s->colwork.resize(lp->n, 0);
  merge_ctx m{pd, ps, j, r, lp->n, s->colwork, {}};
  auto done = [&](int res) {
    for (int k : m.marked) m.mark[k] = 0;
    return res;
  };
  // Every literal of r must be fixed at 0 by the side.
  bool ok = true;
  int pos = 0;
  for_active(pd, r, [&](int k, double v) {
    const bool plain = sg * v > 0;
    if (pd->lb[k] != pd->ub[k] || (plain ? pd->lb[k] == 1.0 : pd->ub[k] == 0.0)) ok = false;
    set_mark(m, k, plain ? pos + 1 : -(pos + 1));
    ++pos;
  });
  if (!ok || pos > m.n) return done(0);
  // A set-packing row through j that holds every literal of r implies it;
  // else the one holding most of them is the partner.
  const lmat *a = lp->acol;
  int B = -1, best = 0;
  for (int q = a->starts[j]; q < a->starts[j + 1]; ++q) {
    const int y = a->indices[q];
    if (a->values[q] == 0.0 || !partner_row(pd, y, r, nt, kMaxPartnerLen)) continue;
    int A = 0, M = 0;
    const int count = count_agreeing(m, y, &A, &M);
    if (count == nt - 1) {
      delete_row(r, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "probe gub");
      return done(1);
    }
    if (count > best) B = y, best = count;
  }
  return done(B >= 0 ? merge_with_partner(m, B, best, nt) : 0);
}
