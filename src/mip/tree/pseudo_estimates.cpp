// Structural pseudo-cost estimates for two problem classes: binaries with
// linked continuous columns (class 10) and transport problems (class 11).
// There the objective change of rounding a fractional column is read from
// its own cost and from the costs of the columns it controls through
// variable-upper-bound links: rounding j up costs (1 - x_j) c_j, rounding it
// down saves c_j x_j, and a linked column i with cost c_i moves with j (its
// saving when j goes down is x_i c_i, its cost when j goes up at most
// min(c_i, 0) (u_i - x_i)). The branching scores read these estimates in
// place of the observed pseudo-costs, and near an incumbent the candidate
// whose estimate reaches the gap is branched on at once. A GUB row through a
// column fixed on its zero side can also bring its fractional members to
// the front of the list (look_fracs_jparent), and the GUB rows the
// candidates share get their statistics (setup_clique_frac_reduced).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/bnb/bnb_ivb.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

constexpr int kClassLinked = 10;     // binaries with linked continuous columns
constexpr int kClassTransport = 11;  // transport problem

// Whether h is already fixed on the side the link needs (the complement at
// 1, the plain form at 0); for a column that is no integer, by its
// tree-wide bounds.
bool fixed_for_link(const bnbdata *b, int h, bool compl_form) {
  const int k = b->ip.intmap[h];
  if (k < 0) return compl_form ? b->lb[h] == 1.0 : b->ub[h] == 0.0;
  return compl_form ? b->ip.ilb[k] == 1 : b->ip.iub[k] == 0;
}

// The estimate arrays hang off the integer view from the first use on
// (freed with it, moved by the compression of integer positions). False
// when they cannot be had.
bool attach_estimates(ipdata &ip) {
  const size_t len = static_cast<size_t>(std::max(ip.icap, ip.nint)) + 1;
  if (!ip.alt_up) ip.alt_up = static_cast<float *>(std::calloc(len, sizeof(float)));
  if (!ip.alt_dn) ip.alt_dn = static_cast<float *>(std::calloc(len, sizeof(float)));
  return ip.alt_up && ip.alt_dn;
}

void add_linked(bnbdata *b, int h, int i, double ci, const double *x) {
  const int k = b->ip.intmap[h];
  b->ip.alt_up[k] += static_cast<float>(std::min(ci, 0.0) * (b->ub[i] - x[i]));
  b->ip.alt_dn[k] -= static_cast<float>(x[i] * ci);
}

}  // namespace

void node_calculate_psoudo_estimates(bnbdata *bnb, int n, const int *cols, const double *x) {
  ipdata &ip = bnb->ip;
  const bool wanted = bnb->prob_class == kClassLinked || bnb->prob_class == kClassTransport;
  if (wanted && !attach_estimates(ip)) return;
  if (!ip.alt_up || !ip.alt_dn) return;
  for (int k = 0; k < ip.nint; ++k) {
    ip.iflags[k] &= ~(IPF_ALT_UP_OBJ | IPF_ALT_DN_OBJ);
    ip.alt_up[k] = ip.alt_dn[k] = 0;
  }
  if (!wanted) return;
  ip.use_alt = 1;
  const int N = bnb->lp.n;
  const double s = bnb->lp.objsign;
  const double *cost = bnb->model->cost;
  auto c = [&](int j) { return cost ? s * cost[j] : 0.0; };
  std::vector<uint8_t> mark(static_cast<size_t>(N), 0);
  for (int t = 0; t < n; ++t) {
    const int j = cols[t], k = ip.intmap[j];
    if (k < 0) continue;
    ip.alt_up[k] = static_cast<float>((1 - x[j]) * c(j));
    ip.alt_dn[k] = static_cast<float>(-c(j) * x[j]);
    ip.iflags[k] |= IPF_ALT_UP_OBJ | IPF_ALT_DN_OBJ;
    mark[static_cast<size_t>(j)] = 1;
  }
  if (!bnb->ivb_col) return;
  const bool two = bnb->prob_class == kClassLinked && bnb->ivb_col2;
  auto counts = [&](int h) { return h >= 0 && ip.intmap[h] >= 0 && mark[static_cast<size_t>(h)]; };
  for (int i = 0; i < N; ++i) {
    const double ci = c(i);
    if (mark[static_cast<size_t>(i)] || !(std::fabs(ci) > bnb->zero_tol)) continue;
    bool c1 = false, c2 = false;
    const int h1 = ivb_link_binary(bnb->ivb_col[i], N, &c1);
    if (!two) {
      if (counts(h1) && !fixed_for_link(bnb, h1, c1)) add_linked(bnb, h1, i, ci, x);
      continue;
    }
    const int h2 = ivb_link_binary(bnb->ivb_col2[i], N, &c2);
    if ((h1 >= 0 && fixed_for_link(bnb, h1, c1)) || (h2 >= 0 && fixed_for_link(bnb, h2, c2)))
      continue;
    if (counts(h1)) add_linked(bnb, h1, i, ci, x);
    if (counts(h2)) add_linked(bnb, h2, i, ci, x);
  }
}

void find_best_est_up_dn(bnbdata *bnb, int n, const int *cols, int *out_dn, int *out_up,
                         double *dn_value, double *up_value) {
  *out_dn = *out_up = -1;
  *dn_value = *up_value = 0;
  const ipdata &ip = bnb->ip;
  if (!ip.use_alt || !ip.alt_up || !ip.alt_dn || n <= 0) return;
  for (int t = 0; t < n; ++t) {
    const int k = ip.intmap[cols[t]];
    if (k < 0) continue;
    if (ip.alt_dn[k] > 0 && (*out_dn < 0 || ip.alt_dn[k] > *dn_value))
      *out_dn = t, *dn_value = ip.alt_dn[k];
    if (ip.alt_up[k] > 0 && (*out_up < 0 || ip.alt_up[k] > *up_value))
      *out_up = t, *up_value = ip.alt_up[k];
  }
}

namespace {

// The one GUB row (class 3 or 15) of column j with j's oriented
// coefficient there; -1 when j lies in none or in several.
int single_gub_row(const bnbdata *b, int j, double *oriented) {
  const lmat *ac = b->lp.acol;
  int row = -1;
  for (int q = ac->starts[j]; q < ac->starts[j + 1]; ++q) {
    const int r = ac->indices[q];
    if (r >= b->lp.m) continue;  // pooled cut rows are no GUB rows
    const int cls = b->lp.rowclass[r];
    if (cls != RCLS_SETPACK && cls != RCLS_SETPACK_R) continue;
    if (row >= 0) return -1;
    row = r;
    *oriented = cls == RCLS_SETPACK_R ? -ac->values[q] : ac->values[q];
  }
  return row;
}

}  // namespace

int look_fracs_jparent(bnbdata *bnb, int j, int n, int *cols, double *fracs, int *ints) {
  const lpdata &lp = bnb->lp;
  const int k = bnb->ip.intmap[j];
  if (n <= 0 || k < 0 || !lp.acol || !lp.arow || !lp.rowclass || !bnb->iwork2) return 0;
  double a = 0;
  const int r = single_gub_row(bnb, j, &a);
  if (r < 0) return 0;
  const bool zero_side = (a > 0 && bnb->ip.iub[k] == 0) || (a < 0 && bnb->ip.ilb[k] == 1);
  if (!zero_side) return 0;
  int *mark = bnb->iwork2;
  for (int q = lp.arow->starts[r]; q < lp.arow->starts[r + 1]; ++q) mark[lp.arow->indices[q]] = 1;
  int in_row = 0;
  for (int i = 0; i < n; ++i) in_row += mark[cols[i]] == 1;
  constexpr int kMinMembers = 3;
  if (in_row >= kMinMembers)
    candidates_to_front(n, cols, fracs, ints, [&](int c) { return mark[c] == 1; });
  for (int q = lp.arow->starts[r]; q < lp.arow->starts[r + 1]; ++q) mark[lp.arow->indices[q]] = 0;
  return in_row >= kMinMembers ? in_row : 0;
}

// The triples live in the search's block of three ints per GUB row.
static_assert(sizeof(clique_stat) == 3 * sizeof(int), "clique_stat must fit three ints");

namespace {

constexpr double kNoBound = 1e30;

bool unfixed_int(const bnbdata *b, int c) {
  const int k = b->ip.intmap[c];
  return k >= 0 && b->ip.ilb[k] != b->ip.iub[k];
}

// The row of clique q is a tight inequality, so its dual prices the row.
bool tight_inequality(const bnbdata *b, int r) {
  const int t = b->lp.rowtype[r];
  const ZQmodel *m = b->model;
  return (t == LPD_ROW_LE || t == LPD_ROW_GE) && !(b->lp.rowflags[r] & ROWF_EQLIKE) &&
         !(m && m->contype && m->contype[r] == 'E') && b->relax.slack &&
         std::fabs(b->relax.slack[r]) < b->feas_tol;
}

// Counts the candidates of every clique row of column c and raises the
// clique's largest oriented candidate value to c's.
void count_candidate(bnbdata *b, int c, double f, clique_stat *st) {
  const lmat *ac = b->lp.acol;
  for (int q = ac->starts[c]; q < ac->starts[c + 1]; ++q) {
    const int r = ac->indices[q];
    if (r >= b->lp.m) continue;  // pooled cut rows are no GUB rows
    const int g = b->row_work[r] - 1;
    if (g < 0 || g >= b->n_gub) continue;
    const double a = b->lp.rowclass[r] == RCLS_SETPACK_R ? -ac->values[q] : ac->values[q];
    const float v = static_cast<float>(a > 0 ? f : 1 - f);
    ++st[g].ncand;
    st[g].vmax = std::max(st[g].vmax, v);
  }
}

// The free members of clique g that are no candidates, and the smallest
// objective price of moving one of them (or the row itself when tight).
void price_clique(bnbdata *b, int g, clique_stat *st) {
  const int r = b->gub_rows[g];
  const lmat *ar = b->lp.arow;
  double bound = kNoBound;
  int nfree = 0;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int c = ar->indices[q];
    if (!unfixed_int(b, c) || b->gub_col_mark[c]) continue;
    ++nfree;
    if (b->relax.redcost) bound = std::min(bound, std::fabs(b->relax.redcost[c]));
  }
  if (tight_inequality(b, r) && b->relax.rowdual)
    bound = std::min(bound, std::fabs(b->relax.rowdual[r]));
  st[g].nfree = nfree;
  b->gub_val[g] = bound;
  b->gub_sel[b->n_gub_sel++] = g;
}

}  // namespace

void setup_clique_frac_reduced(bnbdata *bnb, int n, const int *cols, const double *fracs,
                               int /*unused*/) {
  const lpdata &lp = bnb->lp;
  const int G = bnb->n_gub;
  if (G <= 0 || !bnb->gub_rows || !bnb->gub_stat || !bnb->gub_val || !bnb->gub_sel ||
      !bnb->gub_col_mark || !bnb->row_work || !bnb->colrow_work || !lp.acol || !lp.arow)
    return;
  auto *st = static_cast<clique_stat *>(bnb->gub_stat);
  std::fill(bnb->gub_col_mark, bnb->gub_col_mark + lp.n, 0);
  std::fill(st, st + G, clique_stat{});
  std::fill(bnb->gub_val, bnb->gub_val + G, 0.0);
  bnb->n_gub_sel = 0;
  for (int p = 0; p < n; ++p) {
    const int c = cols[p], ref = std::abs(bnb->colrow_work[c]) - 1;
    if (!unfixed_int(bnb, c) || ref < 0 || ref >= lp.m || bnb->row_work[ref] <= 0) continue;
    bnb->gub_col_mark[c] = p + 1;
    count_candidate(bnb, c, fracs[p], st);
  }
  constexpr int kMinCandidates = 2, kMinMembers = 3;
  for (int g = 0; g < G; ++g) {
    const int r = bnb->gub_rows[g];
    if (r < 0 || r >= lp.m) continue;
    if (st[g].ncand >= kMinCandidates && lp.arow->starts[r + 1] - lp.arow->starts[r] >= kMinMembers)
      price_clique(bnb, g, st);
  }
}
