// Entry insertion for the presolve reductions that add a coefficient to a
// row: the column copy gets the entry in a free slot of its column (room
// made without compacting the whole matrix, so no other column's storage
// changes under a caller's loop), the row copy in a free slot of the row;
// both keep their indices ascending. Either answers false and changes
// nothing but free slots when there is no room.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "mip/presolve/presolve_kernel.h"

namespace mipred {

// Free entries of a matrix copy behind its last vector.
inline int matrix_spare(const lmat *a) { return a->maxnnz - a->starts[a->nvec]; }

// Inserts (r, v) into column j of the column copy at its ascending place.
inline bool col_insert_entry(predata *pd, int j, int r, double v) {
  lpdata *lp = pd->lp;
  if (!make_room_col2(lp, pd->colcnt, j, 1, 1)) return false;
  lmat *ac = lp->acol;
  int pos = -1;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    if (ac->values[p] == 0.0) {
      pos = p;
      break;
    }
  if (pos < 0) return false;
  // The slot is packed (nonzeros first): shift the later rows up by one.
  int at = pos;
  while (at > ac->starts[j] && ac->indices[at - 1] > r) {
    ac->indices[at] = ac->indices[at - 1], ac->values[at] = ac->values[at - 1];
    --at;
  }
  ac->indices[at] = r, ac->values[at] = v;
  return true;
}

// Inserts (j, v) into row p of the row copy at its ascending place (the
// row's nonzeros packed to the front, entries of removed columns dropped);
// false when the row's slot is full.
inline bool row_insert_entry(lpdata *lp, const int *colcnt, int p, int j, double v) {
  lmat *ar = lp->arow;
  std::vector<std::pair<int, double>> ents;
  for (int q = ar->starts[p]; q < ar->starts[p + 1]; ++q)
    if (ar->values[q] != 0.0 && colcnt[ar->indices[q]] >= 0)
      ents.push_back({ar->indices[q], ar->values[q]});
  if (static_cast<int>(ents.size()) >= ar->starts[p + 1] - ar->starts[p]) return false;
  ents.push_back({j, v});
  std::sort(ents.begin(), ents.end());
  int q = ar->starts[p];
  for (auto [k, w] : ents) ar->indices[q] = k, ar->values[q] = w, ++q;
  for (; q < ar->starts[p + 1]; ++q) ar->values[q] = 0.0;
  return true;
}

// Writes v over the entry (i, j) in both copies (0 removes it from both).
// Free slots (zero values, whatever index they carry) are left alone.
inline void set_both(lpdata *lp, int i, int j, double v) {
  const lmat *ar = lp->arow, *ac = lp->acol;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (ar->indices[q] == j && ar->values[q] != 0.0) ar->values[q] = v;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    if (ac->indices[p] == i && ac->values[p] != 0.0) ac->values[p] = v;
}

// The room a row rewrite needs: k more entries in row i, and per column
// the entries it gains. False when a copy is short (nothing but free
// slots moved).
inline bool make_rewrite_room(predata *pd, int i, int k,
                              const std::vector<std::pair<int, int>> &col_need) {
  lpdata *lp = pd->lp;
  if (k > 0 && (k >= matrix_spare(lp->arow) || !make_room_row(lp, pd->colcnt, i, k))) return false;
  for (auto [j, n] : col_need)
    if (!make_room_col2(lp, pd->colcnt, j, n, n)) return false;
  return true;
}

// Row i takes exactly the live entries `want` (columns ascending or not):
// entries it loses go first, kept ones are rewritten, new ones inserted in
// both copies; the row, column and size counts follow. The room for the
// new entries must be there (make_rewrite_room).
inline void rewrite_row(predata *pd, presize *ps, int i,
                        const std::vector<std::pair<int, double>> &want) {
  lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  std::vector<std::pair<int, double>> have;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (ar->values[q] != 0.0 && pd->colcnt[ar->indices[q]] >= 0)
      have.push_back({ar->indices[q], ar->values[q]});
  auto in = [](const std::vector<std::pair<int, double>> &v, int j) {
    return std::any_of(v.begin(), v.end(), [j](const auto &e) { return e.first == j; });
  };
  for (auto [j, v] : have) {
    if (in(want, j)) continue;
    set_both(lp, i, j, 0.0);
    --pd->colcnt[j], --ps->nnzA, --lp->row_nnz[i];
  }
  for (auto [j, v] : want) {
    if (in(have, j)) {
      set_both(lp, i, j, v);
      continue;
    }
    col_insert_entry(pd, j, i, v);
    row_insert_entry(lp, pd->colcnt, i, j, v);
    ++pd->colcnt[j], ++ps->nnzA, ++lp->row_nnz[i];
  }
}

}  // namespace mipred
