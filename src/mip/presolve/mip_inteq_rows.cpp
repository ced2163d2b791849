// All-integer equality rows. Each equality row whose columns are integer
// with integer coefficients and an integral right-hand side is brought
// into a normal form: every column shifted to start at zero and, where its
// coefficient is negative, complemented (y'' = range - y'), so the row
// reads sum I_d y_d = C with positive I_d. Two conclusions follow:
//  - the dual step (orientation +1 only), when every column of the row can
//    move one way without hurting another row or the objective: a column
//    whose coefficient equals the right-hand side needs no more than one
//    unit of its free direction (any point with it at one or more can drop
//    to that column alone at one), and binaries of the row that cannot
//    usefully be on together get conflict edges (an edge the row does not
//    imply marks its columns, and a row with a marked column takes no
//    dual step);
//  - the lattice step: the bounds of one column shrink to the values for
//    which the rest of the row can still make up C exactly (a bounded
//    subset-sum over the other columns, for short rows with a small C).
// The right-hand side is carried in 64 bits and a row whose normal form
// would leave the range of the integer bounds is passed over.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mip/pool/cgraph.h"
#include "mip/presolve/mip_dbl_passes.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;

namespace {

constexpr int64_t kMaxRhs = 2147483645LL / 100;  // |C| beyond this: the row is passed over
constexpr int64_t kMaxLatticeRhs = 20000;        // C of the lattice step's table
constexpr int64_t kMaxLatticeWork = 4000000;     // table cells per row
constexpr int kMaxLatticeLen = 12;               // columns of a row the lattice step takes

// Classes the pass leaves to other stages: set and cover rows, switched
// and precedence rows, rows waiting for reclassification, continuous rows.
bool skipped_class(int c) {
  switch (c) {
    case 1: case 3: case 4: case 6: case 9: case 14: case 15: case 16: case 22: case 23: case 33:
      return true;
    default:
      return false;
  }
}

// One column of the normal form.
struct nf_entry {
  int col;     // column
  int64_t r;   // range int_ub - int_lb (may be huge when the upper bound is infinite)
  int64_t i;   // absolute coefficient
  int64_t s;   // signed coefficient (after orientation)
  bool comp;   // complemented in the normal form
};

struct nf_row {
  std::vector<nf_entry> e;
  int64_t c = 0;   // right-hand side of the normal form
  int64_t c2 = 0;  // right-hand side with the shifts only (dual step)
};

bool integral(double v, double tol, int64_t *out) {
  const double r = std::round(std::fabs(v));
  if (std::fabs(r - std::fabs(v)) >= tol || r > 1e15) return false;
  *out = static_cast<int64_t>(r);
  return true;
}

// The normal form of row l; false when the row does not qualify.
bool normal_form(const predata *pd, int l, int orient, nf_row *nf) {
  const lpdata *lp = pd->lp;
  const double tol = pd->par.ztol;
  int64_t b = 0;
  if (!integral(pd->rhs[l], tol, &b)) return false;
  nf->c = pd->rhs[l] * orient < 0 ? -b : b;
  nf->e.clear();
  const lmat *ar = lp->arow;
  for (int q = ar->starts[l]; q < ar->starts[l + 1]; ++q) {
    const int j = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0 || pd->colcnt[j] < 0) continue;
    if (!is_int(pd, j)) return false;
    const int lo = pd->ip->ilb[pd->ip->intmap[j]], up = pd->ip->iub[pd->ip->intmap[j]];
    const bool up_inf = up >= LPD_IINF_UP;
    if (lo <= LPD_IINF_LO || (up_inf && a * orient < 0)) return false;
    int64_t ia = 0;
    if (!integral(a, tol, &ia)) return false;
    if (ia == 0) continue;
    nf_entry d{j, up_inf ? INT64_MAX / 4 : static_cast<int64_t>(up) - lo, ia,
               a * orient > 0 ? ia : -ia, false};
    nf->c -= d.s * lo;
    if (std::llabs(nf->c) > kMaxRhs) return false;
    nf->e.push_back(d);
  }
  nf->c2 = nf->c;
  for (nf_entry &d : nf->e) {
    if (d.s > 0) continue;
    d.comp = true;
    nf->c += d.r * d.i;
    if (std::llabs(nf->c) > kMaxRhs) return false;
  }
  return true;
}

// Free directions of the integer columns, counted once per call.
struct free_dirs {
  std::vector<int> neg, pos;  // inequality rows with oriented coefficient <= 0 / > 0; -1 nonlinear
};

void count_free_dirs(const predata *pd, free_dirs *f) {
  const lpdata *lp = pd->lp;
  f->neg.assign(lp->n, 0), f->pos.assign(lp->n, 0);
  for (int j = 0; j < lp->n; ++j) {
    if (pd->colcnt[j] < 0 || !is_int(pd, j)) continue;
    if (col_nl(lp, j)) {
      f->neg[j] = f->pos[j] = -1;
      continue;
    }
    const lmat *a = lp->acol;
    for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
      const int i = a->indices[p];
      const int t = lp->rowtype[i];
      if (a->values[p] == 0.0 || !row_live(lp, i) || (t != 1 && t != -1)) continue;
      ++(a->values[p] * t > 0 ? f->pos[j] : f->neg[j]);
    }
  }
}

double obj(const predata *pd, int j) { return pd->cost[j] * pd->lp->objsign; }
bool up_free(const predata *pd, const free_dirs &f, int j) {
  return f.pos[j] >= 0 && f.pos[j] == pd->colcnt[j] - 1 && obj(pd, j) >= 0;
}
bool down_free(const predata *pd, const free_dirs &f, int j) {
  return !up_free(pd, f, j) && f.neg[j] >= 0 && f.neg[j] == pd->colcnt[j] - 1 &&
         obj(pd, j) <= 0;
}

// The transformed variable of entry d (original column from its lower
// bound, complemented when d.comp) gets the upper end v: the column's
// bounds follow.
void cap_transformed(predata *pd, const nf_entry &d, int64_t v) {
  const int lo = ilb(pd, d.col), up = iub(pd, d.col);
  if (!d.comp) {
    if (lo + v < up) set_ub(pd, d.col, static_cast<double>(lo + v));
  } else if (up - v > lo) {
    set_lb(pd, d.col, static_cast<double>(up - v));
  }
}
// The transformed variable of entry d gets the range [v_lo, v_hi].
void bound_transformed(predata *pd, const nf_entry &d, int64_t v_lo, int64_t v_hi) {
  const int64_t lo = ilb(pd, d.col), up = iub(pd, d.col);
  const int64_t nlo = d.comp ? up - v_hi : lo + v_lo;
  const int64_t nup = d.comp ? up - v_lo : lo + v_hi;
  if (nlo > lo) set_lb(pd, d.col, static_cast<double>(nlo));
  if (nup < up) set_ub(pd, d.col, static_cast<double>(nup));
}

int literal(const predata *pd, const nf_entry &d) {
  return d.comp ? d.col + pd->cg->n : d.col;
}

// Adds the edge between the transformed variables of a and b. An edge the
// row itself implies (a and b at one leave more than C even with every
// other negative term at its full range: neg_rest is that least sum) holds
// at every point. Any other edge holds only for the optimum this step keeps,
// so its columns are marked for the later dual reductions; without the
// marks at hand such an edge is not added.
void add_edge(predata *pd, const nf_entry &a, const nf_entry &b, int64_t c, double neg_rest) {
  if (!pd->cg || a.col >= pd->cg->n || b.col >= pd->cg->n) return;
  const bool implied = static_cast<double>(a.s + b.s) + neg_rest > static_cast<double>(c);
  if (!implied && !mark_dual_edge(pd, a.col, b.col)) return;
  cgraph_add_edge(pd->cg, literal(pd, a), literal(pd, b), 1, 3 * pd->lp->n);
}

// Least sum of the negative terms of the row other than a and b.
double neg_rest(double neg_all, const nf_entry &a, const nf_entry &b) {
  const auto own = [](const nf_entry &d) {
    return d.s < 0 ? static_cast<double>(d.s) * static_cast<double>(d.r) : 0.0;
  };
  return neg_all - own(a) - own(b);
}

// Counts and last positions of the signed values of a row.
struct value_table {
  std::vector<std::pair<int64_t, std::pair<int, int>>> v;  // value -> (count, last position)
  std::pair<int, int> *find(int64_t s) {
    for (auto &e : v)
      if (e.first == s) return &e.second;
    return nullptr;
  }
  void add(int64_t s, int pos) {
    if (auto *e = find(s)) {
      ++e->first, e->second = pos;
      return;
    }
    v.push_back({s, {1, pos}});
  }
};

bool binary_now(const predata *pd, int j) {
  return pd->colcnt[j] >= 0 && is_int(pd, j) && ilb(const_cast<predata *>(pd), j) == 0 &&
         iub(const_cast<predata *>(pd), j) == 1;
}

// The dual step on the shifted form (C' = nf.c2): columns that are not
// up-free are complemented so that every transformed variable may drop
// without hurting another row or the objective. 1 when a range was cut.
int dual_step(predata *pd, const free_dirs &f, nf_row nf) {
  int64_t c = nf.c2;
  for (nf_entry &d : nf.e) {
    d.comp = false;
    if (up_free(pd, f, d.col)) continue;
    if (!down_free(pd, f, d.col) || d.r >= INT64_MAX / 8) return 0;
    c -= d.r * d.s, d.s = -d.s, d.comp = true;
  }
  value_table tab;
  double neg_all = 0.0;  // least sum of the negative terms
  for (int k = 0; k < static_cast<int>(nf.e.size()); ++k) {
    tab.add(nf.e[k].s, k);
    if (nf.e[k].s < 0) neg_all += static_cast<double>(nf.e[k].s) * static_cast<double>(nf.e[k].r);
  }
  int changed = 0;
  for (nf_entry &d : nf.e) {
    if (d.s == 0) continue;
    if (d.s == c && d.r >= 2) {
      cap_transformed(pd, d, 1);
      d.r = 1, changed = 1;
      if (binary_now(pd, d.col))
        for (const nf_entry &o : nf.e)
          if (&o != &d && o.s != 0 && binary_now(pd, o.col))
            add_edge(pd, d, o, c, neg_rest(neg_all, d, o));
    }
    if (!binary_now(pd, d.col)) continue;
    const auto *p = tab.find(-d.s);
    if (!p || p->first < (d.s > 0 ? 2 : 1)) continue;
    const nf_entry &e = nf.e[p->second];
    if (binary_now(pd, e.col)) add_edge(pd, d, e, c, neg_rest(neg_all, d, e));
  }
  return changed;
}

// Sums up to c that the entries other than w make (bounded multiplicities).
std::vector<char> reachable(const nf_row &nf, int w, int64_t c) {
  std::vector<char> reach(c + 1, 0), next(c + 1, 0);
  reach[0] = 1;
  for (int k = 0; k < static_cast<int>(nf.e.size()); ++k) {
    const nf_entry &d = nf.e[k];
    if (k == w || d.i > c) continue;
    const int64_t cnt = std::min(d.r, c / d.i);
    for (int64_t res = 0; res < d.i; ++res) {
      int64_t last = -1;  // last reachable sum of this residue
      for (int64_t t = res; t <= c; t += d.i) {
        if (reach[t]) last = t;
        next[t] = last >= 0 && t - last <= cnt * d.i;
      }
    }
    reach.swap(next);
  }
  return reach;
}

// The lattice step on the normal form: each column keeps the values for
// which the others can still make up C. 1 changed, 0 nothing, -1 no value
// is left (the row cannot be met).
int lattice_step(predata *pd, int l, int orient, nf_row &nf) {
  const int len = static_cast<int>(nf.e.size());
  if (len < 2 || len > kMaxLatticeLen || nf.c < 1 || nf.c > kMaxLatticeRhs) return 0;
  if (static_cast<int64_t>(len) * len * nf.c > kMaxLatticeWork) return 0;
  int changed = 0;
  for (int w = 0; w < len; ++w) {
    const nf_entry d = nf.e[w];
    const std::vector<char> reach = reachable(nf, w, nf.c);
    const int64_t top = std::min(d.r, nf.c / d.i);
    int64_t lo = -1, hi = -1;
    for (int64_t s = 0; s <= top; ++s)
      if (reach[nf.c - s * d.i]) hi = s, lo = lo < 0 ? s : lo;
    if (lo < 0) return PRESOLVE_PASS_INFEASIBLE;
    if (lo == 0 && hi == d.r) continue;
    bound_transformed(pd, d, lo, hi);
    changed = 1;
    if (!normal_form(pd, l, orient, &nf)) return changed;
  }
  return changed;
}

// Whether row l is one this pass reads.
bool selected(const predata *pd, int l) {
  const lpdata *lp = pd->lp;
  return lp->rowtype[l] == 0 && row_live(lp, l) && !row_nl(lp, l) &&
         !skipped_class(static_cast<unsigned char>(lp->rowclass[l]));
}

}  // namespace

int check_int_eq_rows(predata *pd, presize *ps, int orientation) {
  (void)ps;
  lpdata *lp = pd->lp;
  free_dirs f;
  bool counted = false;
  int changed = 0;
  nf_row nf;
  for (int l = 0; l < lp->m; ++l) {
    if (!selected(pd, l)) continue;
    if (orientation > 0 && !counted) count_free_dirs(pd, &f), counted = true;
    if (!normal_form(pd, l, orientation, &nf) || nf.e.size() < 2) continue;
    int dual = 0;
    if (counted) {
      bool all_free = true;
      for (const nf_entry &d : nf.e)
        all_free = all_free && !col_dual_marked(pd, d.col) &&
                   (up_free(pd, f, d.col) || down_free(pd, f, d.col));
      if (all_free) dual = dual_step(pd, f, nf);
      changed |= dual;
      if (dual && !normal_form(pd, l, orientation, &nf)) continue;
    }
    if (dual) continue;
    const int r = lattice_step(pd, l, orientation, nf);
    if (r < 0) return r;
    changed |= r;
  }
  return changed ? PRESOLVE_PASS_CHANGED : PRESOLVE_PASS_NONE;
}
