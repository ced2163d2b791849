// Clique cuts of general plant-location rows.
//
// In a plant-location row a large capacity term on the opening binary
// stands against small demand terms. Read over literals (x for a positive
// coefficient in the row's <= form, 1 - x for a negative one, each with
// weight |a|), the row says that the literals' weights sum to at most its
// capacity D. A term is big when together with the smallest other term it
// already overflows D; then a big literal excludes every other literal of
// the row, and the big literals with any one other literal form a clique.
// gen_cuts_gen_plant_loc_row files those cliques ("CLIQUE"): all of them in
// the negative mode (the root disaggregation's, which wants the
// disaggregated form of the row), only those violated by more than x
// otherwise.
#include <cmath>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_clique.h"

namespace {

constexpr double kSmallCoef = 0.001;  // terms below it do not count for W
constexpr double kValueOn = 0.001;    // a big literal above it with flag 0x20 ends the row
constexpr int kAllTermsLimit = 1000;  // rows at most this long may file every clique

struct term {
  int col;
  double a;  // coefficient in the <= form
  double w;  // literal value at the point
  bool big;
};

bool clique_marked(const cut_ctx *ctx, int j) {
  return ctx->col_pass && (ctx->col_pass[j] & CUT_MARK_CLIQUE);
}

// The row's unfixed terms over binaries in <= form; false when a column is
// not binary or fewer than two terms stay.
bool read_row(int row, const cut_ctx *ctx, const cutgenar *cg, const double *rhs,
              const double *point, bool prepared, std::vector<term> *terms, double *b, int *o) {
  const lpdata &lp = *ctx->view.lp;
  *o = lp.rowtype[row] == LPD_ROW_EQ || lp.rowtype[row] == LPD_ROW_LE ? 1 : -1;
  *b = rhs[row];
  const lmat *ar = lp.arow;
  for (int p = ar->starts[row]; p < ar->starts[row + 1]; ++p) {
    const int j = ar->indices[p];
    const double a = ar->values[p];
    if (cg->col_lb[j] == cg->col_ub[j]) {
      if (!prepared) *b -= a * cg->col_lb[j];
      continue;
    }
    if (a == 0) continue;
    if (ctx->view.ip->intmap[j] < 0 || cg->col_lb[j] != 0 || cg->col_ub[j] != 1) return false;
    const double ap = *o * a;
    terms->push_back({j, ap, ap > 0 ? point[j] : 1 - point[j], false});
  }
  return terms->size() >= 2;
}

struct row_facts {
  double D = 0, tol = 0, M0 = HUGE_VAL, M1 = 0, M2 = 0;
  int pos0 = -1;  // first position of the smallest term
};

row_facts measure(const std::vector<term> &t, double b, int o, double feas_tol) {
  row_facts f;
  double neg = 0;
  for (size_t k = 0; k < t.size(); ++k) {
    const double aa = std::fabs(t[k].a);
    if (t[k].a <= 0) neg += aa;
    if (aa > f.M1) f.M2 = f.M1, f.M1 = aa;
    else if (aa > f.M2) f.M2 = aa;
    if (aa < f.M0) f.M0 = aa, f.pos0 = static_cast<int>(k);
  }
  f.D = neg + o * b;
  f.tol = std::fmax(1e-5, feas_tol) * (std::fabs(f.D) + 1);
  return f;
}

}  // namespace

int gen_cuts_gen_plant_loc_row(int row, cut_ctx *ctx, cutgenar *cg, const double *rhs,
                               int *counter, double x, int limit, const double *point,
                               int rhs_prepared, int mode) {
  std::vector<term> t;
  double b = 0;
  int o = 1;
  if (!read_row(row, ctx, cg, rhs, point, rhs_prepared != 0, &t, &b, &o)) return 0;
  const row_facts f = measure(t, b, o, ctx->view.feas_tol);
  if (!(f.D < f.M1 + f.M0 - f.tol)) return 0;
  // Big terms: their literals exclude every other literal.
  std::vector<int> ind;
  std::vector<double> val;
  double S = 0, W = 0, rhs0 = 1;
  int nbig = 0, big_col = -1;
  for (size_t k = 0; k < t.size(); ++k) {
    const double aa = std::fabs(t[k].a);
    if (static_cast<int>(k) != f.pos0 && aa > f.D - f.M0 + f.tol) {
      t[k].big = true, ++nbig, big_col = t[k].col;
      ind.push_back(t[k].col), val.push_back(t[k].a > 0 ? 1.0 : -1.0);
      if (t[k].a < 0) rhs0 -= 1;
      S += t[k].w;
      if (mode >= 0 && t[k].w > kValueOn && clique_marked(ctx, t[k].col)) return 0;
    } else if (aa >= kSmallCoef) {
      W = std::fmax(W, t[k].w);
    }
  }
  if (nbig == 0) return 0;
  const bool short_row = static_cast<int>(t.size()) < kAllTermsLimit;
  const bool all_terms = mode < 0 && short_row && f.M0 + f.M2 < f.D && nbig == 1;
  if (!(S - 1 + W >= x) && !(all_terms && !clique_marked(ctx, big_col))) return 0;
  if (mode > 0 && nbig == 1 && f.D + f.tol <= f.M0 + f.M2) {
    int hits = 0;
    for (const term &e : t)
      if (!e.big && std::fabs(e.a) >= kSmallCoef && S - (1 - e.w) >= x) ++hits;
    if (hits < 2) return 0;
  }
  int filed = 0;
  const size_t nb = ind.size();
  for (const term &e : t) {
    if (e.big || (!all_terms && S - (1 - e.w) < x)) continue;
    ind.resize(nb), val.resize(nb);
    ind.push_back(e.col), val.push_back(e.a > 0 ? 1.0 : -1.0);
    const double r = rhs0 - (e.a < 0 ? 1 : 0);
    const int got = bnb_add_cut(ctx, limit, 1, static_cast<int>(ind.size()), ind.data(), val.data(),
                                ctx->view.zero_tol, r, counter, 0, nullptr, 0, "CLIQUE");
    if (got == CUT_REFUSED) return -1;
    if (got == CUT_FILED) ++filed;
  }
  if (filed > 0 && ctx->col_pass)
    for (const term &e : t)
      if (e.big) ctx->col_pass[e.col] |= CUT_MARK_CLIQUE;
  return filed;
}
