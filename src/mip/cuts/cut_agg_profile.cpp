// Looking ahead in a row aggregation: what eliminating a pivot column with a
// partner row would do to the aggregated row (check_agg_row), which
// continuous column to eliminate next (find_j_pivot2), and the replacement
// of continuous columns by their variable bounds when the row grows too fast
// (eli_sc_vars).
//
// A continuous column of the aggregated row is "bounded" when the row can be
// relaxed at a bound of the column without losing much (the point sits at
// that bound, or a variable bound y-links it), and "free" otherwise: free
// columns are what the aggregation wants to eliminate, so the profile counts
// how many continuous and how many unbounded terms an aggregation adds or
// removes, and how fractional the integer part becomes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_agg.h"

namespace {

constexpr double kInf = 1e28;
constexpr double kBig = 1e8;

bool is_cont(const bnbdata *bnb, int j) { return bnb->ip.intmap[j] < 0; }

// Value of link literal `code` (1..2n) at the point.
double literal_value(const agg_env &E, int code) {
  const int n = E.ctx->bnb->lp.n;
  return code <= n ? E.x[code - 1] : 1.0 - E.x[code - n - 1];
}

int literal_col(int code, int n) { return code <= n ? code - 1 : code - n - 1; }

// Bounded test of a continuous column without links, for term sign w.
bool plain_bounded(const cutgenar *cg, int j, double w) {
  return (cg->col_lb[j] > -kInf && w > 0) || (cg->col_ub[j] < kInf && w < 0);
}

// Bounded test of a linked column (step 8 of the profile).
bool linked_bounded(const cutgenar *cg, int j, double w, double tF) {
  if (!(cg->col_frac[j] > tF)) return false;
  const bool lo = cg->ivlb_link[j] != 0 || cg->col_lb[j] > -kInf;
  const bool up = cg->ivub_link[j] != 0 || cg->col_ub[j] < kInf;
  return (lo && w > 0) || (up && w < 0);
}

void count_change(agg_profile &o, bool is_new, bool bounded, int entry_kind, double frac) {
  if (is_new) {
    ++o.dcont;
    if (bounded) o.fsum += frac;
    else ++o.dunb;
    return;
  }
  if (entry_kind == -1 && bounded) --o.dunb;
  if (entry_kind == 1 && !bounded) ++o.dunb;
}

// Literal-link fractionality of step 7; false when no link applies.
bool link_fraction(const agg_env &E, int j, double w, double tF, agg_profile &o) {
  const cutgenar *cg = E.cg;
  int code = 0, bit = 0;
  if (cg->ivub_link[j] != 0 && w < 0) code = cg->ivub_link[j], bit = 2;
  else if (cg->ivlb_link[j] != 0 && w > 0) code = cg->ivlb_link[j], bit = 4;
  else return false;
  if (code > 0) {
    const double v = literal_value(E, code);
    if (cg->col_flags[j] & bit) {
      const double f = v - std::floor(v);
      ++o.nfrac, o.fsum += std::fmin(f, 1 - f);
    } else if (v > tF && v < 1 - tF) {
      ++o.nfrac, o.fsum += std::fmin(v, 1 - v);
    }
  }
  ++o.nbounded;
  return true;
}

// Profile contribution of one continuous column; false refuses nothing here.
void profile_cont(const agg_env &E, int j, int p, double t, int s, double tF, int depth,
                  int bound_switch, int ulink_switch, agg_profile &o) {
  const cutgenar *cg = E.cg;
  if (depth > 1) o.fsum += cg->col_frac[j];
  const double w = s * t;
  const int ul = cg->ivub_link[j], ll = cg->ivlb_link[j];
  const bool present = p > 0;
  const bool is_new = !present || (ulink_switch && ul > 0 && w > 0 && E.x[j] > tF) ||
                      (bound_switch && ((ul && w < 0) || (ll && w > 0)));
  int entry = 0;
  if (!is_new) {
    const double old = E.coef[p - 1];
    if ((old > 0) == (t > 0)) return;  // same sign: nothing changes
    entry = E.kind[p - 1];
  }
  if (ul == 0 && ll == 0) {
    count_change(o, is_new, plain_bounded(cg, j, w), entry, cg->col_frac[j]);
    return;
  }
  if (is_new && ulink_switch && ul > 0 && w > 0) {
    ++o.nbounded;
    if (E.x[j] > tF) {
      const double U = (cg->col_flags[j] & 2) && cg->ivub_coef ? cg->ivub_coef[j] : cg->col_ub[j];
      ++o.nsubst, ++o.nfrac, o.slsum += literal_value(E, ul) * U - E.x[j];
    }
    return;
  }
  if (is_new && bound_switch && link_fraction(E, j, w, tF, o)) return;
  count_change(o, is_new, linked_bounded(cg, j, w, tF), entry, cg->col_frac[j]);
}

}  // namespace

int check_agg_terms(const agg_env &E, int nnz, const int *cols, const double *vals, bool eq, int s,
                    double g, double tF, double tI, int pivot, int depth, int bound_switch,
                    int ulink_switch, agg_profile *out) {
  const bnbdata *bnb = E.ctx->bnb;
  const cutgenar *cg = E.cg;
  agg_profile o{0, 0, 0, 0, 0, 0.0, 0.0};
  for (int q = 0; q < nnz; ++q) {
    const int j = cols[q];
    if (j == pivot || cg->col_lb[j] == cg->col_ub[j]) continue;
    const int p = E.pos[j];
    if (p < 0) return 0;  // an eliminated column would come back
    const double t = (p > 0 ? E.coef[p - 1] : 0.0) - g * vals[q];
    if (std::fabs(t) > kBig) return 0;
    if (std::fabs(t) < bnb->zero_tol) {
      if (is_cont(bnb, j) && p > 0) {
        --o.dcont;
        if (E.kind[p - 1] == -1) --o.dunb;
      }
      continue;
    }
    if (!is_cont(bnb, j)) {
      if (cg->col_frac[j] > tI) ++o.nfrac, o.fsum += cg->col_frac[j];
      ++o.nbounded;
      continue;
    }
    profile_cont(E, j, p, t, s, tF, depth, bound_switch, ulink_switch, o);
  }
  if (eq) o.fsum *= 2;
  *out = o;
  return 1;
}

int check_agg_row(const agg_env &E, int prow, int s, double g, double tF, double tI, int pivot,
                  int depth, int bound_switch, int ulink_switch, agg_profile *out) {
  const bnbdata *bnb = E.ctx->bnb;
  const lmat *ar = bnb->lp.arow;
  const int first = ar->starts[prow];
  return check_agg_terms(E, ar->starts[prow + 1] - first, ar->indices + first, ar->values + first,
                         bnb->lp.rowtype[prow] == LPD_ROW_EQ, s, g, tF, tI, pivot, depth,
                         bound_switch, ulink_switch, out);
}

namespace {

// m_b_get_acol_nnzj2 with the working matrix's column read in place (the
// pivot choice asks it of every candidate of every step).
int column_nnz(const bnbdata *bnb, int j) {
  const lmat *ac = bnb->lp.acol;
  return ac ? ac->starts[j + 1] - ac->starts[j] : m_b_get_acol_nnzj2(bnb, j);
}

}  // namespace

namespace {

// The candidate tests over the row (see agg_row_view).
struct row_view : agg_row_view {
  explicit row_view(const agg_env &E) : agg_row_view(E, E.ctx->bnb->lp.n) {}
};

// The choice's key of an eligible position: free candidates come before
// bounded ones; free ones rank by the distance of the point to the bound
// the term leans on (the fractionality for a linked side), then by the
// column's length; bounded ones by the fractionality weighted by the
// coefficient's size.
struct pivot_cand {
  int p;        // position
  bool unb;     // a free candidate
  double meas;  // its measure
  int nz;       // its column's nonzeros
};

// Inlined: the rankings ask it of every listed position. A ranking reads
// the column's nonzeros of free candidates only (rank_of): with
// `bounded_nz` false a bounded one is given 0.
__attribute__((always_inline)) inline pivot_cand pivot_key(const agg_env &E, int p, int s,
                                                           int depth, bool bounded_nz = true) {
  const bnbdata *bnb = E.ctx->bnb;
  const cutgenar *cg = E.cg;
  const int j = E.idx[p];
  pivot_cand e{p, depth <= 3 && E.kind[p] == -1, 0, 0};
  if (e.unb) {
    const double t = s * E.coef[p];
    double meas = cg->col_frac[j];
    if (cg->ivlb_link[j] == 0 && t > 0) meas = E.x[j] - cg->col_lb[j];
    else if (cg->ivub_link[j] == 0 && t < 0) meas = cg->col_ub[j] - E.x[j];
    e.meas = std::fabs(meas);
    e.nz = column_nnz(bnb, j);
  } else {
    e.meas = cg->col_frac[j] * std::fabs(E.coef[p]);
    if (bounded_nz) e.nz = column_nnz(bnb, j);
  }
  return e;
}

// True when a ranks before b (the first position of the row on a tie).
bool ranks_before(const pivot_cand &a, const pivot_cand &b) {
  if (a.unb != b.unb) return a.unb;
  if (a.meas != b.meas) return a.meas > b.meas;
  if (a.unb && a.nz != b.nz) return a.nz > b.nz;
  return a.p < b.p;
}

// The rank of a candidate whose measure is a number: within free or within
// bounded candidates, a ranks before b (ranks_before) exactly when its rank
// is smaller. The measure's bits are mapped to an unsigned number that grows
// with the measure (a negative zero read as zero), then turned round.
pivot_rank::entry rank_of(const pivot_cand &e) {
  const double m = e.meas + 0.0;
  uint64_t u;
  std::memcpy(&u, &m, sizeof u);
  const uint64_t sign = uint64_t(1) << 63;
  const uint64_t rising = (u & sign) ? ~u : (u | sign);
  const uint64_t tie = e.unb ? 0xffffffffu - static_cast<uint32_t>(e.nz) : 0;
  return (static_cast<pivot_rank::entry>(~rising) << 64) | (tie << 32) | static_cast<uint32_t>(e.p);
}

int rank_position(pivot_rank::entry r) { return static_cast<int>(static_cast<uint32_t>(r)); }

}  // namespace

int find_j_pivot2(const agg_env &E, int s, int depth, int retry, int *nnzj) {
  pivot_cand best{-1, false, 0, 0};
  const row_view V(E);
  for (int p = 0; p < E.nnz; ++p) {
    if (!V.eligible(p, retry)) continue;
    const pivot_cand e = pivot_key(E, p, s, depth);
    if (best.p < 0 || ranks_before(e, best)) best = e;
  }
  *nnzj = best.p < 0 ? E.ctx->bnb->lp.n : best.nz;
  return best.p;
}

namespace {

// The ranking made anew from the last one (R.based) and the positions noted
// since (R.changed): the entries of the positions not noted that are still
// listed keep their ranks and their order, the noted positions that are
// listed are ranked and merged in; the result is the ranking find_j_pivot_ranked
// makes from the whole row. False when a noted measure is not a number (R
// is left for the ranking of the whole row, which scans).
// What a read of the ranking needs of the working model (see pivot_rank).
void note_model(const agg_env &E, pivot_rank &R) {
  const bnbdata *bnb = E.ctx->bnb;
  R.ncols = bnb->lp.n;
  R.col_starts = bnb->lp.acol ? bnb->lp.acol->starts : nullptr;
}

bool rank_changed(const agg_env &E, int s, int depth, int retry, pivot_rank &R) {
  const size_t nnz = static_cast<size_t>(E.nnz);
  if (R.changed_mark.size() < nnz) R.changed_mark.resize(nnz, 0);
  if (R.fresh.size() < nnz) R.fresh.resize(nnz);
  if (R.merged.size() < nnz) R.merged.resize(nnz);
  unsigned char *mark = R.changed_mark.data();
  for (int p : R.changed) mark[p] = 1;
  pivot_rank::entry *fresh = R.fresh.data();
  size_t nf = 0, back = nnz;
  bool ok = true;
  const row_view V(E);
  for (int p : R.changed) {
    if (mark[p] != 1) continue;  // noted twice
    mark[p] = 2;
    if (!V.listed(p)) continue;
    const pivot_cand e = pivot_key(E, p, s, depth, false);
    if (std::isnan(e.meas)) {
      ok = false;
      break;
    }
    if (e.unb)
      fresh[nf++] = rank_of(e);
    else
      fresh[--back] = rank_of(e);
  }
  if (!ok) {
    for (int p : R.changed) mark[p] = 0;
    return false;
  }
  std::sort(fresh, fresh + nf);
  std::sort(fresh + back, fresh + nnz);
  // The kept entries, each part in its order, merged with the new ones of
  // the part as they are read (a new entry goes first only when it ranks
  // before, as std::merge takes them).
  const pivot_rank::entry *order = R.order.data();
  const auto merge_kept = [&](size_t from, size_t to, const pivot_rank::entry *f,
                              const pivot_rank::entry *fend, pivot_rank::entry *out) {
    for (size_t t = from; t < to; ++t) {
      const pivot_rank::entry a = order[t];
      const int p = rank_position(a);
      if (mark[p] || !V.listed(p)) continue;
      while (f != fend && *f < a) *out++ = *f++;
      *out++ = a;
    }
    while (f != fend) *out++ = *f++;
    return out;
  };
  pivot_rank::entry *out = R.merged.data();
  pivot_rank::entry *mid = merge_kept(0, R.nfree, fresh, fresh + nf, out);
  pivot_rank::entry *end = merge_kept(R.nfree, R.count, fresh + back, fresh + nnz, mid);
  for (int p : R.changed) mark[p] = 0;
  R.order.swap(R.merged);
  R.count = static_cast<size_t>(end - out);
  R.nfree = static_cast<size_t>(mid - out);
  R.next = 0, R.valid = true, R.retry = retry;
  note_model(E, R);
  return true;
}

}  // namespace

int find_j_pivot_ranked(const agg_env &E, int s, int depth, int retry, int *nnzj,
                        pivot_rank &R) {
  if (R.valid && R.retry != retry) {
    // The deferred candidates come back: the same ranking, read from the
    // top again.
    R.next = 0, R.retry = retry;
  }
  if (!R.valid && R.based && R.changed.size() < static_cast<size_t>(E.nnz) &&
      rank_changed(E, s, depth, retry, R)) {
    R.changed.clear();
  } else if (!R.valid) {
    // The ranking holds while the row stands as it is: between two
    // aggregations the candidates only leave (tried or deferred). It holds
    // the deferred ones too, for the retry that offers them again.
    // Free candidates are written from the front, bounded ones from the
    // back; each part is then sorted by its ranks.
    R.changed.clear(), R.based = false;
    if (R.order.size() < static_cast<size_t>(E.nnz)) R.order.resize(E.nnz);
    R.next = 0, R.valid = true, R.retry = retry;
    pivot_rank::entry *order = R.order.data();
    const row_view V(E);
    const int nnz = E.nnz;
    int nfree = 0, back = nnz;
    for (int p = 0; p < nnz; ++p) {
      if (!V.listed(p)) continue;
      const pivot_cand e = pivot_key(E, p, s, depth, false);
      // A measure that is not a number has no place in an order: scan.
      if (std::isnan(e.meas)) {
        R.valid = false, R.count = 0;
        return find_j_pivot2(E, s, depth, retry, nnzj);
      }
      if (e.unb)
        order[nfree++] = rank_of(e);
      else
        order[--back] = rank_of(e);
    }
    const int nbounded = E.nnz - back;
    std::move(order + back, order + E.nnz, order + nfree);
    std::sort(order, order + nfree);
    std::sort(order + nfree, order + nfree + nbounded);
    R.count = static_cast<size_t>(nfree + nbounded);
    R.nfree = static_cast<size_t>(nfree), R.based = R.tracked;
    note_model(E, R);
  }
  const pivot_rank::entry *order = R.order.data();
  const row_view V(E);
  size_t next = R.next;
  const size_t count = R.count;
  while (next < count && !V.eligible(rank_position(order[next]), retry)) ++next;
  R.next = next;
  if (R.next == R.count) {
    *nnzj = E.ctx->bnb->lp.n;
    return -1;
  }
  const int p = rank_position(order[R.next]);
  *nnzj = column_nnz(E.ctx->bnb, E.idx[p]);
  return p;
}

namespace {

// Adds c to column k's coefficient in E's row, appending it when new.
void add_to_row(agg_env &E, int k, double c) {
  const int p = E.pos[k];
  if (p > 0) {
    E.coef[p - 1] += c;
    E.state[p - 1] &= static_cast<unsigned char>(~4);  // its partner scan is out of date
    E.rank.note(p - 1);
    return;
  }
  const int q = E.nnz++;
  E.idx[q] = k, E.coef[q] = c, E.kind[q] = 0, E.state[q] = 0;
  E.pos[k] = q + 1;
  E.rank.note(q);
}

void drop_term(agg_env &E, int p) {
  E.coef[p] = 0, E.kind[p] = 0;
  E.pos[E.idx[p]] = -(p + 1);
  E.rank.note(p);
}

// Substitution through a literal link; true when done.
bool subst_literal(agg_env &E, int p, int code, double t) {
  const bnbdata *bnb = E.ctx->bnb;
  const cutgenar *cg = E.cg;
  const int j = E.idx[p], n = bnb->lp.n, y = literal_col(code, n);
  const double ft = bnb->feas_tol, yv = literal_value(E, code), a = E.coef[p];
  double c = 0;
  if (t < 0) {
    const bool own = (cg->col_flags[j] & 2) && cg->ivub_coef && cg->ivub_coef[j] != 0;
    c = own ? cg->ivub_coef[j] : cg->col_ub[j];
    if (!(E.x[j] <= yv * c + ft && yv >= ft && (cg->col_ub[y] <= 1 || c != cg->col_ub[j])))
      return false;
  } else {
    if (!cg->ivlb_coef) return false;
    c = cg->ivlb_coef[j];
    if (!(yv * c - ft <= E.x[j])) return false;
  }
  if (cg->col_lb[y] == cg->col_ub[y] || cg->col_lb[y] != 0 || E.pos[y] < 0) return false;
  drop_term(E, p);
  if (code > n) E.rhs -= a * c, add_to_row(E, y, -a * c);
  else add_to_row(E, y, a * c);
  return true;
}

// Substitution through a two-column row r; true when done.
bool subst_row(agg_env &E, int p, int r) {
  const bnbdata *bnb = E.ctx->bnb;
  const cutgenar *cg = E.cg;
  const lmat *ar = bnb->lp.arow;
  const int j = E.idx[p];
  int cnt = 0, k = -1;
  double ej = 0, ek = 0;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int c = ar->indices[q];
    if (cg->col_lb[c] == cg->col_ub[c]) continue;
    ++cnt;
    if (c == j) ej = ar->values[q];
    else k = c, ek = ar->values[q];
  }
  if (cnt != 2 || ej == 0 || k < 0 || E.pos[k] < 0) return false;
  const double a = E.coef[p];
  drop_term(E, p);
  E.rhs -= a * cg->row_rhs[r] / ej;
  add_to_row(E, k, -a * ek / ej);
  return true;
}

}  // namespace

int eli_sc_vars(agg_env &E) {
  const bnbdata *bnb = E.ctx->bnb;
  const cutgenar *cg = E.cg;
  const int n = bnb->lp.n;
  int done = 0;
  const int len = E.nnz;  // terms appended on the way are binaries: not visited
  for (int p = 0; p < len; ++p) {
    const int j = E.idx[p];
    if (j >= n || E.pos[j] != p + 1 || !is_cont(bnb, j)) continue;
    if (cg->col_lb[j] == cg->col_ub[j] || std::fabs(E.coef[p]) <= bnb->zero_tol) continue;
    const double t = E.coef[p];
    const int link = t > 0 ? cg->ivlb_link[j] : cg->ivub_link[j];
    if (link == 0) continue;
    const bool ok = link > 0 ? subst_literal(E, p, link, t) : subst_row(E, p, -link - 1);
    if (ok) {
      ++done;
      E.kind[p] = 0;
    }
  }
  return done;
}
