// Storage capacity of a model: growing and trimming the column, row, matrix,
// quadratic and nonlinear arrays, and making free slots inside columns.
//
// Capacities are element counts. Per-column arrays hold nvars_alloc entries
// (starts one more); per-row arrays hold ncons_alloc + 1 entries, the extra
// one being the place the row arrays have always kept past the last row; the
// matrix entry arrays hold nnz_alloc + 1 entries.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "model/model.h"

namespace {

// Resize a block to n elements, zero-filling new elements past `old_n`; a
// null block is created. false when memory runs out (the block is kept).
template <typename T>
bool resize(T *&p, size_t n, size_t old_n) {
  // realloc with size 0 may free the block and return null, which would look like a failure; one
  // element avoids that.
  if (n == 0) n = 1;
  T *q = static_cast<T *>(std::realloc(p, n * sizeof(T)));
  if (!q) return false;
  // A block that did not exist has no old contents, so all of it is zeroed whatever count the
  // caller passed.
  if (!p) old_n = 0;
  if (n > old_n) std::memset(static_cast<void *>(q + old_n), 0, (n - old_n) * sizeof(T));
  p = q;
  return true;
}

// For optional arrays: a null pointer means the model doesn't use the feature, and it stays null
// and counts as success.
template <typename T>
bool resize_if(T *&p, size_t n, size_t old_n) {
  return !p || resize(p, n, old_n);
}

// Sets the column capacity to k. Growing extends every array present, shrinking stops at the
// columns in use, and a request of 0 on a model with capacity changes nothing.
int set_columns(ZQmodel *m, int k) {
  const size_t old = m->nvars_alloc;
  if (k > m->nvars_alloc) {
    const size_t K = k;
    // The starts need one entry more than the columns. With no earlier capacity the old count is
    // 0, so that the first start is zeroed as well.
    bool ok = resize(m->cost, K, old) && resize(m->acol_beg, K + 1, old ? old + 1 : 0) &&
              resize(m->lb, K, old) && resize(m->acol_len, K, old);
    if (ok) {
      const size_t from = m->ub ? old : 0;
      ok = resize(m->ub, K, from);
      // The zero fill of resize would fix new columns at 0, so their upper bounds are set to
      // infinity; the lower bounds keep the 0.
      if (ok) std::fill(m->ub + from, m->ub + K, ZQ_INFINITY);
    }
    if (ok && m->vartype) {
      // Types already stored for existing columns are kept even if they outnumber the recorded
      // capacity; entries from there on start as continuous.
      size_t vold = std::max<size_t>(old, m->nvars);
      ok = resize(m->vartype, std::max(K, vold), vold);
      if (ok) std::fill(m->vartype + vold, m->vartype + std::max(K, vold), 'C');
    }
    // qc_work holds two values per column, hence the doubled sizes. sc_pos is zeroed from the
    // current column count, not from the old capacity, which also wipes stale positions behind the
    // last column.
    ok = ok && resize_if(m->var_priority, K, old) && resize_if(m->var_start, K, old) &&
         resize_if(m->mip_var_start, K, old) && resize_if(m->nlp_len, K, old) &&
         resize_if(m->nlp_beg, K + 1, old + 1) && resize_if(m->nlp_obj_col, K, old) &&
         resize_if(m->nlp_obj_mark, K, old) && resize_if(m->colname_off, K + 1, old + 1) &&
         resize_if(m->qc_work, 2 * K, 2 * old) && resize_if(m->cone_of_col, K, old) &&
         resize_if(m->sc_pos, K, m->nvars) && resize_if(m->pivact_a, K, old);
    // Some arrays may already be longer here. That does no harm while nvars_alloc keeps the old
    // value, because the capacity only promises a minimum and a repeated call zeroes from the old
    // count again.
    if (!ok) return ZQERR_OUT_OF_MEMORY;
    m->nvars_alloc = k;
  } else if (k > 0 && std::max(m->nvars, k) < m->nvars_alloc) {
    // The columns in use set the floor: with 10 columns and a capacity of 100, a request of 4
    // trims to 10. Arrays missing from the list below, such as var_start and sc_pos, simply stay
    // longer than the capacity.
    const size_t t = std::max(m->nvars, k);
    bool ok = resize(m->cost, t, t) && resize(m->acol_beg, t + 1, t + 1) && resize(m->lb, t, t) &&
              resize(m->ub, t, t) && resize(m->acol_len, t, t) && resize_if(m->vartype, t, t) &&
              resize_if(m->nlp_len, t, t) && resize_if(m->nlp_beg, t + 1, t + 1) &&
              resize_if(m->nlp_obj_col, t, t) && resize_if(m->nlp_obj_mark, t, t) &&
              resize_if(m->colname_off, t + 1, t + 1) && resize_if(m->qc_work, 2 * t, 2 * t) &&
              resize_if(m->cone_of_col, t, t);
    if (!ok) return ZQERR_OUT_OF_MEMORY;
    m->nvars_alloc = static_cast<int>(t);
  }
  return 0;
}

// Sets the row capacity to k in the manner of set_columns, with every length one larger than the
// number of rows.
int set_rows(ZQmodel *m, int k) {
  const size_t old1 = static_cast<size_t>(m->ncons_alloc) + 1;
  if (k > m->ncons_alloc) {
    const size_t K1 = static_cast<size_t>(k) + 1;
    // Growing creates the range values when absent, filled with zeros, while trimming leaves a
    // null array null.
    bool ok = resize(m->rhs, K1, old1) && resize(m->rng_val, K1, old1) &&
              resize(m->contype, K1, old1) && resize_if(m->nlp_rowcnt, K1, old1) &&
              resize_if(m->rowname_off, K1, old1) && resize_if(m->qc_rowmap, K1, old1) &&
              resize_if(m->pivact_b, K1, old1);
    if (!ok) return ZQERR_OUT_OF_MEMORY;
    // The row map's length is recorded separately and must follow each resize, because code that
    // clears the map runs over exactly that length.
    if (m->qc_rowmap) m->qc_rowmap_len = k + 1;
    m->ncons_alloc = k;
  } else if (k > 0 && std::max(m->ncons, k) < m->ncons_alloc) {
    const size_t t1 = static_cast<size_t>(std::max(m->ncons, k)) + 1;
    bool ok = resize(m->rhs, t1, t1) && resize_if(m->rng_val, t1, t1) &&
              resize(m->contype, t1, t1) && resize_if(m->nlp_rowcnt, t1, t1) &&
              resize_if(m->rowname_off, t1, t1) && resize_if(m->qc_rowmap, t1, t1);
    if (!ok) return ZQERR_OUT_OF_MEMORY;
    if (m->qc_rowmap) m->qc_rowmap_len = static_cast<int>(t1);
    m->ncons_alloc = static_cast<int>(t1) - 1;
  }
  return 0;
}

int set_entries(ZQmodel *m, int k) {
  const size_t old = static_cast<size_t>(m->nnz_alloc) + 1;
  if (k > m->nnz_alloc) {
    if (!resize(m->arow, static_cast<size_t>(k) + 1, old) ||
        !resize(m->acoef, static_cast<size_t>(k) + 1, old))
      return ZQERR_OUT_OF_MEMORY;
    m->nnz_alloc = k;
  } else if (k > 0) {
    // The floor is the end of the last column, not the number of nonzeros, since free slots inside
    // columns lie before that end. With the end at 50 and a request of 20, t is 51 and 52 elements
    // are allocated.
    int t = (m->nvars > 0 && m->acol_beg) ? std::max(m->acol_beg[m->nvars], k) + 1 : 1;
    if (!resize(m->arow, static_cast<size_t>(t) + 1, old) ||
        !resize(m->acoef, static_cast<size_t>(t) + 1, old))
      return ZQERR_OUT_OF_MEMORY;
    m->nnz_alloc = t;
  }
  return 0;
}

// Sets the number of quadratic blocks that fit. The first allocation also creates the row map,
// sized by the row capacity; later ones touch the block arrays alone, and the map then follows
// set_rows.
int set_qc_blocks(ZQmodel *m, int k) {
  if (k == m->nqcrows_alloc) return 0;
  if (m->nqcrows_alloc == 0) {
    const size_t K = k;
    bool ok = resize(m->qc_cnt, K, 0) && resize(m->qc_row, K, 0) && resize(m->qc_beg, K, 0) &&
              resize(m->qc_conic, K, 0) &&
              resize(m->qc_rowmap, static_cast<size_t>(m->ncons_alloc) + 1, 0);
    if (!ok) return ZQERR_OUT_OF_MEMORY;
    m->qc_rowmap_len = m->ncons_alloc + 1;
    m->nqcrows_alloc = k;
    return 0;
  }
  k = std::max(k, m->nqcrows);
  // Zero gets this far only when no block is in use, so all quadratic storage can be released.
  if (k == 0) {
    freeQCmem(m);
    return 0;
  }
  const size_t old = m->nqcrows_alloc;
  bool ok = resize(m->qc_cnt, k, old) && resize(m->qc_row, k, old) && resize(m->qc_beg, k, old) &&
            resize(m->qc_conic, k, old);
  if (!ok) return ZQERR_OUT_OF_MEMORY;
  m->nqcrows_alloc = k;
  return 0;
}

int set_qc_terms(ZQmodel *m, int k) {
  // Terms belong to blocks, so without block storage there is nothing to size.
  if (m->nqcrows_alloc <= 0 || k == m->nqc_nnz_alloc) return 0;
  const size_t work = 2 * static_cast<size_t>(m->nvars_alloc);
  if (m->nqc_nnz_alloc == 0) {
    bool ok = resize(m->qc_entry_row, k, 0) && resize(m->qc_col1, k, 0) &&
              resize(m->qc_col2, k, 0) && resize(m->qc_val, k, 0) &&
              (m->qc_work || resize(m->qc_work, work, 0));
    if (!ok) return ZQERR_OUT_OF_MEMORY;
    m->nqc_nnz_alloc = k;
    return 0;
  }
  k = std::max(k, m->nqc_nnz);
  // Reached only when the model holds no terms. The pointers are nulled along with the capacity,
  // so that the next request takes the first-allocation branch.
  if (k == 0) {
    std::free(m->qc_entry_row), std::free(m->qc_col1), std::free(m->qc_col2);
    std::free(m->qc_val), std::free(m->qc_work);
    m->qc_entry_row = m->qc_col1 = m->qc_col2 = nullptr;
    m->qc_val = m->qc_work = nullptr;
    m->nqc_nnz_alloc = 0;
    return 0;
  }
  const size_t old = m->nqc_nnz_alloc;
  bool ok = resize(m->qc_entry_row, k, old) && resize(m->qc_col1, k, old) &&
            resize(m->qc_col2, k, old) && resize(m->qc_val, k, old) &&
            (m->qc_work || resize(m->qc_work, work, 0));
  if (!ok) return ZQERR_OUT_OF_MEMORY;
  m->nqc_nnz_alloc = k;
  return 0;
}

int set_nlp_entries(ZQmodel *m, int k) {
  // A request below the number of stored entries is ignored and reported as success. This also
  // means that a request of 0 gets past here only when no entry is stored.
  if (k == m->nnlp_nnz_alloc || k < m->nnlp_nnz) return 0;
  if (k == 0) {
    std::free(m->nlp_beg), std::free(m->nlp_len), std::free(m->nlp_pos), std::free(m->nlp_rowcnt);
    m->nlp_beg = m->nlp_len = m->nlp_pos = m->nlp_rowcnt = nullptr;
    m->nnlp_nnz = 0;
    m->nnlp_nnz_alloc = 0;
    return 0;
  }
  // The first allocation also creates the per-column starts and lengths and the per-row counts.
  // All zero, they describe a model in which no column has nonlinear entries.
  if (m->nnlp_nnz_alloc == 0 && !m->nlp_pos) {
    const size_t nv = m->nvars_alloc;
    bool ok = resize(m->nlp_beg, nv + 1, 0) && resize(m->nlp_len, nv, 0) &&
              resize(m->nlp_pos, k, 0) &&
              resize(m->nlp_rowcnt, static_cast<size_t>(m->ncons_alloc) + 1, 0);
    if (!ok) return ZQERR_OUT_OF_MEMORY;
  } else if (!resize(m->nlp_pos, k, m->nnlp_nnz_alloc)) {
    return ZQERR_OUT_OF_MEMORY;
  }
  m->nnlp_nnz_alloc = k;
  return 0;
}

}  // namespace

// Applies the requested capacities in turn; a negative one leaves that kind as it is. The first
// failure ends the sequence, and sizes already changed stay changed. Columns and rows come first
// because the later steps size arrays by their capacities, and blocks come before terms because
// set_qc_terms does nothing without them.
extern "C" ZQ_API int ZQsetProbAllocSizes(ZQmodel *model, int nvars_alloc, int ncons_alloc,
                                          int nqcblocks_alloc, int nnz_alloc, int nqcnnz_alloc,
                                          int nnlpnnz_alloc) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  int rc = 0;
  if (!rc && nvars_alloc >= 0) rc = set_columns(model, nvars_alloc);
  if (!rc && ncons_alloc >= 0) rc = set_rows(model, ncons_alloc);
  if (!rc && nnz_alloc >= 0) rc = set_entries(model, nnz_alloc);
  if (!rc && nqcblocks_alloc >= 0) rc = set_qc_blocks(model, nqcblocks_alloc);
  if (!rc && nqcnnz_alloc >= 0) rc = set_qc_terms(model, nqcnnz_alloc);
  if (!rc && nnlpnnz_alloc >= 0) rc = set_nlp_entries(model, nnlpnnz_alloc);
  return rc ? model_fail(model, rc) : 0;
}

extern "C" ZQ_API int ZQsetProbNameAllocSizes(ZQmodel *model, int len_colnames, int len_rownames) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // Grows one name buffer. The recorded size leaves out one extra byte, so a request of 100
  // allocates 101. Existing buffers are not shrunk, and new bytes are zero.
  auto grow = [](char *&buf, int &size, int request) {
    if (request <= 0) return 0;
    if (buf) {
      if (request < size) return 0;
      if (!resize(buf, static_cast<size_t>(request) + 1, static_cast<size_t>(size) + 1))
        return ZQERR_OUT_OF_MEMORY;
    } else {
      buf = static_cast<char *>(std::calloc(static_cast<size_t>(request) + 1, 1));
      if (!buf) return ZQERR_OUT_OF_MEMORY;
    }
    size = request;
    return 0;
  };
  int rc = grow(model->rowname_buf, model->rowname_size, len_rownames);
  if (!rc) rc = grow(model->colname_buf, model->colname_size, len_colnames);
  return rc ? model_fail(model, rc) : 0;
}

// Makes sure each column j has at least extra[j] free slots behind its entries, moving columns to
// the right where needed. It returns its code without recording it on the model, which is left to
// the callers.
int ZQaddEmptySpacesAcolumns2(ZQmodel *m, const int *extra) {
  if (!m || !extra) return ZQERR_ILLEGAL_NULL_POINTER;
  const int n = m->nvars;
  if (n <= 0) return 0;
  long long S = 0;
  for (int j = 0; j < n; ++j) {
    if (extra[j] <= 0) continue;
    // Slots already free behind the column count towards the request: asking for 3 with 2 free
    // adds 1. Summing in 64 bits keeps many large requests from wrapping.
    int room = m->acol_beg[j + 1] - m->acol_beg[j] - m->acol_len[j];
    if (extra[j] > room) S += extra[j] - room;
  }
  if (S == 0) return 0;
  const int end = m->acol_beg[n];
  const int c = std::max<long long>(m->nnz_alloc, end + S);
  const size_t old = static_cast<size_t>(m->nnz_alloc) + 1;
  // Both arrays get their room before any entry moves. If the second resize fails, the first is
  // merely longer than recorded and the matrix is unchanged.
  if (!resize(m->arow, static_cast<size_t>(c) + 1, old)) return ZQERR_OUT_OF_MEMORY;
  if (!resize(m->acoef, static_cast<size_t>(c) + 1, old)) return ZQERR_OUT_OF_MEMORY;
  m->nnz_alloc = c;
  long long e = end + S;
  // Columns only move right, so the last goes first, or it would be overwritten. Starts 0, 3, 5
  // with lengths 3, 2 and extra 2, 1 give e = 8: column 1 moves to 5 and ends at 8, column 0 stays
  // at 0 and ends at 5. The new starts are 0, 5, 8.
  for (int j = n - 1; j >= 0; --j) {
    const int beg = m->acol_beg[j], span = m->acol_beg[j + 1] - beg, len = m->acol_len[j];
    int shortfall = extra[j] > 0 ? extra[j] - (span - len) : 0;
    if (shortfall < 0) shortfall = 0;
    m->acol_beg[j + 1] = static_cast<int>(e);
    const int nb = static_cast<int>(e - span - shortfall);
    if (nb != beg) {
      // Old and new places may overlap, hence memmove. Just the entries in use are copied; the
      // contents of free slots have no meaning.
      std::memmove(m->arow + nb, m->arow + beg, sizeof(int) * len);
      std::memmove(m->acoef + nb, m->acoef + beg, sizeof(double) * len);
    }
    e = nb;
  }
  // ZQuseCuts calls this function to make room for the cuts themselves, so it saves cutpool_valid
  // before the call and restores it afterwards.
  model_cutpool_mark(m);
  if (m->stats && !model_in_any_solve_mode(m)) m->stats->complete = 1;
  return 0;
}

extern "C" ZQ_API int ZQaddEmptySpacesAcolumns(ZQmodel *model, const int *extra) {
  int rc = ZQaddEmptySpacesAcolumns2(model, extra);
  // A null model has nowhere to record the error, so its code is returned directly.
  return (rc && model) ? model_fail(model, rc) : rc;
}

extern "C" ZQ_API int ZQaddEmptySpacesNLPAcolumns(ZQmodel *m, const int *extra) {
  if (!m || !extra) return ZQERR_ILLEGAL_NULL_POINTER;
  const int n = m->nvars;
  if (n <= 0) return 0;
  long long P = 0;
  for (int j = 0; j < n; ++j) P += std::max(extra[j], 0);
  if (P == 0) return 0;
  const int used = m->nlp_beg ? m->nlp_beg[n] : m->nnlp_nnz;
  // The sum of the positive requests is an upper bound on what the columns gain below, so the
  // shifted positions fit.
  const int want = std::max<long long>(m->nnlp_nnz_alloc, P + used + 1);
  // This also creates the starts and lengths when the model had no nonlinear entries yet, which
  // the code below relies on.
  int rc = set_nlp_entries(m, want);
  if (rc) return model_fail(m, rc);
  // Each requesting column gains its shortfall against the free slots it has
  // in the linear matrix; later columns move right, the last first.
  long long gain_total = 0;
  for (int j = 0; j < n; ++j) {
    int room = m->acol_beg[j + 1] - m->acol_beg[j] - m->acol_len[j];
    if (extra[j] > room) gain_total += extra[j] - room;
  }
  long long e = m->nlp_beg[n] + gain_total;
  for (int j = n - 1; j >= 0; --j) {
    const int beg = m->nlp_beg[j], span = m->nlp_beg[j + 1] - beg, len = m->nlp_len[j];
    const int room = m->acol_beg[j + 1] - m->acol_beg[j] - m->acol_len[j];
    const int gain = extra[j] > room ? extra[j] - room : 0;
    m->nlp_beg[j + 1] = static_cast<int>(e);
    const int nb = static_cast<int>(e - span - gain);
    // The positions are offsets from the start of their matrix column, so they are moved without
    // being changed.
    if (nb != beg) std::memmove(m->nlp_pos + nb, m->nlp_pos + beg, sizeof(int) * len);
    e = nb;
  }
  return 0;
}
