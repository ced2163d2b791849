// Helpers shared by the cut pool's source files: storage measures, the
// row-sense update of inserted cuts, and the measures of a cut at a point.
#pragma once

#include "mip/pool/cutpool.h"
#include "mip/mip_state.h"

// Marks a change of the pool's cuts (terms, right-hand sides, senses,
// flags, the cut count or the cut order) for the kept scan measures.
inline void cp_touch(cutpool *p) { ++p->version; }

// Free term room of the cut rows (capacity minus terms in use).
int cp_free_nnz(const cutpool *p);
// Terms in use (the start after the last cut).
int cp_nnz_used(const cutpool *p);
// 1 when i is a cut of the pool.
inline bool cp_valid(const cutpool *p, int i) { return p && i >= 0 && i < p->ncuts; }
// Stored length of a cut, empty slots included.
inline int cp_len(const cutpool *p, int i) { return p->rows->starts[i + 1] - p->rows->starts[i]; }

// The in-place row-sense update of inserted cuts. A batch begins (growing the
// change buffer), records (row, sense) pairs, and ends by writing them to the
// model, the resident simplex work record and an outside solver.
struct cp_sense_batch {
  ZQmodel *model;  // model whose pool changes
  bool record;     // the buffer could hold the changes
  int count;       // pairs recorded
};
cp_sense_batch cp_sense_begin(ZQmodel *model);
void cp_sense_record(cp_sense_batch *b, int cut, char sense);
void cp_sense_end(cp_sense_batch *b);

// Changes of the cut count or of the per-column counts need the pool's rows
// out of use first; otherwise taking them out later would subtract the wrong
// amounts from the model's columns and rows.
inline void cp_leave_use(ZQmodel *model) {
  if (model->mip->cuts_in_use) ZQunuseCuts(model);
}

// Signed violation of cut i at x: a.x - b for 'L', b - a.x otherwise.
double cp_signed_violation(const cutpool *p, int i, const double *x);
// Largest |coefficient| over the stored terms of cut i.
double cp_stored_coefmax(const cutpool *p, int i);
// Before cuts marked 'N' are compacted away: moves the known row statuses of
// the cuts that stay down over those of the deleted ones in the solution
// block, and for each deleted cut whose row was nonbasic makes one basic
// column of its terms nonbasic, so the basis keeps one basic entry per row.
// Returns how many leading cuts have a known status afterwards, or -1 when
// the block holds no cut statuses (nothing changed).
int cp_shrink_cut_statuses(ZQmodel *model, const cutpool *p);
// Basic-row test of row r of the LP solution block.
bool cp_row_basic(const ZQmodel *model, int row);
// The solution block exists and its second status word is not UNLOADED.
bool cp_have_basis(const ZQmodel *model);
