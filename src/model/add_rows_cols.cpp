// Appending rows and columns to a loaded model. Every argument is checked
// before the first change, so a refused call leaves the model as it was.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/external_solver.h"
#include "model/model.h"
#include "model/model_names.h"

namespace {

bool row_letter_ok(char c) { return c == 'E' || c == 'L' || c == 'G' || c == 'N'; }
bool col_letter_ok(char c) { return c == 'C' || c == 'B' || c == 'I'; }

// Make room for `k` more names in a name store whose first `count` entries
// are in use; names are given (or empty). Creates the offsets when names are
// given and none exist (existing entries then share the empty name at 0).
int extend_name_store(char **buf, int **off, int *size, int count, int off_cap, int k,
                      char *const *names) {
  // With neither names nor a store the model stays unnamed. With a store but no names the new
  // entries still need offsets, so they go on below and get empty names.
  if (!names && !*off) return 0;
  if (!*off) {
    *off = static_cast<int *>(std::calloc(static_cast<size_t>(off_cap) + 1, sizeof(int)));
    if (!*off) return ZQERR_OUT_OF_MEMORY;
  }
  int used = model_names_used(*buf, *off, count);
  if (count > 0 && !*buf) used = 0;
  // Entries without names all point at offset 0, so one byte must hold their terminator. With 2
  // unnamed entries and new names "AB" and "", used is 1, the offsets of entries 2 and 3 become 1
  // and 4, and the closing offset is 5.
  if (count > 0 && used == 0) used = 1;  // the shared empty name of unnamed entries
  long long add = 0;
  for (int i = 0; i < k; ++i) add += (names ? std::strlen(names[i]) : 0) + 1;
  long long need = used + add;
  // The size kept is one less than the bytes allocated. The buffer grows before any name or offset
  // is written, so a failed realloc leaves the old names readable.
  if (!*buf || need >= *size) {
    size_t bytes = static_cast<size_t>(need) + 1;
    char *b = static_cast<char *>(std::realloc(*buf, bytes));
    if (!b) return ZQERR_OUT_OF_MEMORY;
    if (!*buf) std::memset(b, 0, bytes);
    *buf = b;
    *size = static_cast<int>(need);
  }
  if (count > 0 && used == 1) (*buf)[0] = '\0';
  int at = used;
  for (int i = 0; i < k; ++i) {
    const char *nm = names ? names[i] : "";
    size_t len = std::strlen(nm);
    (*off)[count + i] = at;
    std::memcpy(*buf + at, nm, len + 1);
    at += static_cast<int>(len) + 1;
  }
  (*off)[count + k] = at;
  return 0;
}

// Runs the solver-memory release around a structural forward to the external
// back end: the relay (when present) keeps its model, which survives the release.
template <typename Fn>
int forward_structural(ZQmodel *m, Fn relay_present, int (*call)(ZQmodel *, ZQxsolver *, void *),
                       void *args) {
  // The back end is called before the release. Its handle is then hidden from ZQfreeSolverMemory
  // by setting ext_model to null, and put back afterwards. The release runs even when the call
  // failed, and the call's code is still returned.
  ZQxsolver *xs = model_xsolver(m);
  int rc = 0;
  if (m->ext_model && xs && relay_present(xs)) {
    rc = call(m, xs, args);
    void *h = m->ext_model;
    m->ext_model = nullptr;
    ZQfreeSolverMemory(m);
    m->ext_model = h;
  } else {
    ZQfreeSolverMemory(m);
  }
  return rc;
}

// Carries the arguments through the void pointer of forward_structural: its callback is a plain
// function pointer, so the lambda that unpacks them cannot capture anything. The arrays stay the
// caller's and are only borrowed for the call.
struct add_rows_args {
  int k;
  const char *types;
  char **names;
  const int *beg;
  const double *coef;
  const int *cols;
  const double *rhs;
};

struct add_cols_args {
  int k;
  const char *types;
  char **names;
  const int *beg;
  const int *len;
  const double *coef;
  const int *rows;
  const double *cost, *lb, *ub;
};

// Provides three blocks of nvars ints for ZQaddConstraints: counts, marks and a list of touched
// columns. An array that is long enough is returned without clearing, so whoever used it must
// leave its counts and marks at zero. At least one int is allocated, so that null means out of
// memory even with no columns.
int grow_mark_work(ZQmodel *m) {
  const int need = 3 * m->nvars;
  if (m->mark_work && m->mark_work_len >= need) return 0;
  std::free(m->mark_work);
  m->mark_work = static_cast<int *>(std::calloc(std::max(need, 1), sizeof(int)));
  m->mark_work_len = m->mark_work ? need : 0;
  return m->mark_work ? 0 : ZQERR_OUT_OF_MEMORY;
}

// Used on the error paths of ZQaddConstraints: counts may be left half filled there, and dropping
// the array makes the next call start from a zeroed one.
void release_mark_work(ZQmodel *m) {
  std::free(m->mark_work);
  m->mark_work = nullptr;
  m->mark_work_len = 0;
}

}  // namespace

extern "C" ZQ_API int ZQaddConstraints(ZQmodel *model, int k, const char *types, char **names,
                                       const int *beg, const double *coef, const int *cols,
                                       const double *rhs) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmodel *const m = model;
  // A k of 0 is not returned early here, unlike in ZQaddVariables: the loops do nothing, but the
  // bookkeeping and the solver release still run.
  if (k < 0) return model_fail(m, ZQERR_VALUE_OUT_OF_RANGE);
  if (beg && (!coef || !cols)) return model_fail(m, ZQERR_ILLEGAL_NULL_POINTER);
  for (int i = 0; types && i < k; ++i)
    if (!row_letter_ok(types[i])) return model_fail(m, ZQERR_BAD_CONSTRAINT_TYPE);
  for (int i = 0; names && i < k; ++i)
    if (!names[i]) return model_fail(m, ZQERR_ILLEGAL_NULL_POINTER);
  const int n = m->nvars, rows = m->ncons;
  if (beg && k > 0) {
    // beg holds k + 1 starts, and equal neighbours mean an empty row. This has to pass before the
    // coefficients are checked, because that check walks the ranges beg gives.
    for (int i = 0; i < k; ++i)
      if (beg[i] < 0 || beg[i + 1] < beg[i]) return model_fail(m, ZQERR_ERROR_IN_INPUT);
    if (int rc = model_check_column_values(m, "coefficients", k, beg, nullptr, coef)) return rc;
    if (int rc = grow_mark_work(m)) return model_fail(m, rc);
  }
  if (int rc = model_check_values(m, "right-hand sides", k, rhs, false)) return rc;
  int *count = nullptr, *dup = nullptr, *touched = nullptr;
  if (beg && k > 0) {
    count = m->mark_work;
    dup = count + n;
    touched = count + 2 * n;
  }
  int ntouched = 0;
  int bad = 0;
  // One pass checks the indices and sizes the growth. count adds up the new entries of a column
  // over all rows, dup marks the columns of the current row, and touched lists a column at its
  // first entry. Rows with columns {0, 2} and {2} give count[0] = 1, count[2] = 2 and touched =
  // {0, 2}.
  for (int i = 0; count && i < k && !bad; ++i) {
    for (int p = beg[i]; p < beg[i + 1]; ++p) {
      int j = cols[p];
      if (j < 0 || j >= n) {
        bad = ZQERR_INDEX_OUT_OF_RANGE;
        break;
      }
      if (count[j]++ == 0) touched[ntouched++] = j;
      if (++dup[j] > 1) bad = ZQERR_INDEX_DUPLICATE;
    }
    // Clears only the marks this row may have set, so the same column may appear again in the next
    // row. The range test is needed because the row may have stopped at a bad index.
    for (int p = beg[i]; p < beg[i + 1]; ++p)
      if (cols[p] >= 0 && cols[p] < n) dup[cols[p]] = 0;
  }
  if (bad) {
    release_mark_work(m);
    return model_fail(m, bad);
  }

  // Storage first; growth that fails leaves the content as it was.
  int rc = 0;
  // The 100 spare rows keep a run of single-row calls from resizing each time. This comes before
  // the name store, which takes its offset capacity from ncons_alloc.
  if (rows + k > m->ncons_alloc) rc = ZQsetProbAllocSizes(m, -1, rows + k + 100, -1, -1, -1, -1);
  if (!rc)
    rc = extend_name_store(&m->rowname_buf, &m->rowname_off, &m->rowname_size, rows, m->ncons_alloc,
                           k, names);
  if (!rc && ntouched > 0) {
    bool short_any = false;
    for (int t = 0; t < ntouched; ++t) {
      int j = touched[t];
      // The room of a column is the gap between its last entry and the next column's start. A
      // column starting at 10 with length 4, followed by one starting at 16, has 2 free places, so
      // 3 new entries do not fit.
      if (count[j] > m->acol_beg[j + 1] - m->acol_beg[j] - m->acol_len[j]) short_any = true;
    }
    if (short_any) {
      // The request array must cover every column: untouched ones ask for 0.
      rc = ZQaddEmptySpacesAcolumns2(m, count);
    }
  }
  // Must wait until the space request has read count. Wiping just the touched columns restores the
  // zeros the next call relies on without a pass over all columns.
  for (int t = 0; t < ntouched; ++t) count[touched[t]] = 0;
  if (rc) {
    release_mark_work(m);
    return model_fail(m, rc);
  }
  for (int i = 0; i < k; ++i) {
    const int p = rows + i;
    m->rhs[p] = rhs ? rhs[i] : 0.0;
    if (m->rng_val) m->rng_val[p] = 0.0;
    m->contype[p] = types ? types[i] : 'E';
    if (m->qc_rowmap) m->qc_rowmap[p + 1] = 0;
    if (m->nlp_rowcnt) m->nlp_rowcnt[p] = 0;
    if (m->pivact_b) m->pivact_b[p] = 0;
  }
  // Each entry goes to the first free place of its column, and acol_len moves on at once, so two
  // new rows meeting in one column take consecutive places. The starts are read afresh since the
  // space request may have moved them. New row numbers exceed all existing ones, so a column in
  // row order stays so if the input rows are taken in turn.
  for (int i = 0; beg && i < k; ++i)
    for (int p = beg[i]; p < beg[i + 1]; ++p) {
      const int j = cols[p];
      const int at = m->acol_beg[j] + m->acol_len[j]++;
      m->arow[at] = rows + i;
      m->acoef[at] = coef[p];
      ++m->nnz_used;
      ++m->nnz;
    }

  // Bookkeeping.
  model_status_mark(m);
  m->ncons = rows + k;
  ZQfreeRowMemory(m);
  ZQdeleteJacobian(m);
  int result = 0;
  // A failure here is kept, not returned: the rows are already in the model, so the remaining
  // bookkeeping must still be done. The first error is the one reported at the end.
  if (m->sol) result = ZQreallocateSolution(m);
  ZQfreeNLPSolverMemory(m);
  if (ZQsol *s = m->sol) {
    s->model_status = ZQ_STATUS_LOADED;
    // An existing basis is extended: a status of 0 or more means basic, so every new row enters as
    // basic. With 3 basic entries for 3 rows, 2 more rows give 5 for 5. The nrows_alloc limit
    // keeps the writes inside the array if the resize failed.
    if (s->basic_status == ZQ_STATUS_BASIC_OPTIMAL || s->basic_status == ZQ_STATUS_LOADED) {
      s->basic_status = ZQ_STATUS_LOADED;
      for (int i = rows; i < rows + k && i < s->nrows_alloc; ++i) s->rbas[i] = i;
    }
    if (s->primal_status != ZQ_STATUS_UNLOADED) s->primal_status = ZQ_STATUS_UNKNOWN;
    s->method = 0;
  }
  model_mip_solution_drop(m);
  model_presolve_drop(m);
  add_rows_args args{k, types, names, beg, coef, cols, rhs};
  int ext = forward_structural(
      m, [](ZQxsolver *xs) { return xs->add_rows != nullptr; },
      [](ZQmodel *mm, ZQxsolver *xs, void *v) {
        auto *a = static_cast<add_rows_args *>(v);
        return xs->add_rows(mm, mm->ext_model, a->k, a->types, nullptr, a->beg, a->coef, a->cols,
                            a->rhs);
      },
      &args);
  if (!result) result = ext;
  model_structure_drop(m);
  model_cutpool_mark(m);
  model_stats_mark(m);
  // An error at this point does not take the rows back; ncons already counts them.
  if (result) {
    release_mark_work(m);
    return model_fail(m, result);
  }
  return 0;
}

extern "C" ZQ_API int ZQaddVariables(ZQmodel *model, int k, const char *types, char **names,
                                     const int *beg, const int *len, const double *coef,
                                     const int *rowidx, const double *cost, const double *lb,
                                     const double *ub) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (k < 0) return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
  if (k < 1) return 0;
  ZQmodel *const m = model;
  const int n = m->nvars, rows = m->ncons;
  if (beg && (!coef || !rowidx)) return model_fail(m, ZQERR_ILLEGAL_NULL_POINTER);
  for (int j = 0; types && j < k; ++j)
    if (!col_letter_ok(types[j])) return model_fail(m, ZQERR_PARAMETER_OUT_OF_RANGE);
  for (int j = 0; names && j < k; ++j)
    if (!names[j]) return model_fail(m, ZQERR_ILLEGAL_NULL_POINTER);
  long long E = 0;
  if (beg) {
    // Row indices must name existing rows, once per column.
    int *seen = static_cast<int *>(std::calloc(std::max(rows, 1), sizeof(int)));
    if (!seen) return model_fail(m, ZQERR_OUT_OF_MEMORY);
    int bad = 0;
    for (int j = 0; j < k && !bad; ++j) {
      const int b = beg[j];
      const int cnt = len ? len[j] : beg[j + 1] - b;
      // beg needs k + 1 entries even when len is given, because the next start limits the length.
      // Starts 0 and 5 with length 3 use entries 0 to 2 and ignore 3 and 4.
      if (b < 0 || cnt < 0 || (len && beg[j + 1] < b) || (len && cnt > beg[j + 1] - b)) {
        bad = len ? ZQERR_BAD_COLUMN_LENGTHS : ZQERR_BAD_COLUMN_BEGINS;
        break;
      }
      for (int p = b; p < b + cnt; ++p) {
        const int r = rowidx[p];
        if (r < 0 || r >= rows) {
          bad = ZQERR_INDEX_OUT_OF_RANGE;
          break;
        }
        // The stamp is the column number plus one, so 0 means never seen and nothing is cleared
        // between columns. Row 4 stamped 1 by column 0 is accepted in column 1, which stamps it 2;
        // meeting it again there is a duplicate.
        if (seen[r] == j + 1) {
          bad = ZQERR_INDEX_DUPLICATE;
          break;
        }
        seen[r] = j + 1;
      }
      E += cnt;
    }
    std::free(seen);
    if (bad) return model_fail(m, bad);
    if (int rc = model_check_column_values(m, "coefficients", k, beg, len, coef)) return rc;
  }
  if (int rc = model_check_values(m, "costs", k, cost, false)) return rc;
  if (int rc = model_check_values(m, "lower bounds", k, lb, true)) return rc;
  if (int rc = model_check_values(m, "upper bounds", k, ub, true)) return rc;

  int rc = 0;
  if (n + k > m->nvars_alloc) rc = ZQsetProbAllocSizes(m, n + k + 100, -1, -1, -1, -1, -1);
  // The type array appears only once types are given. It is filled with 'C' over the whole
  // capacity, so the existing columns become continuous explicitly.
  if (!rc && types && !m->vartype) {
    const int cap = std::max(m->nvars_alloc, n + k);
    m->vartype = static_cast<char *>(std::malloc(cap));
    if (!m->vartype)
      rc = ZQERR_OUT_OF_MEMORY;
    else
      std::memset(m->vartype, 'C', cap);
  }
  // The new entries start where the storage of the last column ends, gaps included, so the need is
  // measured from acol_beg[n] and not from the entry count. With U = 500 and E = 20, growth asks
  // for 500 + 20 + 1000 + 100 = 1620 places.
  const int U = (n > 0 && m->acol_beg) ? m->acol_beg[n] : 0;
  if (!rc && (m->nnz_alloc == 0 || m->nnz_alloc < U + E)) {
    long long want = U + E + std::max<long long>(E, 1000) + 100;
    rc = ZQsetProbAllocSizes(m, -1, -1, -1, static_cast<int>(want), -1, -1);
  }
  if (!rc)
    rc = extend_name_store(&m->colname_buf, &m->colname_off, &m->colname_size, n, m->nvars_alloc, k,
                           names);
  if (rc) return model_fail(m, rc);

  // Each column's start is set by the one before it, so an empty model needs the first start
  // written here.
  if (n == 0) m->acol_beg[0] = 0;
  for (int j = 0; j < k; ++j) {
    const int p = n + j;
    if (m->nlp_obj_mark) m->nlp_obj_mark[p] = 0;
    if (m->nlp_len) m->nlp_len[p] = 0;
    if (m->nlp_beg) m->nlp_beg[p + 1] = m->nlp_beg[p];
    if (m->cone_of_col) m->cone_of_col[p] = 0;
    m->cost[p] = cost ? cost[j] : 0.0;
    // Bounds beyond ZQ_INFINITY, IEEE infinities included, are cut to it, so later comparisons
    // with that constant recognise them. Without arrays a column ranges from 0 upward.
    m->lb[p] = lb ? std::max(lb[j], -ZQ_INFINITY) : 0.0;
    m->ub[p] = ub ? std::min(ub[j], ZQ_INFINITY) : ZQ_INFINITY;
    if (m->vartype) m->vartype[p] = types ? types[j] : 'C';
    if (m->var_priority) m->var_priority[p] = 0;
    if (m->var_start) m->var_start[p] = 0.0;
    if (m->mip_var_start) m->mip_var_start[p] = 0.0;
    if (m->sc_pos) m->sc_pos[p] = 0;
    if (m->pivact_a) m->pivact_a[p] = 0;
    int cnt = 0;
    if (beg) {
      const int b = beg[j];
      cnt = len ? len[j] : beg[j + 1] - b;
      std::memcpy(m->arow + m->acol_beg[p], rowidx + b, sizeof(int) * cnt);
      std::memcpy(m->acoef + m->acol_beg[p], coef + b, sizeof(double) * cnt);
    }
    m->acol_len[p] = cnt;
    // Columns are packed without a gap, so a row added later that meets one of them makes
    // ZQaddConstraints ask for space.
    m->acol_beg[p + 1] = m->acol_beg[p] + cnt;
    m->nnz_used += cnt;
    m->nnz += cnt;
  }

  // Bookkeeping. A model built by additions alone counts as loaded.
  model_status_mark(m);
  // The entries were copied in the caller's order, which need not be ascending by row.
  m->acol_sorted = 0;
  m->nvars = n + k;
  if (m->sol) {
    m->sol->model_status = ZQ_STATUS_LOADED;
    ZQreallocateSolution(m);
  }
  // While a tree search runs, its solution and start data are kept, which is why the loop above
  // also pads mip_var_start. Otherwise the start values are dropped, pointers and counts together.
  if (!model_in_mip(m)) {
    if (m->mipsol) ZQmipreallocateSolution(m);
    std::free(m->mip_var_start);
    m->mip_var_start = nullptr;
    std::free(m->var_start_part_idx), std::free(m->var_start_part_val);
    std::free(m->mip_var_start_part_idx), std::free(m->mip_var_start_part_val);
    m->var_start_part_idx = m->mip_var_start_part_idx = nullptr;
    m->var_start_part_val = m->mip_var_start_part_val = nullptr;
    m->nvar_start_part = m->nmip_var_start_part = 0;
  }
  if (m->gopsol) ZQgopreallocateSolution(m);
  std::free(m->var_start);
  m->var_start = nullptr;
  ZQfreeNLPSolverMemory(m);
  if (ZQsol *s = m->sol) {
    // New columns enter nonbasic, so the number of basic entries still matches the rows. The
    // finite bound nearer zero is taken, the lower one on a tie: bounds -10 and 3 give ATUP, 0 and
    // infinity give ATLO, and two infinite bounds give FNUL. These are statuses check_basis
    // accepts for such bounds.
    if (s->basic_status == ZQ_STATUS_BASIC_OPTIMAL || s->basic_status == ZQ_STATUS_LOADED) {
      s->basic_status = ZQ_STATUS_LOADED;
      for (int p = n; p < n + k && p < s->ncols_alloc; ++p) {
        const double l = m->lb[p], u = m->ub[p];
        int st;
        if (l <= -ZQ_INFINITY || std::abs(l) > std::abs(u))
          st = u >= ZQ_INFINITY ? ZQ_BASTYPE_FNUL : ZQ_BASTYPE_ATUP;
        else
          st = ZQ_BASTYPE_ATLO;
        s->cbas[p] = st;
      }
    }
    if (s->primal_status != ZQ_STATUS_UNLOADED) s->primal_status = ZQ_STATUS_UNKNOWN;
    if (s->model_status != ZQ_STATUS_UNLOADED) s->model_status = ZQ_STATUS_UNKNOWN;
  }
  m->qc_conic_test = 0;
  ZQfreevarHashMemory(m);
  ZQfreeRowMemory(m);
  ZQdeleteJacobian(m);
  model_mip_solution_drop(m);
  model_presolve_drop(m);
  add_cols_args args{k, types, names, beg, len, coef, rowidx, cost, lb, ub};
  // The back end gets the caller's original arrays, with bounds not cut to ZQ_INFINITY, and null
  // in place of the names.
  int ext = forward_structural(
      m, [](ZQxsolver *xs) { return xs->add_cols != nullptr; },
      [](ZQmodel *mm, ZQxsolver *xs, void *v) {
        auto *a = static_cast<add_cols_args *>(v);
        return xs->add_cols(mm, mm->ext_model, a->k, a->types, nullptr, a->beg, a->len, a->coef,
                            a->rows, a->cost, a->lb, a->ub);
      },
      &args);
  ZQdeleteBlockInfo(&m->blockinfo);
  model_cutpool_mark(m);
  model_stats_mark(m);
  // As with rows, a failing back end is reported while the columns stay in the model.
  return ext ? model_fail(m, ext) : 0;
}
