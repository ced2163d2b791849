// Stored zero coefficients of the working model during a search.
//
// A model may hold coefficients that are exactly 0.0 (a host that loads a
// dense pattern, an edit that wrote a zero). lpdata's copies leave them out,
// so at load the search takes them out of the working model as well: the
// model's columns and the copies then hold the same entries, and every
// coefficient edit of the search meets the same column in both. The pairs
// are kept in lpdata and written back as stored zeros when the search puts
// the model back, so the host reads the matrix as it loaded it. Entries that
// carry a nonlinear term of their column stay: the zero there is the linear
// part of a nonlinear entry.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "mip/tighten/tight_internal.h"
#include "model/model.h"

namespace {

// Column j's entries at positions that hold a nonlinear term (marks by
// position within the column).
std::vector<char> nonlinear_places(const ZQmodel *m, int j) {
  std::vector<char> mark(static_cast<size_t>(m->acol_len[j]), 0);
  if (!m->nlp_len || !m->nlp_beg || !m->nlp_pos || m->nlp_len[j] <= 0) return mark;
  for (int q = m->nlp_beg[j]; q < m->nlp_beg[j] + m->nlp_len[j]; ++q) {
    const int place = m->nlp_pos[q];
    if (place >= 0 && place < m->acol_len[j]) mark[static_cast<size_t>(place)] = 1;
  }
  return mark;
}

// The rows of column j whose stored coefficient is exactly 0 and linear.
void zero_rows(const ZQmodel *m, int j, std::vector<int> &rows) {
  rows.clear();
  const std::vector<char> nl = nonlinear_places(m, j);
  const int beg = m->acol_beg[j];
  for (int p = 0; p < m->acol_len[j]; ++p)
    if (m->acoef[beg + p] == 0.0 && !nl[static_cast<size_t>(p)]) rows.push_back(m->arow[beg + p]);
}

}  // namespace

int tight_drop_stored_zeros(bnbdata *bnb) {
  lpdata &lp = bnb->lp;
  ZQmodel *m = bnb->model;
  if (lp.ndropped <= 0 || lp.zpairs || !m || !m->acol_beg || !m->acol_len) return 0;
  std::vector<int> pairs, rows;
  for (int j = 0; j < m->nvars; ++j) {
    zero_rows(m, j, rows);
    for (int r : rows) pairs.push_back(j), pairs.push_back(r);
  }
  const int count = static_cast<int>(pairs.size() / 2);
  if (count == 0) return 0;
  lp.zpairs = static_cast<int *>(std::malloc(sizeof(int) * (2 * static_cast<size_t>(count) + 1)));
  if (!lp.zpairs) return ZQERR_OUT_OF_MEMORY;
  std::copy(pairs.begin(), pairs.end(), lp.zpairs);
  lp.zpair_count = 0;
  // Column by column; a refused deletion keeps its column's zeros (and
  // leaves them out of the list, as nothing needs putting back).
  for (size_t t = 0; t < pairs.size();) {
    const int j = pairs[t];
    rows.clear();
    for (; t < pairs.size() && pairs[t] == j; t += 2) rows.push_back(pairs[t + 1]);
    if (bnb_ZQdeleteAj(bnb, j, static_cast<int>(rows.size()), rows.data()) != 0) continue;
    for (int r : rows) {
      lp.zpairs[2 * lp.zpair_count] = j, lp.zpairs[2 * lp.zpair_count + 1] = r;
      ++lp.zpair_count;
    }
  }
  return 0;
}

void tight_restore_stored_zeros(bnbdata *bnb) {
  lpdata &lp = bnb->lp;
  if (!lp.zpairs || lp.zpair_count <= 0 || !bnb->model) return;
  std::vector<int> rows;
  for (int t = 0; t < lp.zpair_count;) {
    const int j = lp.zpairs[2 * t];
    rows.clear();
    for (; t < lp.zpair_count && lp.zpairs[2 * t] == j; ++t) rows.push_back(lp.zpairs[2 * t + 1]);
    // Only the model: the copies leave zeros out.
    bnb_ZQmodifyAj(bnb, j, static_cast<int>(rows.size()), rows.data(), nullptr, 0);
  }
}
