// Down two-sets. Column j is bounded from above by two-term inequalities
// x_j + r_k x_k <= b_k, one per partner k (the two-set of j). After the
// rows of j and its members (mip_twoset_rows.cpp), a binary
// row over the partners (a set, cover, precedence or unit row) that needs
// at least R of them in the state in which their pair rows bind x_j
// (x_k = 1 for r_k > 0, x_k = 0 for r_k < 0) bounds x_j by the R-th
// largest of those bounds. Integer bounds are rounded down within the
// integrality tolerance, so a bound a rounding error below an integer
// keeps that integer. First a set that is a binary minimum is settled
// (mip_twoset_minbin.cpp); last, the pair rows that a set-packing row holds
// are merged (mip_twoset_merge.cpp).
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/presolve/mip_dbl_passes.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr double kMinCoef = 1e-6;   // pair rows with smaller coefficients are not read
constexpr double kMaxRatio = 1e6;   // nor with a larger coefficient ratio
constexpr double kMaxBound = 1e8;   // new bounds at or beyond this are not set

bool unit_binary_class(int c) {
  switch (c) {
    case 1: case 3: case 4: case 14: case 15: case 22:
      return true;
    default:
      return false;
  }
}

struct cand {
  int col;
  double value;
};

// The bound on x_j that row r forces, or +inf when it forces none. The row
// is read as sum a' x >= R, a' = -K a: an inequality by its own sense, an
// equality (both senses hold) by its class, or turned round when that puts
// more members on the side whose binding state the row demands. W members
// sit on the other side (a K c > 0), V on the demanded one. A row with
// fewer than two members, or with two on neither side (an equality may use
// its W members), says nothing; a set-packing row with two or more W
// members is left to the merge of the pair rows.
double row_bound(const predata *pd, int r, const std::vector<int> &pos,
                 const std::vector<two_set_entry> &set) {
  const lpdata *lp = pd->lp;
  const int cls = static_cast<unsigned char>(lp->rowclass[r]);
  const int t = lp->rowtype[r];
  int K = t != 0 ? (t < 0 ? -1 : 1) : ((cls == 15 || cls == 4) ? -1 : 1);
  const lmat *ar = lp->arow;
  int W = 0, V = 0;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int m = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0 || pos[m] == 0 || pd->colcnt[m] < 0) continue;
    if (a * K * set[pos[m] - 1].ratio > 0)
      ++W;
    else
      ++V;
  }
  if (W + V < 2) return kMaxBound;
  if (W >= 2 && (cls == 15 || cls == 3)) return kMaxBound;
  const bool eq = t == 0;
  if (!((W >= 2 && (V >= 2 || eq)) || (W < 2 && V >= 2))) return kMaxBound;
  if (V < W && eq) K = -K;
  double R = -K * pd->rhs[r];
  std::vector<cand> c;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int m = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0 || pd->colcnt[m] < 0) continue;
    if (std::fabs(std::fabs(a) - 1.0) > pd->par.ztol || !is_bin(pd, m)) return kMaxBound;
    const double ap = -K * a;
    const int k = pos[m] - 1;
    if (k >= 0 && ap * set[k].ratio > 0) {
      const two_set_entry &e = set[k];
      c.push_back({m, ap < 0 ? e.bound : e.bound - e.ratio});
      if (ap < 0) R -= ap;
    } else if (ap > 0) {
      R -= ap;
    }
  }
  if (R < 1 - pd->par.feastol) return kMaxBound;
  const size_t need = static_cast<size_t>(R + 0.5);
  if (need == 0 || need > c.size()) return kMaxBound;
  std::sort(c.begin(), c.end(), [](const cand &x, const cand &y) { return x.value > y.value; });
  return c[need - 1].value;
}

}  // namespace

int find_J2_set(const predata *pd, int j, const char *seen, std::vector<two_set_entry> *set,
                int dir) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  set->clear();
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int i = ac->indices[p];
    const double g = ac->values[p];
    const int s = lp->rowtype[i];
    if (g == 0.0 || !row_live(lp, i) || row_nl(lp, i) || (lp->rowflags[i] & ROWF_SCLINK)) continue;
    if ((s != 1 && s != -1) || lp->row_nnz[i] != 3 || dir * s * g <= 0) continue;
    if (seen && seen[i]) {
      set->clear();
      return 0;
    }
    const lmat *ar = lp->arow;
    int k = -1;
    double o = 0.0;
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
      if (ar->indices[q] != j && pd->colcnt[ar->indices[q]] >= 0 && ar->values[q] != 0.0) {
        k = ar->indices[q], o = ar->values[q];
        break;
      }
    if (k < 0 || std::any_of(set->begin(), set->end(), [k](const two_set_entry &e) {
          return e.partner == k;
        }))
      continue;
    const double r = std::fabs(o / g);
    if (std::min(std::fabs(o), std::fabs(g)) < kMinCoef || r < kMinCoef || r > kMaxRatio) continue;
    set->push_back({k, i, o * s / std::fabs(g), s * pd->rhs[i] / std::fabs(g)});
  }
  return set->size() >= 2 ? 1 : 0;
}

namespace {

// The bound on x_j from the binary rows over the members of set; changed
// is the status of the steps before. Status as check_dn2_set.
int bound_from_rows(predata *pd, presize *ps, int j, const std::vector<two_set_entry> &set,
                    int changed) {
  lpdata *lp = pd->lp;
  std::vector<int> pos(lp->n, 0);
  std::vector<int> rows;
  std::vector<char> listed(lp->m, 0);
  for (size_t k = 0; k < set.size(); ++k) {
    const int m = set[k].partner;
    pos[m] = static_cast<int>(k) + 1;
    const lmat *ac = lp->acol;
    for (int p = ac->starts[m]; p < ac->starts[m + 1]; ++p) {
      const int r = ac->indices[p];
      if (ac->values[p] == 0.0 || !row_live(lp, r) || row_nl(lp, r) || listed[r]) continue;
      listed[r] = 1;
      rows.push_back(r);
    }
  }
  double M = kMaxBound;
  for (int r : rows)
    if (unit_binary_class(static_cast<unsigned char>(lp->rowclass[r])))
      M = std::min(M, row_bound(pd, r, pos, set));
  const double ftol = std::max(1e-6, pd->par.feastol);
  if (!(M < kMaxBound) || !(M < pd->ub[j] - ftol)) return changed;
  if (M < pd->lb[j] - pd->par.feastol) return PRESOLVE_PASS_INFEASIBLE;
  if (!is_int(pd, j)) {
    set_ub(pd, j, std::max(M, pd->lb[j]));
    if (std::fabs(pd->ub[j] - pd->lb[j]) > pd->par.ztol) return changed;
    mip_mark_rows_j(pd, j);
    return remove_fixe_cont(pd, &pd->prestate.stack, j, ps) ? 1 : PRESOLVE_PASS_NOMEM;
  }
  const double up = std::floor(M + pd->par.inttol);
  if (!(up < iub(pd, j))) return changed;
  if (up < ilb(pd, j)) return PRESOLVE_PASS_INFEASIBLE;
  set_ub(pd, j, up);
  if (ilb(pd, j) != iub(pd, j)) return 1;
  mip_mark_rows_j(pd, j);
  return remove_fixe_int(pd, &pd->prestate.stack, j, ps, 1, "twoset") ? 1 : PRESOLVE_PASS_NOMEM;
}

}  // namespace

int check_dn2_set(predata *pd, presize *ps, int j, const std::vector<two_set_entry> &all) {
  const int minimum = check_binary_minimum(pd, ps, j, all);
  if (minimum) return minimum;
  std::vector<two_set_entry> set = all;
  const int rows_status = check_twoset_rows(pd, ps, j, 1, &set);
  if (rows_status < 0 || rows_status > 1) return rows_status;
  const int bound_status = bound_from_rows(pd, ps, j, set, rows_status);
  if (presolve_stops(bound_status) || pd->colcnt[j] < 0) return bound_status;
  return merge_twoset_pair_rows(pd, ps, j, 1, set) | bound_status;
}
