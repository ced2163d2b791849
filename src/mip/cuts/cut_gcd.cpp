// GCD cuts of one shifted row.
//
// When the integer coefficients of a row's integer terms share a divisor G
// that does not divide the right-hand side, the row divided by G with its
// right-hand side rounded up is valid; continuous terms with a positive
// coefficient are divided by the fraction of the rounding (mixed-integer
// rounding), negative ones dropped. The first method leaves unit and
// fractional coefficients out of the divisor and rounds them
// separately; the second uses the divisor of every integer coefficient, or
// makes the coefficients even when the right-hand side is integral.
#include <cmath>
#include <cstddef>
#include <vector>

#include "foundation/sort_kernels.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_gomory.h"

namespace {

constexpr double kBig = 1e8;

enum : int { kPlain = 0, kFractional = 2, kUnit = 3 };

double round_up_ratio(double h) {
  if (std::fabs(h) >= kBig) return h;
  const double tol = (std::fabs(h) + 1) * 1e-7;
  double r = std::trunc(h);
  if (h + tol < r) r -= 1;
  if (h - tol > r) r += 1;
  return r;
}

struct gcd_row {
  const search_view *sv;
  int n;
  const int *ind;
  const double *a;   // oriented (>=) coefficients
  const double *u;
  const double *x;
  const double *slack;
  const double *lb;
  int *mark;
  // cut_col_intlike of term j at il[j * il_step] (1 or 0): the facts' own
  // flags when the slicing handed them over, else read once per call.
  const unsigned char *il;
  size_t il_step;
  const mir_term *facts;  // the slicing's facts of the terms, or null
};

bool intlike(const gcd_row &r, int j) { return r.il[static_cast<size_t>(j) * r.il_step] != 0; }

double value(const gcd_row &r, int j) {
  return r.facts ? r.facts[j].y : cut_col_value(*r.sv, r.ind[j], r.x, r.lb, r.slack);
}

// Rounding by G; true when the fraction is usable (cut rhs J G).
bool round_by(double rhs, double G, double *J, double *f) {
  const double h = rhs / G;
  *J = round_up_ratio(h);
  *f = *J - h;
  return *f > 0.001 && *f < 0.9999;
}

// The test of cut_violated_at_facts taken along the walk that writes the
// cut (with the facts at hand): the same sum over the same terms in the
// same order, from the right-hand side known before the walk.
struct viol_sum {
  const mir_term *facts;
  double g;
  void add(int j, double cj) {
    if (facts && std::fabs(cj) > 1e-10) g += cj * facts[j].y;
  }
};

// First method: G is the divisor of the integral coefficients that are not
// unit (the unit and fractional terms are marked).
bool first_method(const gcd_row &r, double rhs, double *c, double *crhs, long G, bool *viol) {
  double J, f;
  if (G <= 1 || !round_by(rhs, static_cast<double>(G), &J, &f)) return false;
  const double f0 = 1 - f, g = static_cast<double>(G);
  *crhs = J * g;
  viol_sum V{r.facts, -*crhs};
  // The row's arrays in locals (the stores into c would have them read again).
  const int n = r.n;
  const double *a = r.a;
  const int *mark = r.mark;
  const unsigned char *il = r.il;
  const size_t il_step = r.il_step;
  for (int j = 0; j < n; ++j) {
    const double aj = a[j];
    if (il[static_cast<size_t>(j) * il_step] == 0) {
      c[j] = aj > 0 ? aj / f0 : 0.0;
    } else if (mark[j] != kPlain && c[j] != 0.0) {
      const double up = g * round_up_ratio(aj / g);
      c[j] = aj > 0 ? cut_fmin(aj / f0, up) : up;
    }
    V.add(j, c[j]);
  }
  *viol = -V.g > 0;
  return true;
}

// fmod(y, 2) == 0 for y >= 0: below 2^52 through the integer conversion
// (the same verdict without the library call), else by the call.
bool even_integer(double y) {
  if (y < 4.5e15) {
    const long long t = static_cast<long long>(y);
    return static_cast<double>(t) == y && (t & 1) == 0;
  }
  return std::fmod(y, 2.0) == 0.0;
}

// Makes every integer coefficient even for an integral right-hand side.
void make_even(const gcd_row &r, double *c, double *rhs) {
  for (int j = 0; j < r.n; ++j) {
    if (!intlike(r, j) || c[j] == 0.0) continue;
    const double K = c[j];
    if (even_integer(std::fabs(K))) continue;
    const double even = K > 0 ? K + 1 : -(std::fabs(K) - 1);
    const double v = value(r, j);
    if (!(1.0 >= 0.001 * std::fabs(K) && v >= 0.001)) {
      c[j] = even;
      continue;
    }
    if (r.u[j] >= kBig || std::fabs(r.u[j] - v) <= 0.001) {
      c[j] = K < 0 ? 0.0 : even;
    } else {
      if (K > 0) *rhs -= K * r.u[j];
      c[j] = 0.0;
    }
  }
}

// Both methods on the oriented row; true with a cut in c / *crhs, and with
// the facts whether their point violates it in *viol.
bool gcd_cut(const gcd_row &r, double rhs, double *c, double *crhs, bool *viol) {
  // The divisor of the integral coefficients is 1 with a unit one among
  // them, else that of the others: only the latter is taken along.
  long gcdU = 0;
  int nI = 0, nInt = 0;
  bool hasfrac = false, units = false;
  // The row's arrays in locals: the stores into mark and c would otherwise
  // have them read again at every term.
  const int n = r.n;
  const double *a = r.a;
  int *mark = r.mark;
  const unsigned char *il = r.il;
  const size_t il_step = r.il_step;
  for (int j = 0; j < n; ++j) {
    const double aj = a[j];
    mark[j] = kPlain;
    c[j] = aj;
    if (il[static_cast<size_t>(j) * il_step] == 0 || aj == 0.0) continue;
    const double aa = std::fabs(aj);
    if (aa >= kBig) return false;
    // 0 <= aa < 1e8: the integer conversion truncates exactly.
    if (std::fabs(static_cast<double>(static_cast<long long>(aa)) - aa) > 1e-10) {
      if (aj < 0 && (value(r, j) < 0.01 || aa < 1))
        c[j] = 0.0;
      else
        mark[j] = kFractional, hasfrac = true;
    } else {
      if (std::fabs(aa - 1) <= 1e-10)
        mark[j] = kUnit, units = true;
      else if (gcdU != 1) {
        // 1 stays 1; the first divisor is the coefficient itself, and an
        // equal one leaves it (both as Euclid's steps would find them).
        const long ai = static_cast<long>(aa);
        if (gcdU == 0)
          gcdU = ai;
        else if (ai != gcdU)
          gcdU = zqgcde(static_cast<int>(gcdU), static_cast<int>(aa));
      }
      ++nI;
    }
    ++nInt;
  }
  const long gcdI = units ? 1 : gcdU;
  // The first method changes c only when it finds its cut.
  if ((gcdI == 1 || hasfrac) && nInt > 0 && nI > 0 && first_method(r, rhs, c, crhs, gcdU, viol))
    return true;
  if (gcdI < 1) return false;
  double G;
  if (nInt > 1 && gcdI == 1) {
    if (hasfrac) return false;
    if (round_up_ratio(rhs) - rhs <= 0.001) {
      make_even(r, c, &rhs);
      G = 2;
    } else {
      G = 1;
    }
  } else {
    if (hasfrac || (nInt <= 1 && gcdI > 999)) return false;
    G = static_cast<double>(gcdI);
  }
  double J, f;
  if (!round_by(rhs, G, &J, &f)) return false;
  *crhs = J * G;
  viol_sum V{r.facts, -*crhs};
  const double f1 = 1 - f;
  for (int j = 0; j < n; ++j) {
    if (il[static_cast<size_t>(j) * il_step] == 0) c[j] = a[j] > 0 ? a[j] / f1 : 0.0;
    V.add(j, c[j]);
  }
  *viol = -V.g > 0;
  return true;
}

// zqcgcd_ge; violated_only: keep only a cut the point violates (the facts at hand).
void gcd_ge(const search_view &sv, int n, const double *a, const double *u, double *c, double rhs,
            double *crhs, const int *ind, int *cut_sense, const double *x, const double *slack,
            const double *lb, int *mark, int mark_len, const mir_term *facts, bool violated_only) {
  *cut_sense = 0;
  if (n < 1 || mark_len < n) return;
  const unsigned char *il;
  size_t il_step;
  if (facts) {
    // A bool is stored as one byte holding 0 or 1.
    il = reinterpret_cast<const unsigned char *>(&facts->intlike), il_step = sizeof(mir_term);
  } else {
    thread_local std::vector<unsigned char> il_store;
    if (il_store.size() < static_cast<size_t>(n)) il_store.resize(n);
    unsigned char *w = il_store.data();
    // The arrays read once: the byte stores would make the compiler read
    // them again for every term.
    const int map_cap = sv.ip->map_cap, ncols = sv.lp->n;
    const int *intmap = sv.ip->intmap, *colflags = sv.lp->colflags;
    for (int j = 0; j < n; ++j)
      w[j] = col_intlike_in(ind[j], map_cap, intmap, ncols, colflags) ? 1 : 0;
    il = w, il_step = 1;
  }
  const gcd_row r{&sv, n, ind, a, u, x, slack, lb, mark, il, il_step, facts};
  bool viol = false;
  if (!gcd_cut(r, rhs, c, crhs, &viol)) return;
  // Most cuts here are not violated: the slicing's scoring would drop them.
  if (violated_only && !viol) return;
  *cut_sense = -1;
}

}  // namespace

void zqcgcd_ge(const search_view &sv, int n, const double *a, const double *u, double *c,
               double rhs, double *crhs, const int *ind, int *cut_sense, const double *x,
               const double *slack, const double *lb, int *mark, int mark_len,
               const mir_term *facts) {
  gcd_ge(sv, n, a, u, c, rhs, crhs, ind, cut_sense, x, slack, lb, mark, mark_len, facts,
         facts != nullptr);
}

void zqcgcd(const search_view &sv, int n, double *a, int sense, const double *u, double *c,
            double rhs, double, double *crhs, const int *ind, int *cut_sense, const double *x,
            const double *slack, const double *lb, int *mark, int mark_len, const mir_term *facts) {
  *cut_sense = 0;
  if (n < 1 || mark_len < n) return;
  const bool le = sense >= 0;
  if (le) {
    for (int j = 0; j < n; ++j) a[j] = -a[j];
    rhs = -rhs;
  }
  gcd_ge(sv, n, a, u, c, rhs, crhs, ind, cut_sense, x, slack, lb, mark, mark_len, facts, false);
  if (le) {
    for (int j = 0; j < n; ++j) a[j] = -a[j];
  }
  if (*cut_sense == 0 || !le) return;
  for (int j = 0; j < n; ++j) c[j] = -c[j];
  *crhs = -*crhs;
  *cut_sense = 1;
}
