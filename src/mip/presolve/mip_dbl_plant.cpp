// Pairing of the plant rows of a binary column y: rows of the form
// sum_{i in S} x_i - beta b <= 0 (or its mirror >= 0) over columns x on
// [0, 1] with unit coefficients and one big coefficient on a binary b.
// Such a row says "b = 0 puts every x of S at 0"; at b = 1 it says nothing
// more when it is exact (beta = |S|), as no x exceeds 1. Two such rows of
// y with the same big column b and shared unit columns X: the other row
// already puts X at 0 when b = 0, so an exact row r can drop X and lower
// beta by |X| (r stays exact, and says nothing at b = 1 again). A row left
// without unit columns goes. Lowering a big coefficient without dropping
// columns is not done: x1 + x2 - 2y <= 0 beside x1 + x2 + y - 3z <= 0
// would turn the second row into x1 + x2 + y - 2z <= 0, which the point
// x = y = z = 1 of both rows breaks.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "mip/presolve/mip_dbl_passes.h"
#include "mip/presolve/mip_entry_insert.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr int kMinRows = 2;          // pairs need two rows
constexpr int kMaxRows = 5;          // more plant rows of one column: no pairing
constexpr double kBigCoef = 1.5;     // coefficients above this are the big one
constexpr int kRowClassRewritten = 2;  // class of a rewritten row until it is classified again

// A plant row read in its orientation (L: as is, G: negated).
struct plant {
  int row = -1;
  int b = -1;                              // the big column
  double beta = 0.0;                       // its oriented coefficient, negated (> 0)
  std::vector<int> units;                  // unit columns, ascending
};

// Reads row i as sum x - beta b <= 0; false when it has another form.
bool read_plant(const predata *pd, int i, plant *p) {
  const lpdata *lp = pd->lp;
  const double tol = pd->par.ztol;
  if (!row_live(lp, i) || row_nl(lp, i) || (lp->rowtype[i] != 1 && lp->rowtype[i] != -1))
    return false;
  const double s = lp->rowtype[i];
  if (std::fabs(pd->rhs[i]) > tol) return false;
  const lmat *ar = lp->arow;
  p->row = i, p->b = -1, p->units.clear();
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    const double v = s * ar->values[q];
    if (ar->values[q] == 0.0 || pd->colcnt[j] < 0) continue;
    if (std::fabs(v) > kBigCoef) {
      if (p->b >= 0 || v > 0 || !is_bin(pd, j)) return false;
      p->b = j, p->beta = -v;
      continue;
    }
    if (std::fabs(v - 1.0) > tol || pd->lb[j] != 0.0 || pd->ub[j] > 1.0) return false;
    p->units.push_back(j);
  }
  return p->b >= 0 && !p->units.empty();
}

bool exact(const predata *pd, const plant &p) {
  return std::fabs(p.beta - static_cast<double>(p.units.size())) <= pd->par.ztol;
}

// The unit columns the two rows share.
std::vector<int> shared_units(const plant &a, const plant &b) {
  std::vector<int> x;
  size_t s = 0, t = 0;
  while (s < a.units.size() && t < b.units.size()) {
    if (a.units[s] < b.units[t]) ++s;
    else if (a.units[s] > b.units[t]) ++t;
    else x.push_back(a.units[s]), ++s, ++t;
  }
  return x;
}

// r drops the shared units x and its big coefficient falls by |x|; a row
// left with no unit column goes.
void drop_shared(predata *pd, presize *ps, const plant &r, const std::vector<int> &x) {
  lpdata *lp = pd->lp;
  if (x.size() == r.units.size()) {
    delete_row(r.row, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "plant");
    return;
  }
  const double s = lp->rowtype[r.row];
  std::vector<std::pair<int, double>> want;
  for (int j : r.units)
    if (!std::binary_search(x.begin(), x.end(), j)) want.push_back({j, s});
  want.push_back({r.b, -s * (r.beta - static_cast<double>(x.size()))});
  rewrite_row(pd, ps, r.row, want);
  lp->rowclass[r.row] = static_cast<char>(kRowClassRewritten);
  flag_unsafe(lp, r.row);
  refresh_row(pd, r.row);
}

}  // namespace

int pair_plant_rows(predata *pd, presize *ps, int y, std::vector<char> &seen) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  std::vector<plant> rows;
  for (int q = ac->starts[y]; q < ac->starts[y + 1]; ++q) {
    const int i = ac->indices[q];
    if (ac->values[q] == 0.0 || seen[i]) continue;
    if (static_cast<unsigned char>(lp->rowclass[i]) != RCLS_SWITCHK) continue;
    plant p;
    if (read_plant(pd, i, &p)) rows.push_back(std::move(p));
  }
  if (rows.size() < kMinRows || rows.size() > kMaxRows) return 0;
  int changed = 0;
  std::vector<char> used(rows.size(), 0);
  for (size_t a = 0; a < rows.size(); ++a)
    for (size_t c = a + 1; c < rows.size() && !used[a]; ++c) {
      if (used[c] || rows[a].b != rows[c].b) continue;
      const std::vector<int> x = shared_units(rows[a], rows[c]);
      if (x.empty()) continue;
      // The later row first, as the pairing reads it; the other one
      // keeps x at 0 when b = 0.
      const size_t r = exact(pd, rows[c]) ? c : exact(pd, rows[a]) ? a : rows.size();
      if (r == rows.size()) continue;
      drop_shared(pd, ps, rows[r], x);
      seen[rows[r].row] = 1, used[r] = 1;
      changed = 1;
    }
  return changed;
}
