// Reversible diagonal shifts of quadratic blocks and the repair of
// non-convex quadratic rows by such a shift.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "model/model.h"
#include "tarvo.h"

namespace {

bool has_qdata(const ZQmodel *m) { return m->nqcrows > 0 && m->nqc_nnz > 0 && m->qc_rowmap; }

// Block index of row r (-1 the objective), -1 when the row owns no block.
int qshift_block_of(const ZQmodel *m, int r) {
  if (r < -1 || r >= m->ncons || r + 1 >= m->qc_rowmap_len) return -1;
  const int b = m->qc_rowmap[r + 1] - 1;
  if (b < 0 || b >= m->nqcrows) return -1;
  return b;
}

// Slot of the shift record holding row r's shift, -1 when none. Slot b is
// block b's own; each slot is tagged with its row so that a record written
// before the blocks were reordered or compressed is still read correctly.
int qshift_find_slot(const ZQmodel *m, int b, int r) {
  if (!m->qc_shift || !m->qc_shift_row) return -1;
  if (b < m->qc_shift_len && m->qc_shift_row[b] == r + 2) return b;
  for (int s = 0; s < m->qc_shift_len; ++s)
    if (m->qc_shift_row[s] == r + 2) return s;
  return -1;
}

// Slot to write row r's shift to: its current slot, else block b's own slot
// when free, else any free slot; the record is created or grown (zeroed) as
// needed. -1 when memory runs out (the record is then unchanged).
int qshift_claim_slot(ZQmodel *m, int b, int r) {
  const int found = qshift_find_slot(m, b, r);
  if (found >= 0) return found;
  if (b < m->qc_shift_len && m->qc_shift_row[b] == 0) return b;
  for (int s = 0; s < m->qc_shift_len; ++s)
    if (m->qc_shift_row[s] == 0) return s;
  int len = m->nqcrows_alloc > m->nqcrows ? m->nqcrows_alloc : m->nqcrows;
  if (len <= b) len = b + 1;
  if (len <= m->qc_shift_len) len = m->qc_shift_len + 1;
  const size_t n = static_cast<size_t>(len);
  auto *val = static_cast<double *>(std::realloc(m->qc_shift, n * sizeof(double)));
  if (!val) return -1;
  m->qc_shift = val;
  auto *tag = static_cast<int *>(std::realloc(m->qc_shift_row, n * sizeof(int)));
  if (!tag) return -1;  // the grown value array alone is harmless
  m->qc_shift_row = tag;
  const size_t old = static_cast<size_t>(m->qc_shift_len);
  std::memset(val + old, 0, (n - old) * sizeof(double));
  std::memset(tag + old, 0, (n - old) * sizeof(int));
  m->qc_shift_len = len;
  return b < len && tag[b] == 0 ? b : static_cast<int>(old);
}

void add_to_diagonal(ZQmodel *m, int b, double x) {
  const int beg = m->qc_beg[b], end = beg + m->qc_cnt[b];
  for (int p = beg; p < end; ++p)
    if (m->qc_col1[p] == m->qc_col2[p]) m->qc_val[p] += x;
}

int print_level(ZQmodel *m) {
  int level = 0;
  ZQI_get_base_printlevel(m, &level);
  return level;
}

const char *qtype_text(int t) {
  switch (t) {
    case 2:
      return "positive definite";
    case 3:
      return "negative definite";
    case 4:
      return "positive semidefinite";
    case 5:
      return "negative semidefinite";
    default:
      return "indefinite";
  }
}

}  // namespace

extern "C" ZQ_API int ZQaddQCShift(ZQmodel *model, int row, double shift) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!has_qdata(model)) return ZQERR_QUADRATIC_DATA_NOT_LOADED;
  const int b = qshift_block_of(model, row);
  if (b < 0) return ZQERR_INFO_NOT_AVAILABLE;
  // A variable of the block without a stored diagonal entry cannot take the
  // shift in place, so the block is refused as a whole.
  const int beg = model->qc_beg[b], end = beg + model->qc_cnt[b];
  int diag = 0, vars = 0;
  try {
    std::vector<int> seen(static_cast<size_t>(model->nvars > 0 ? model->nvars : 1), 0);
    for (int p = beg; p < end; ++p) {
      const int i = model->qc_col1[p], j = model->qc_col2[p];
      if (i == j) ++diag;
      for (const int k : {i, j})
        if (k >= 0 && k < model->nvars && !seen[static_cast<size_t>(k)]) {
          seen[static_cast<size_t>(k)] = 1;
          ++vars;
        }
    }
  } catch (const std::exception &) {  // bad_alloc, length_error
    return ZQERR_OUT_OF_MEMORY;
  }
  if (diag != vars) {
    ZQlogmod(model, 1, "\nWARNING: Qmatrix has implict zeros at %d diagonals. Terminating.",
             vars - diag);
    return ZQERR_NOT_SUPPORTED;
  }
  const int s = qshift_claim_slot(model, b, row);
  if (s < 0) return ZQERR_OUT_OF_MEMORY;
  add_to_diagonal(model, b, shift);
  // The slot keeps the last shift added, not a running sum.
  model->qc_shift[s] = shift;
  model->qc_shift_row[s] = row + 2;
  return 0;
}

extern "C" ZQ_API int ZQresetQCShift(ZQmodel *model, int row) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!has_qdata(model)) return ZQERR_QUADRATIC_DATA_NOT_LOADED;
  if (!model->qc_shift) return 0;
  const int b = qshift_block_of(model, row);
  if (b < 0) return ZQERR_INFO_NOT_AVAILABLE;
  const int s = qshift_find_slot(model, b, row);
  if (s < 0) return 0;
  add_to_diagonal(model, b, -model->qc_shift[s]);
  model->qc_shift[s] = 0.0;
  model->qc_shift_row[s] = 0;
  return 0;
}

extern "C" ZQ_API int ZQgetQCShift(ZQmodel *model, int row, double *shift) {
  if (!model || !shift) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!has_qdata(model)) return ZQERR_QUADRATIC_DATA_NOT_LOADED;
  const int b = qshift_block_of(model, row);
  if (b < 0) return ZQERR_INFO_NOT_AVAILABLE;
  const int s = qshift_find_slot(model, b, row);
  *shift = s < 0 ? 0.0 : model->qc_shift[s];
  return 0;
}

extern "C" ZQ_API int ZQrepairQterms(ZQmodel *model, int count, int *rows) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (count == 0 || (rows && count < 0)) return ZQERR_ERROR_IN_INPUT;
  const int level = print_level(model);
  int sense = ZQ_MIN;
  model_get_int_param(model, ZQ_IPARAM_OBJSENSE, &sense);

  std::vector<int> list, types;
  int total = count;
  try {
    if (rows) {
      list.assign(rows, rows + count);
      ZQlogmod(model, level, "\nChecking for Q terms in %d rows", count);
    } else {
      int m = 0;
      const int rc = model_get_info(model, ZQ_IINFO_NUM_CONS, &m);
      if (rc) return rc;
      total = m;
      list.reserve(static_cast<size_t>(m) + 1);
      for (int r = -1; r < m; ++r) list.push_back(r);
      ZQlogmod(model, level, "\nChecking for Q terms in %d rows, %d obj", m, 1);
    }
    types.assign(list.size(), 0);
  } catch (const std::exception &) {  // bad_alloc, length_error
    return ZQERR_OUT_OF_MEMORY;
  }

  const int nlist = static_cast<int>(list.size());
  int rc = ZQcheckQterms(model, nlist, list.data(), types.data());
  ZQlogmod(model, level, "\nDone..\n");
  if (rc) return rc;

  char which[3] = {'L', 'A', '\0'};
  if (sense == ZQ_MIN) which[0] = 'S';

  int without_q = 0;
  for (int t = 0; t < nlist; ++t) {
    const int row = list[static_cast<size_t>(t)];
    char desc[32];
    if (row == -1)
      std::strcpy(desc, "the objective function");
    else
      std::snprintf(desc, sizeof desc, "constraint %d", row);
    const int type = types[static_cast<size_t>(t)];
    if (type == 0) {
      ++without_q;
      continue;
    }
    ZQlogmod(model, level, "\nDetected the Qmatrix in %s to be %s..", desc, qtype_text(type));
    if (type != 1) continue;
    double lambda = 0.0;
    const int erc = ZQgetQCEigs(model, row, which, &lambda, nullptr, 1, 0, 0.0, 0);
    if (erc) {
      ZQlogmod(model, level, "\nFailed to compute shift, error: %d", erc);
      continue;
    }
    const double shift = -lambda * 1.000001;
    ZQlogmod(model, level, "\nShifting the diagonal in %s by %g (%s)", desc, shift, "x");
    const int src = ZQaddQCShift(model, row, shift);
    if (src) {
      char text[1024] = "";
      ZQgetErrorMessage(model->env, src, text);
      ZQlogmod(model, level, "\nFailed to shift diagonals of Qmatrix in %s", desc);
      ZQlogmod(model, level, "\nError %d: %s", src, text);
      continue;
    }
    ZQlogmod(model, level, "\nApplied a diagonal shift of %g to Qmatrix in %s", shift, desc);
    // A failing re-check leaves the row counted as indefinite.
    int one_row = row, now = 1;
    if (ZQcheckQterms(model, 1, &one_row, &now) != 0) now = 1;
    types[static_cast<size_t>(t)] = now;
    const bool repaired = (now == 2 && sense == ZQ_MIN) || (now == 3 && sense == ZQ_MAX) ||
                          (sense != ZQ_MIN && sense != ZQ_MAX);
    if (repaired)
      ZQlogmod(model, level, "\nDiagonal shift succeeded in repairing the Qmatrix.");
    else
      ZQlogmod(model, level, "\nWARNING: Diagonal shift failed to repair the Qmatrix, skipping.");
    ZQlogmod(model, level, "\nRepaired %s, it is %s..", desc, qtype_text(now));
  }
  if (without_q > total)
    ZQlogmod(model, level, "\nThere are no Qmatrix in the model (total rows scanned: %d).",
             without_q);
  else
    ZQlogmod(model, level, "\nThere are no Qmatrix in other constraints (total rows scanned: %d).",
             without_q);

  ZQlogmod(model, level, "\n\nChecking convexity of model..");
  rc = ZQcheckConvexity(model);
  ZQlogmod(model, level, "\nDone..(%d)", rc);
  return rc;
}
