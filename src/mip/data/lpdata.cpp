// Allocation, light set-up and release of the lpdata working record. The
// allocation reads the model through the model data interface: dimensions,
// quadratic, conic, semidefinite and instruction-list marks, the objective as
// a sparse list, the sense letters and the matrix in both orientations (the
// column copy rebuilt from the row copy so every column lists its rows in
// ascending order). Per-row and per-column int arrays live in one int block
// to keep allocations few. Any failure frees and clears the record.
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "model/model_access.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_internal.h"
#include "model/model_lmat.h"
#include "tarvo.h"

namespace {

// Dimensions as ZQgetDimensions reports them.
struct model_dims {
  int n, m, ncone, nnz, nqc, ncone_nnz, nnlp, nnlp_obj;
};

int read_dims(ZQmodel *model, model_dims *d) {
  int l1, l2, l3;
  return ZQgetDimensions(model, &d->n, &d->m, &d->ncone, &d->nnz, &d->nqc, &d->ncone_nnz, &d->nnlp,
                         &d->nnlp_obj, &l1, &l2, &l3);
}

template <class T>
T *zalloc(size_t count) {
  // A count of zero still allocates one element, so a null result means failure and callers need
  // no special case for empty models.
  return static_cast<T *>(std::calloc(count ? count : 1, sizeof(T)));
}

// colflags and rowmark are allocated on the first nonlinear mark.
int ensure_marks(lpdata *lp, int n, int m, int c, int e) {
  // Repeated calls keep existing arrays and their marks. The sizes include room for e more columns
  // and c more rows, and if one allocation fails the other stays in lp for lpdata_delete.
  if (!lp->colflags) lp->colflags = zalloc<int>(static_cast<size_t>(n) + e + 1);
  if (!lp->rowmark) lp->rowmark = zalloc<int>(static_cast<size_t>(m) + c + 1);
  return lp->colflags && lp->rowmark ? 0 : ZQERR_OUT_OF_MEMORY;
}

int count_row_marks(const lpdata *lp, int m) {
  int k = 0;
  // Counting from the marks, instead of adding during marking, counts a row once even if three
  // quadratic terms hit it.
  for (int i = 0; i < m; ++i) k += (lp->rowmark[i] & ROWM_NONLINEAR) != 0;
  return k;
}

int mark_quadratic(ZQmodel *model, lpdata *lp, const model_dims &d, int c, int e) {
  if (int rc = ensure_marks(lp, d.n, d.m, c, e)) return rc;
  std::vector<int> rows(d.nqc), c1(d.nqc), c2(d.nqc);
  if (ZQgetQCData(model, rows.data(), c1.data(), c2.data(), nullptr)) return ZQERR_INTERNAL_ERROR;
  lp->nqc += d.nqc;
  for (int k = 0; k < d.nqc; ++k) {
    // A negative row index denotes the objective, so obj_nlin grows by one for each such term.
    if (rows[k] < 0)
      ++lp->obj_nlin;
    else if (rows[k] < d.m)
      lp->rowmark[rows[k]] |= ROWM_NONLINEAR;
    if (c1[k] >= 0 && c1[k] < d.n) lp->colflags[c1[k]] |= COLF_NONLINEAR;
    if (c2[k] >= 0 && c2[k] < d.n) lp->colflags[c2[k]] |= COLF_NONLINEAR;
  }
  lp->nnlrow = count_row_marks(lp, d.m);
  lp->is_nonlinear = 1;
  return 0;
}

int mark_cones(ZQmodel *model, lpdata *lp, const model_dims &d, int c, int e) {
  if (int rc = ensure_marks(lp, d.n, d.m, c, e)) return rc;
  std::vector<int> cols(static_cast<size_t>(d.n) + 1);
  for (int k = 0; k < d.ncone; ++k) {
    char type = 0;
    int cnt = 0;
    // The first call asks for the size alone, so a cone with more than n members is skipped before
    // the second call writes into cols. A cone that cannot be read is skipped too and does not
    // fail the allocation.
    if (ZQgetConeDatai(model, k, &type, nullptr, &cnt, nullptr) || cnt > d.n) continue;
    if (ZQgetConeDatai(model, k, &type, nullptr, &cnt, cols.data())) continue;
    for (int t = 0; t < cnt; ++t) {
      const int j = cols[t];
      if (j < 0 || j >= d.n) continue;
      // For type 'R' the first two members are heads, for 'Q' just the first. An 'R' cone over
      // columns 4, 7, 9 marks 4 and 7 as heads and 9 as a member.
      const bool head = (t == 0 && (type == 'Q' || type == 'R')) || (t == 1 && type == 'R');
      lp->colflags[j] |= COLF_NONLINEAR | (head ? COLF_CONEHEAD : COLF_CONEMEM);
      ++lp->nconemem;
    }
  }
  lp->is_nonlinear = 1;
  return 0;
}

int mark_posd(ZQmodel *model, lpdata *lp, const model_dims &d, int c, int e) {
  int nb = 0;
  // The data is fetched in stages because each size depends on the previous answer: the block
  // count sizes beg, and beg[nb] sizes vars. Having no blocks is not an error.
  if (ZQgetPOSDData(model, &nb, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) || nb <= 0)
    return 0;
  std::vector<int> nnz(nb), beg(static_cast<size_t>(nb) + 1);
  ZQgetPOSDData(model, &nb, nullptr, nnz.data(), beg.data(), nullptr, nullptr, nullptr);
  // Entries the call does not write keep -1 and are passed over by the index test below.
  std::vector<int> vars(static_cast<size_t>(beg[nb]) + 1, -1);
  ZQgetPOSDData(model, &nb, nullptr, nullptr, nullptr, nullptr, nullptr, vars.data());
  if (int rc = ensure_marks(lp, d.n, d.m, c, e)) return rc;
  for (int k = 0; k < beg[nb]; ++k) {
    const int j = vars[k];
    if (j < 0 || j >= d.n) continue;
    lp->colflags[j] |= COLF_NONLINEAR | COLF_POSD;
    ++lp->nposdmem;
  }
  lp->nposd = nb;
  lp->is_nonlinear = 1;
  return 0;
}

// Nonlinear marks of every kind (steps 2 to 5 of the allocation).
int read_nonlinear_marks(ZQmodel *model, lpdata *lp, const model_dims &d, int c, int e) {
  if (d.nqc || d.nnlp || d.nnlp_obj) {
    int convex = 1;
    // If the parameter cannot be read, nlp_convex keeps the 1 set by lpdata_allocate.
    if (model_get_int_param(model, ZQ_IPARAM_NLP_CONVEX, &convex) == 0) lp->nlp_convex = convex;
  }
  if (d.nqc > 0)
    if (int rc = mark_quadratic(model, lp, d, c, e)) return rc;
  if (d.ncone > 0)
    if (int rc = mark_cones(model, lp, d, c, e)) return rc;
  return mark_posd(model, lp, d, c, e);
}

// Counts objective nonzeros, their largest and last magnitudes.
void scan_objective(lpdata *lp, const double *cost, int n, double wtol) {
  for (int j = 0; j < n; ++j) {
    const double v = std::fabs(cost[j]);
    // read_lp_part repeats this test with the same wtol when it fills obj_ind and obj_val. Both
    // are sized from obj_nnz, so the two tests must stay identical or the lists would overrun.
    if (v <= wtol) continue;
    ++lp->obj_nnz;
    if (v > lp->obj_cmax) lp->obj_cmax = v;
    lp->obj_clast = v;
  }
}

unsigned int_block_len(int n, int m, int c, int e, int row_bounds, int bnb_mode, int obj_nnz) {
  // The length must cover the layout at the end of allocate_arrays. With n + e = 4, m + c = 3, two
  // costs and both modes on, it is 8 + 6 + 12 + 2 + 2 = 30, of which the layout uses 28.
  const unsigned rc = static_cast<unsigned>(m + c);
  const unsigned act = row_bounds ? 4u * rc : 0u;
  if (bnb_mode) return 2u * (n + e) + 2u * rc + act + obj_nnz + 2u;
  return rc + act + obj_nnz + 1u;
}

// Step 10: the int block and the per-row/per-column arrays.
int allocate_arrays(lpdata *lp, const model_dims &d, int c, int e, int row_bounds, int bnb_mode) {
  const size_t rc = static_cast<size_t>(d.m) + c, ne = static_cast<size_t>(d.n) + e;
  if (row_bounds) {
    // One block holds two arrays: row_maxres in the first half and row_minres in the second, set
    // further down.
    lp->row_maxres = zalloc<double>(2 * rc + 1);
    lp->row_amax = zalloc<double>(rc + 1);
    if (!lp->row_maxres || !lp->row_amax) return ZQERR_OUT_OF_MEMORY;
  }
  // obj_nnz enters the length, so scan_objective has to run before this function.
  lp->iblock_len = int_block_len(d.n, d.m, c, e, row_bounds, bnb_mode, lp->obj_nnz);
  lp->rowtype = zalloc<int>(lp->iblock_len);
  lp->colclass = zalloc<int16_t>(ne + 1);
  lp->rowflags = zalloc<int>(rc + 1);
  lp->rowclass = zalloc<char>(rc + 1);
  lp->rowsense = zalloc<char>(rc + 1);
  if (lp->obj_nnz > 0) {
    // The dense copy of the costs sits behind the sparse list in one block.
    lp->obj_val = zalloc<double>(static_cast<size_t>(lp->obj_nnz) + ne);
    // obj_cost points into the obj_val block and is not freed by itself. With no cost above the
    // tolerance, both pointers stay null.
    if (lp->obj_val) lp->obj_cost = lp->obj_val + lp->obj_nnz, lp->obj_ncost = static_cast<int>(ne);
  }
  // The nonlinear marks may have created these two arrays already. Allocating them again would
  // lose the marks and leak the memory.
  if (!lp->colflags) lp->colflags = zalloc<int>(ne + 1);
  if (!lp->rowmark) lp->rowmark = zalloc<int>(rc + 1);
  if (!lp->rowtype || !lp->colclass || !lp->rowflags || !lp->rowclass || !lp->rowsense ||
      (lp->obj_nnz > 0 && !lp->obj_val) || !lp->colflags || !lp->rowmark)
    return ZQERR_OUT_OF_MEMORY;
  // Int block layout: rowtype, [activity counts], obj_ind, [levels, rowwork].
  int *p = lp->rowtype + rc;
  if (row_bounds) {
    // Each activity array takes m + c ints. The order of these slices can change freely as long as
    // p advances by the full amount before obj_ind is placed.
    lp->row_nmax = p, lp->row_nmin = p + rc, lp->row_nnz = p + 2 * rc, lp->row_nupd = p + 3 * rc;
    p += 4 * rc;
    lp->row_minres = lp->row_maxres + rc;
  }
  lp->obj_ind = p;
  p += lp->obj_nnz;
  if (bnb_mode) {
    lp->objlev = p, lp->objlev_order = p + ne, lp->rowwork = p + 2 * ne;
  }
  return 0;
}

// Step 13: acol from the model, arow as its transpose, acol rebuilt sorted.
int build_matrices(ZQmodel *model, lpdata *lp, int c, int e, int nnz_extra, int nl_unit,
                   double tol) {
  const int n = lp->n, m = lp->m;
  lp->acol = n > 0 ? lmat_get_acol_model(model, e, nnz_extra, nl_unit, 1, &lp->ndropped, tol)
                   : lmat_make(0, e, nnz_extra);
  if (!lp->acol) return ZQERR_OUT_OF_MEMORY;
  const int room = lp->acol->maxnnz > 0 ? lp->acol->maxnnz : 1;
  // The row copy gets the same entry capacity as the column copy, so it can take all its entries,
  // and m + c vectors leave room for appended rows.
  lp->arow = lmat_make(m, m + c, room);
  if (!lp->arow) return ZQERR_OUT_OF_MEMORY;
  if (m > 0 && !lmat_transpose(lp->acol, lp->arow)) return ZQERR_OUT_OF_MEMORY;
  lp->acol->nvec = n;
  if (m > 0 && !lmat_transpose(lp->arow, lp->acol)) return ZQERR_OUT_OF_MEMORY;
  lp->has_acol = 1;
  lp->has_arow = 1;
  // The end of the last column gives the entry count of the matrix actually built, so nnz agrees
  // with the copies and not necessarily with the model's own count.
  lp->nnz = lp->acol->starts[n];
  lp->has_a = 1;
  return 0;
}

// Steps 6 to 12: LP data, objective list, sense letters.
int read_lp_part(ZQmodel *model, lpdata *lp, const model_dims &d, int keep_bounds, int row_bounds,
                 int c, int e, int bnb_mode, double wtol, std::vector<double> &cost) {
  const size_t ne = static_cast<size_t>(d.n) + e, rc = static_cast<size_t>(d.m) + c;
  lp->mcap = d.m + c, lp->ecap = e, lp->objsign = 1.0;
  if (keep_bounds) {
    // Lower bounds, upper bounds and right-hand sides share this block, with ub and rhs pointing
    // into it, so freeing lb releases all three.
    lp->lb = zalloc<double>(2 * ne + rc);  // right-hand sides for appended rows too
    lp->sense = zalloc<char>(rc + 1);
    if (!lp->lb || !lp->sense) return ZQERR_OUT_OF_MEMORY;
    lp->ub = lp->lb + ne, lp->rhs = lp->ub + ne;
  }
  std::vector<char> letters(rc + 1, 0);
  cost.assign(static_cast<size_t>(d.n) + 1, 0.0);
  if (ZQgetLPData(model, &lp->objsense, &lp->objconst, cost.data(), keep_bounds ? lp->rhs : nullptr,
                  letters.data(), nullptr, nullptr, nullptr, nullptr,
                  keep_bounds ? lp->lb : nullptr, keep_bounds ? lp->ub : nullptr))
    return ZQERR_INTERNAL_ERROR;
  if (keep_bounds) std::memcpy(lp->sense, letters.data(), d.m);
  // Any sense other than -1 keeps the factor 1.0 set above.
  if (lp->objsense == -1) lp->objsign = -1.0;
  scan_objective(lp, cost.data(), d.n, wtol);
  if (int rc2 = allocate_arrays(lp, d, c, e, row_bounds, bnb_mode)) return rc2;
  int k = 0;
  // Columns are visited in order, so obj_ind is ascending. Costs 5, 0, -2 give obj_ind 0, 2 and
  // obj_val 5, -2, while obj_cost holds 5, 0, -2. With obj_nnz == 0 no entry passes the test and
  // the null arrays are not touched.
  for (int j = 0; j < d.n; ++j)
    if (std::fabs(cost[j]) > wtol)
      lp->obj_ind[k] = j, lp->obj_val[k++] = cost[j], lp->obj_cost[j] = cost[j];
  lp->obj_dense = nullptr;
  lp->obj_model = model;
  std::memcpy(lp->rowclass, letters.data(), d.m);
  // This copies the full capacity, including the zero bytes of rows not yet appended, so both
  // arrays start out equal.
  std::memcpy(lp->rowsense, lp->rowclass, rc + 1);
  return 0;
}

int sense_to_type(char s) {
  switch (s) {
    case 'G':
      return LPD_ROW_GE;
    case 'L':
      return LPD_ROW_LE;
    case 'N':
      return LPD_ROW_FREE;
    // 'E' has no case of its own; it and any unlisted letter become equality rows.
    default:
      return LPD_ROW_EQ;
  }
}

int allocate_body(ZQmodel *model, int keep_bounds, int row_bounds, lpdata *lp, int c, int e,
                  double tol, int nnz_extra, int nl_unit, int bnb_mode) {
  // The floor applies to costs: with tol = 0, a cost of 1e-11 is still treated as zero. The matrix
  // is built with the unfloored tol.
  const double wtol = tol > 1e-10 ? tol : 1e-10;
  model_dims d{};
  if (int rc = read_dims(model, &d)) return rc;
  // build_matrices and lpdata_load_nlp_set_nlp_flags read the dimensions from lp, so they are
  // stored before either runs.
  lp->n = d.n, lp->m = d.m, lp->ncone = d.ncone;
  if (int rc = read_nonlinear_marks(model, lp, d, c, e)) return rc;
  std::vector<double> cost;
  if (int rc = read_lp_part(model, lp, d, keep_bounds, row_bounds, c, e, bnb_mode, wtol, cost))
    return rc;
  if (int rc = build_matrices(model, lp, c, e, nnz_extra, nl_unit, tol)) return rc;
  if (int rc = lpdata_load_nlp_set_nlp_flags(model, lp, d.nnlp, d.nnlp_obj, c, e)) return rc;
  // This needs rowclass from read_lp_part. Entries of rows beyond m keep the zero from the
  // allocation.
  for (int i = 0; i < d.m; ++i) lp->rowtype[i] = sense_to_type(lp->rowclass[i]);
  // The dense costs are a local vector, so the objective levels have to be built before this
  // function returns.
  if (bnb_mode) return lpdata_build_objlevels(lp, cost.data(), wtol);
  return 0;
}

}  // namespace

int lpdata_allocate(ZQmodel *model, int keep_bounds, int row_bounds, lpdata *lp, int c, int e,
                    double tol, int nnz_extra, int nl_unit, int bnb_mode) {
  if (!lp) return ZQERR_ILLEGAL_NULL_POINTER;
  // Old pointers are overwritten without being freed, so a filled record must be passed to
  // lpdata_delete before it is used again.
  std::memset(lp, 0, sizeof(*lp));
  lp->tol = tol, lp->model = model, lp->nlp_convex = 1, lp->ratio_max = 1.0, lp->ratio_row = -1;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // Negative room is treated as none, since these values enter unsigned size computations.
  if (c < 0) c = 0;
  if (e < 0) e = 0;
  int rc;
  try {
    rc = allocate_body(model, keep_bounds, row_bounds, lp, c, e, tol, nnz_extra, nl_unit, bnb_mode);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc) lpdata_delete(lp);
  return rc;
}

int lpdata_load_nlp_set_nlp_flags(ZQmodel *model, lpdata *lp, int nnlp_nnz, int nnlp_obj, int c,
                                  int e) {
  if (nnlp_nnz == 0 && nnlp_obj == 0) return 0;
  const int n = lp->n, m = lp->m;
  // One buffer receives row indices first and column indices later, so it is sized for the larger
  // range. With n = 5, m = 10 and c = 2, len is 13.
  const size_t len = static_cast<size_t>(n > m + c + 1 ? n : m + c + 1);
  std::vector<int> buf(len + 1);
  if (int rc = ensure_marks(lp, n, m, c, e)) return rc;
  for (int j = 0; j < n; ++j) {
    int cnt = 0;
    // A column whose data cannot be read is left unmarked and the loop continues.
    if (ZQgetNLPVariableDataj(model, j, &cnt, buf.data(), nullptr) || cnt <= 0) continue;
    lp->colflags[j] |= COLF_NONLINEAR;
    for (int k = 0; k < cnt && k < static_cast<int>(len); ++k)
      if (buf[k] >= 0 && buf[k] < m) lp->rowmark[buf[k]] |= ROWM_NONLINEAR;
  }
  int nobj = 0;
  // buf now holds column indices, hence the test against n. If this call fails, no column is
  // marked here, but obj_nlin still grows below.
  if (nnlp_obj > 0 && ZQgetNLPObjectiveData(model, &nobj, buf.data(), nullptr) == 0)
    for (int k = 0; k < nobj && k < static_cast<int>(len); ++k)
      if (buf[k] >= 0 && buf[k] < n) lp->colflags[buf[k]] |= COLF_NONLINEAR;
  // The recount covers rows marked earlier by mark_quadratic, so a row with both kinds of terms is
  // counted once.
  lp->nnlrow = count_row_marks(lp, m);
  lp->obj_nlin += nnlp_obj;
  lp->is_nonlinear = 1;
  return 0;
}

void lpdata_delete(lpdata *lp) {
  if (!lp) return;
  // Some fields are views into a block owned by another field and have no free of their own: ub
  // and rhs here, row_minres in row_maxres, obj_cost in obj_val, and the integer row arrays in
  // rowtype.
  std::free(lp->lb);
  std::free(lp->sense);
  std::free(lp->row_maxres);
  std::free(lp->rowclass);
  std::free(lp->rowsense);
  std::free(lp->sk_col);
  std::free(lp->cwork);
  std::free(lp->rowtype);
  std::free(lp->obj_val);
  lmat_destroy(&lp->acol);
  lmat_destroy(&lp->acol0);
  lmat_destroy(&lp->arow);
  lmat_destroy(&lp->aspare);
  std::free(lp->colflags);
  std::free(lp->rowmark);
  std::free(lp->colclass);
  std::free(lp->row_amax);
  std::free(lp->rowflags);
  std::free(lp->zpairs);
  std::free(lp->col_pair_lo);
  std::memset(lp, 0, sizeof(*lp));
}

int lpdata_set_dim(ZQmodel *model, lpdata *lp, double tol) {
  if (!lp) return ZQERR_ILLEGAL_NULL_POINTER;
  // Just scalars are filled in this light variant. The record owns no memory afterwards, and mcap
  // and ecap leave no room for added rows or columns.
  std::memset(lp, 0, sizeof(*lp));
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  model_dims d{};
  if (int rc = read_dims(model, &d)) return rc;
  lp->model = model, lp->tol = tol, lp->nlp_convex = 1;
  if (d.nqc || d.nnlp || d.nnlp_obj) {
    int convex = 1;
    if (model_get_int_param(model, ZQ_IPARAM_NLP_CONVEX, &convex) == 0) lp->nlp_convex = convex;
  }
  lp->n = d.n, lp->m = d.m, lp->ncone = d.ncone, lp->nnz = d.nnz, lp->mcap = d.m, lp->ecap = 0;
  if (ZQgetLPData(model, &lp->objsense, &lp->objconst, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr)) {
    std::memset(lp, 0, sizeof(*lp));
    return ZQERR_INTERNAL_ERROR;
  }
  lp->objsign = lp->objsense == -1 ? -1.0 : 1.0;
  // No matrix copy exists yet. lpdata_create_arow can fetch the row copy through lp->model, and
  // lpdata_create_acol can then derive the column copy from it.
  lp->has_a = 1;
  return 0;
}

void lpdata_delete_a(lpdata *lp) {
  lmat_destroy(&lp->acol);
  lmat_destroy(&lp->arow);
}

void lpdata_delete_acol(lmat **slot) { lmat_destroy(slot); }

void lpdata_delete_arow(lpdata *lp) { lmat_destroy(&lp->arow); }

namespace {

// The column copy holds every live entry of the row copy with its value
// (checked in debug builds after the transpose).
[[maybe_unused]] bool copies_agree(const lmat *arow, const lmat *acol) {
  if (!arow || arow->nvec == 0) return true;
  for (int i = 0; i < arow->nvec; ++i)
    for (int p = arow->starts[i]; p < arow->starts[i + 1]; ++p) {
      // A negative index marks an entry that is no longer live, and such entries need no partner.
      // The check runs from rows to columns, so an extra entry in acol would go unnoticed.
      const int j = arow->indices[p];
      if (j < 0) continue;
      bool seen = false;
      // Each row entry scans its whole column, which is slow on dense columns and suits a debug
      // check. Values are compared exactly.
      for (int q = acol->starts[j]; q < acol->starts[j + 1] && !seen; ++q)
        seen = acol->indices[q] == i && acol->values[q] == arow->values[p];
      if (!seen) return false;
    }
  return true;
}

}  // namespace

int lpdata_create_acol(lpdata *lp) {
  if (lp->acol) return 1;
  // The row copy is the sole source here, so a caller without one must run lpdata_create_arow
  // first.
  if (!lp->arow) return 0;
  const int room = lp->arow->maxnnz > 0 ? lp->arow->maxnnz : 1;
  // The capacity is exactly n columns, so the copy has no room for appended ones. It is attached
  // to lp after the transpose succeeds, which leaves the record unchanged on failure.
  lmat *a = lmat_make(lp->n, lp->n, room);
  if (!a) return 0;
  if (lp->arow->nvec > 0 && !lmat_transpose(lp->arow, a)) {
    lmat_destroy(&a);
    return 0;
  }
  assert(copies_agree(lp->arow, a));
  lp->acol = a;
  lp->has_acol = 1;
  return 1;
}

int lpdata_create_arow(lpdata *lp) {
  if (lp->arow) return 1;
  // The matrix is read from the model and not transposed from acol, so lp->model must still be
  // valid at this point.
  lp->arow = lmat_get_arow_model(lp->model, 0, 0, 1, 1, 0.0);
  return lp->arow ? 1 : 0;
}

int lpdata_set_rmax(lpdata *lp, double *rmax, const int *active) {
  lp->ratio_max = 1.0;
  lp->ratio_row = -1;
  const lmat *a = lp->arow;
  // Without a row copy the ratio fields are reset and rmax is left unwritten.
  if (!a) return 0;
  for (int i = 0; i < lp->m; ++i) {
    double big = 0.0, lo = 0.0, hi = 0.0;
    bool zero = false, any = false;
    for (int p = a->starts[i]; p < a->starts[i + 1]; ++p) {
      // A removed entry stores its column as the bitwise complement, so -6 decodes to column 5.
      // Such entries still take part in the maximum and the ratio.
      const int j = a->indices[p] < 0 ? ~a->indices[p] : a->indices[p];
      const double v = std::fabs(a->values[p]);
      // The active filter affects just the row maximum. The smallest and largest magnitudes for
      // the ratio below use each entry of the row.
      if (v != 0.0 && (!active || active[j] >= 0) && v > big) big = v;
      if (v == 0.0) zero = true;
      if (!any || v < lo) lo = v;
      if (!any || v > hi) hi = v;
      any = true;
    }
    if (rmax) rmax[i] = big;
    // A stored zero would make the ratio divide by zero, so the row is left out of it; its rmax
    // entry has already been written.
    if (zero) continue;
    const double ratio = any ? hi / lo : 0.0;
    // Magnitudes 0.5, 4 and 20 give a ratio of 40. The strict comparison keeps the first row on
    // ties, and ratio_row stays -1 if no row exceeds 1.
    if (ratio > lp->ratio_max) lp->ratio_max = ratio, lp->ratio_row = i;
  }
  return 0;
}

int compare_w_sort(const void *a, const void *b) {
  const float ka = static_cast<const lpdata_wsort *>(a)->key;
  const float kb = static_cast<const lpdata_wsort *>(b)->key;
  // Comparing instead of subtracting matters: the difference of 0.7 and 0.2 cut to int would be 0
  // and make the keys look equal. The order is ascending.
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

void lpdata_print_large() {}
