// Duplicate-column chains of the search record (`dup_cols`), built once at
// load from the working data's column-wise matrix: columns whose entries are
// equal or multiples of each other within the zero tolerance are linked into
// chains. The feasibility pump reads them (a continuous column with a
// partner gets a stronger objective term in the projection, so the LP does
// not spread a value over interchangeable columns at random).
//
// For column j (counted from 1) the pair at places 2(j-1), 2(j-1)+1 holds
// the previous and the next column of its chain (counted from 1, 0 none).
// Nonlinear columns (column flag 0x10) and empty columns are left out.
#include <cstdlib>
#include <new>
#include <vector>

#include "foundation/dup_vectors.h"
#include "foundation/lmat.h"
#include "mip/bnb/bnb_internal.h"

namespace {

constexpr int kColFlagNonlinear = 0x10;  // column with a nonlinear term

bool takes_part(const bnbdata *bnb, int j) {
  const lmat *a = bnb->lp.acol;
  if (a->starts[j + 1] <= a->starts[j]) return false;
  return !(bnb->lp.colflags && (bnb->lp.colflags[j] & kColFlagNonlinear));
}

// Links the members of every group of two or more into chains; the number
// of links made.
int link_groups(const bnbdata *bnb, const std::vector<int> &group, int *chains) {
  const int n = bnb->lp.n;
  int links = 0;
  for (int j = 0; j < n; ++j) {
    const int g = group[static_cast<size_t>(j)];
    if (g >= 0 || g == -(j + 1)) continue;  // not the head of a group
    int prev = -1;
    for (int k = j; k >= 0 && k < n;) {
      if (takes_part(bnb, k)) {
        if (prev >= 0) {
          chains[2 * prev + 1] = k + 1;
          chains[2 * k] = prev + 1;
          ++links;
        }
        prev = k;
      }
      const int h = group[static_cast<size_t>(k)];
      k = k == j ? -h - 1 : h - 1;
    }
  }
  return links;
}

}  // namespace

int find_dup_cols(bnbdata *bnb) {
  std::free(bnb->dup_cols);
  bnb->dup_cols = nullptr;
  const lmat *a = bnb->lp.acol;
  const int n = bnb->lp.n, m = bnb->lp.m;
  if (!a || !a->starts || n < 2 || a->nvec < n) return 0;
  try {
    std::vector<int> work(2 * static_cast<size_t>(m) + 6 * static_cast<size_t>(n) + 1, 0);
    std::vector<int> group(static_cast<size_t>(n), 0);
    if (lmat_same_col_struc(a, m, work.data(), group.data(), nullptr, 1, bnb->zero_tol) <= 0)
      return 0;
    int *chains = static_cast<int *>(std::calloc(2 * static_cast<size_t>(n), sizeof(int)));
    if (!chains) return 0;
    const int links = link_groups(bnb, group, chains);
    if (links == 0) {
      std::free(chains);
      return 0;
    }
    bnb->dup_cols = chains;
    return links;
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

bool bnb_has_dup_partner(const bnbdata *bnb, int j) {
  return bnb->dup_cols && (bnb->dup_cols[2 * j] != 0 || bnb->dup_cols[2 * j + 1] != 0);
}
