// Row-wise listing of a model's column-wise matrix for the text writers.
#include "io/row_listing.h"

#include "model/model.h"

// A counting sort: row counts become begins by a running sum, and each entry then takes its row's
// next free slot.
void io_build_row_listing(const ZQmodel *m, RowListing &rl) {
  const int rows = m->ncons, cols = m->nvars;
  rl.beg.assign(static_cast<size_t>(rows) + 1, 0);
  for (int j = 0; j < cols; ++j)
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k)
      ++rl.beg[static_cast<size_t>(m->arow[k]) + 1];
  // Rows with 2, 0 and 3 entries arrive as 0 2 0 3 and leave as 0 2 2 5.
  for (int i = 0; i < rows; ++i)
    rl.beg[static_cast<size_t>(i) + 1] += rl.beg[static_cast<size_t>(i)];
  rl.col.resize(static_cast<size_t>(rl.beg.back()));
  rl.pos.resize(rl.col.size());
  // A moving copy, since beg must keep the row starts.
  std::vector<int> next(rl.beg.begin(), rl.beg.end() - 1);
  for (int j = 0; j < cols; ++j)
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k) {
      const size_t p = static_cast<size_t>(next[static_cast<size_t>(m->arow[k])]++);
      rl.col[p] = j;
      rl.pos[p] = k;
    }
}
