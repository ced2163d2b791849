// Computational form of the work record's matrix: slack columns, clamped
// bounds, minimisation-form costs, flipped columns, the optional objective
// row; sub-instances over a subset of columns; the row-wise copy.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "env/alloc.h"
#include "foundation/random_generators.h"
#include "model/model.h"
#include "simplex/cost_log_memo.h"
#include "simplex/glp.h"

namespace {

// Costs below this size in magnitude get no entry in the objective row; objv still receives them
// unchanged.
constexpr double kEps = 2.220446049250313e-16;

// Bounds at or past the limit land exactly on it, so later tests can compare with inf directly.
// With inf = 1e20, an upper bound of 1e30 is stored as 1e20.
double clamp_inf(double v, double inf) {
  if (v <= -inf) return -inf;
  if (v >= inf) return inf;
  return v;
}

// The slack of row i is column n + i. 'G' takes the default range [0, inf] like any other
// inequality, because its sign sits in the slack's coefficient: with x - s = 4, an activity of 6
// gives s = 2.
void set_slack_bounds(glp *g, int i, char type) {
  int k = g->n + i;
  switch (type) {
    case 'N':
      g->clb[k] = -g->inf;
      g->cub[k] = g->inf;
      g->cflag[k] |= CFLAG_FREE;
      break;
    case 'E':
      g->clb[k] = 0;
      g->cub[k] = 0;
      break;
    default:
      g->clb[k] = 0;
      g->cub[k] = g->inf;
      break;
  }
}

}  // namespace

// Works in a fixed order: model columns, the objective row's own column, negation for
// maximisation, slacks, then the flips. On entry g->n and g->m must already count the objective
// row's extra column and row, and the storage must be allocated. Flags are OR-ed in and nflip
// counts on from its present value, so both are expected to start clear.
int ZQI_spx_mbuild2(glp *g, const double *cost, const int *colstart, const int *collen,
                    const int *rowidx, const double *val, double objconst, const double *rhs,
                    const double *lb, const double *ub, const char *rowtype) {
  const bool objrow = g->objrow != 0;
  const int n = g->n, m = g->m;
  const int nmod = objrow ? n - 1 : n;
  const int mmod = objrow ? m - 1 : m;
  int *ind = g->col ? g->col[0].ind : nullptr;
  double *vals = g->col ? g->col[0].val : nullptr;
  // objv_x keeps the real costs in the caller's sense, since with an objective row objv is later
  // overwritten by a unit cost.
  if (objrow && !g->objv_x) {
    if (DoubleCalloc(&g->objv_x, n + m + 1, __FILE__, __LINE__)) return ZQERR_OUT_OF_MEMORY;
  }
  // dwork is borrowed for the histogram: entries 0 to n - 1 take the column counts and those from
  // n on the row counts.
  double *rowcnt = g->nzhist ? g->dwork + n : nullptr;
  double logsum = 0;
  int off = 0;
  for (int j = 0; j < nmod; ++j) {
    int start = colstart[j] - colstart[0];
    int mlen = collen ? collen[j] : colstart[j + 1] - colstart[j];
    lu_spcol &c = g->col[j];
    // Each column sits at its model offset plus one reserved slot for every earlier column when
    // there is an objective row. With lengths 2 and 3, column 1 starts at 2 + 1 = 3. Dropped zeros
    // leave unused slots at a column's end, so entries must be walked by len and not up to the
    // next column's start.
    c.ind = ind + start + off;
    c.val = vals + start + off;
    int kept = 0;
    // The column's range and storage held in locals (the stores could
    // otherwise alias the starts, read again at every entry), and the
    // nonzero count taken in a loop of its own.
    const int kbeg = colstart[j], kend = kbeg + mlen;
    int *const cind = c.ind;
    double *const cval = c.val;
    if (rowcnt) {
      for (int k = kbeg; k < kend; ++k) {
        double a = val[k];
        if (a == 0.0) continue;
        cind[kept] = rowidx[k];
        cval[kept] = a;
        ++kept;
        if (rowidx[k] >= 0 && rowidx[k] < m) rowcnt[rowidx[k]] += 1;
      }
    } else {
      for (int k = kbeg; k < kend; ++k) {
        const double a = val[k];
        if (a == 0.0) continue;
        cind[kept] = rowidx[k];
        cval[kept] = a;
        ++kept;
      }
    }
    int stored = kept;
    if (mlen == 0) g->cflag[j] |= CFLAG_EMPTY;
    double cj = cost ? cost[j] : 0.0;
    if (objrow) {
      // The slot is reserved even when the cost is too small to store; otherwise pos below would
      // not match the column starts.
      ++off;
      if (std::fabs(cj) >= kEps) {
        c.ind[stored] = m - 1;
        // The sign for maximisation goes into the row entry here, which is why the negation of
        // objv further down is skipped when the objective row is on.
        c.val[stored] = g->objsense == -1 ? -cj : cj;
        ++stored;
        g->cflag[j] |= CFLAG_OBJROW;
      }
    }
    c.len = stored;
    if (stored != c.len) return ZQERR_INTERNAL_ERROR;
    // Missing bound arrays mean the default range [0, inf].
    g->clb[j] = clamp_inf(lb ? lb[j] : 0.0, g->inf);
    g->cub[j] = clamp_inf(ub ? ub[j] : g->inf, g->inf);
    g->objv[j] = cj;
    if (g->objv_x) g->objv_x[j] = cj;
    g->shift[j] = 0;
    g->shiftmask[j] = 0;
    if (g->nzhist) g->dwork[j] = c.len;
  }
  g->objconst = g->objconst0 = objconst;
  // The records of one model come from the same costs again and again: the
  // model's memo keeps their logs (the sum is the one of adding all in order).
  if (cost) {
    int nkept = 0;
    logsum = spx_cost_log_sum(g->model, cost, nmod, kEps, &nkept);
    g->nlogc += nkept;
  }
  // Geometric mean of the counted costs: 2 and 8 give exp((ln 2 + ln 8) / 2) = 4. It is 0 when
  // none was counted, which also avoids dividing by zero.
  g->objgmean = g->nlogc >= 1 ? std::exp(logsum / g->nlogc) : 0.0;
  // First free slot behind all model columns, reserved slots included. The one-entry columns that
  // follow are packed from here.
  int pos = (nmod > 0 ? colstart[nmod] - colstart[0] : 0) + off;
  if (objrow) {
    lu_spcol &c = g->col[n - 1];
    c.ind = ind + pos;
    c.val = vals + pos;
    c.ind[0] = m - 1;
    // With its slack the last row reads cost*x - z + s = 0, s >= 0, so z >= cost*x. Minimising the
    // free column z then pushes it down to the objective value.
    c.val[0] = -1.0;
    c.len = 1;
    g->clb[n - 1] = -g->inf;
    g->cub[n - 1] = g->inf;
    g->cflag[n - 1] |= CFLAG_FREE;
    g->objv[n - 1] = 0;
    g->objv_x[n - 1] = 0;
    g->shift[n - 1] = 0;
    g->shiftmask[n - 1] = 0;
    g->rhs[m - 1] = 0;
    g->rhsf[m - 1] = 'N';
    ++pos;
  }
  // Maximising 3x becomes minimising -3x, constant included. objv_x is left alone and keeps the
  // caller's sign.
  if (!g->objrowon && g->objsense == -1) {
    for (int j = 0; j < nmod; ++j) g->objv[j] = -g->objv[j];
    g->objconst = -g->objconst;
    g->objconst0 = g->objconst;
  }
  for (int i = 0; i < mmod; ++i) {
    int k = n + i;
    lu_spcol &c = g->col[k];
    c.ind = ind + pos;
    c.val = vals + pos;
    c.ind[0] = i;
    c.val[0] = rowtype[i] == 'G' ? -1.0 : 1.0;
    c.len = 1;
    ++pos;
    g->rhs[i] = rhs[i];
    g->rhsf[i] = 'N';
    g->objv[k] = 0;
    if (g->objv_x) g->objv_x[k] = 0;
    g->shift[k] = 0;
    g->shiftmask[k] = 0;
    set_slack_bounds(g, i, rowtype[i]);
  }
  if (objrow) {
    ZQlogmod(g->model, 1, "\nAllocating objective row");
    int k = n + m - 1;
    lu_spcol &c = g->col[k];
    c.ind = ind + pos;
    c.val = vals + pos;
    c.ind[0] = m - 1;
    c.val[0] = 1.0;
    c.len = 1;
    ++pos;
    g->clb[k] = 0;
    g->cub[k] = g->inf;
    g->objv[k] = 0;
    g->objv_x[k] = 0;
    g->shift[k] = 0;
    g->shiftmask[k] = 0;
  }
  // Columns with only a finite upper bound become x' = -x with a lower bound.
  for (int j = 0; j < nmod; ++j) {
    // A finite lower bound needs no change. What passes this test has no lower bound, and is free
    // if the upper one is missing too.
    if (g->clb[j] > -g->inf) continue;
    if (g->cub[j] >= g->inf) {
      g->cflag[j] |= CFLAG_FREE;
      continue;
    }
    // x <= 5 becomes x' >= -5 with no upper bound. Entries, including one in the objective row,
    // and costs change sign with it, so every product stays the same. flipidx and cflip record the
    // column so that values can be turned back.
    g->flipidx[g->nflip++] = j;
    // Must come before cub is overwritten, as the new lower bound is taken from the old upper one.
    g->clb[j] = -g->cub[j];
    g->cub[j] = g->inf;
    lu_spcol &c = g->col[j];
    for (int e = 0; e < c.len; ++e) c.val[e] = -c.val[e];
    g->objv[j] = -g->objv[j];
    g->cflip[j] = 1;
    if (g->objv_x) g->objv_x[j] = -g->objv_x[j];
  }
  g->state |= GLP_STATE_COST_BUILT | GLP_STATE_COSTBAK_BUILT;
  if (objrow) {
    spx_export_glp(g, "objrowz", 0);
    g->state |= GLP_STATE_OBJROW;
    ZQlogmod(g->model, 1, "\nEnabled objective row, m:%d, n:%d, nonz:%d", m, n, g->nnz);
    // From here the work record minimises z alone; the costs live in the objective row and in
    // objv_x.
    for (int j = 0; j < n - 1; ++j) g->objv[j] = 0;
    g->objv[n - 1] = 1.0;
  }
  if (g->nzhist) {
    if (g->model)
      zqi_glp_whist(g->model, g->dwork, "Col Nonzero Hist.", 0, g->dwork + n, "Row Nonzero Hist.",
                    0, 0, 0, g->model->SplexPam_ ? g->model->SplexPam_->lp_printlevel : 0, 8);
    // The counts are wiped so that dwork goes back zeroed over its n + m entries.
    std::memset(g->dwork, 0, sizeof(double) * (n + m));
  }
  // Taken last, so the backup holds the costs after negation, flips and the swap to z, not the
  // model's own.
  if (g->objv_bak) std::memcpy(g->objv_bak, g->objv, sizeof(double) * (n + m));
  spx_export_glp(g, "built", 0);
  return 0;
}

// Copies the parent's internal columns as they stand: costs are already in minimisation form and
// flips already applied, so neither is done again. Column i here is the parent's collist[i]; all
// rows are kept. The caller must have sized the record for exactly ncols columns, or the process
// aborts.
int ZQI_spx_mbuild3(glp *g, glp *parent, int ncols, const int *collist, const int *, int pass) {
  if (ncols != g->n) {
    ZQlogmod(g->model, 1, "\nassertion failed: n0==ncols");
    std::abort();
  }
  const int n = g->n, m = g->m, pn = parent->n;
  int *ind = g->col[0].ind;
  double *vals = g->col[0].val;
  // Columns are packed without gaps, so the entries fill exactly the count that zqi_spx_glpsub
  // adds up.
  int pos = 0;
  for (int i = 0; i < n; ++i) {
    const lu_spcol &pc = parent->col[collist[i]];
    lu_spcol &c = g->col[i];
    c.ind = ind + pos;
    c.val = vals + pos;
    int cnt = 0;
    for (int e = 0; e < pc.len; ++e) {
      c.ind[cnt] = pc.ind[e];
      c.val[cnt] = pc.val[e];
      ++cnt;
    }
    c.len = pc.len;
    if (cnt != c.len) return ZQERR_INTERNAL_ERROR;
    pos += cnt;
    if (c.len == 0) g->cflag[i] |= CFLAG_EMPTY;
    g->clb[i] = parent->clb[collist[i]];
    g->cub[i] = parent->cub[collist[i]];
    g->objv[i] = parent->objv[collist[i]];
    // Only the free mark is carried over. Flip marks are not, so values of this record are in the
    // parent's flipped space.
    if (parent->cflag[collist[i]] & CFLAG_FREE) g->cflag[i] |= CFLAG_FREE;
  }
  g->objconst = parent->objconst;
  g->objconst0 = parent->objconst0;
  g->objgmean = parent->objgmean;
  // objgmean is taken from the parent, with no cost counted here; -1 cannot be mistaken for a
  // count.
  g->nlogc = -1;
  for (int i = 0; i < m; ++i) {
    const lu_spcol &ps = parent->col[pn + i];
    lu_spcol &c = g->col[n + i];
    c.ind = ind + pos;
    c.val = vals + pos;
    c.ind[0] = i;
    // The parent's coefficient carries the row's direction, such as -1 for a 'G' row built by
    // ZQI_spx_mbuild2.
    c.val[0] = ps.len > 0 ? ps.val[0] : 1.0;
    c.len = 1;
    ++pos;
    g->clb[n + i] = parent->clb[pn + i];
    g->cub[n + i] = parent->cub[pn + i];
    g->objv[n + i] = parent->objv[pn + i];
    g->cflag[n + i] |= parent->cflag[pn + i] & CFLAG_FREE;
    g->rhs[i] = parent->rhs[i];
    g->rhsf[i] = 'N';
  }
  if (g->objv_bak) std::memcpy(g->objv_bak, g->objv, sizeof(double) * (n + m));
  spx_export_glp(g, "built3", pass);
  return 0;
}

// Sizes, allocation, build, scaling, bound backup and factor object follow in that order, each
// relying on the one before. The caller owns the returned record. On failure the partial record is
// released, null is returned and *error is set; on success *error is not written.
glp *zqi_spx_glpsub(glp *parent, int, const int *, int ncols, const int *collist, int pass,
                    int keepscale, int *error) {
  auto fail = [error](glp *g, int code) -> glp * {
    freeglp(g);
    if (error) *error = code;
    return nullptr;
  };
  if (!parent || (ncols > 0 && !collist)) return fail(nullptr, ZQERR_ILLEGAL_NULL_POINTER);
  spx_count_event(parent->model, SPX_EVT_LPINI, 1);
  glp *g = new (std::nothrow) glp();
  if (!g) return fail(nullptr, ZQERR_OUT_OF_MEMORY);
  g->tstart = lt_get_cputime();
  // One slack entry per row plus the chosen columns: 3 rows and columns of length 2 and 4 give 9.
  int nnz = parent->m;
  for (int i = 0; i < ncols; ++i) nnz += parent->col[collist[i]].len;
  if (int rc = ZQI_spx_param(g, parent->m, ncols, nnz, nullptr, parent->objsense, parent->model))
    return fail(g, rc);
  // The sub-instance works in the parent's internal space, objective row
  // included; it never grows one of its own.
  if (g->objrow) {
    g->m = parent->m;
    g->n = ncols;
    g->nnz = nnz;
    g->objrow = g->objrowon = 0;
  }
  if (int rc = ZQI_spx_malloc(g)) return fail(g, rc);
  if (int rc = ZQI_spx_mbuild3(g, parent, ncols, collist, nullptr, pass)) return fail(g, rc);
  zqi_chuz_scal(g);
  // Placed between choosing and applying the scaling, so that it overrides the choice just made.
  if (!keepscale) g->scale = 0;
  if (int rc = ZQI_spx_mscale(g)) return fail(g, rc);
  zqi_backup_bnds(g);
  if (int rc = ZQI_lu_create(g)) return fail(g, rc);
  g->rg_env = parent->model ? parent->model->env : nullptr;
  return g;
}

// Transposes ns sparse vectors into nd by counting, slicing the store and filling. Returns 0 when
// dst is filled, 2 when memory ran out with the store unchanged, and 1 when the store was replaced
// by a larger one: dst then holds only lengths and the call must be repeated. src must not lie in
// the part of the store being written.
int mattpos(glp *, int ns, int nd, const lu_spcol *src, const int *order, lu_spcol *dst,
            spx_entry_store *store) {
  for (int d = 0; d < nd; ++d) dst[d].len = 0;
  int total = 0;
  for (int s = 0; s < ns; ++s)
    for (int e = 0; e < src[s].len; ++e) {
      ++dst[src[s].ind[e]].len;
      ++total;
    }
  if (total > store->cap - store->fill) {
    // The new store leaves room beyond this call: 10 targets and 100 entries give 450 + 200 = 650.
    // With fill back at 0, a repeated call always fits.
    int cap = 45 * nd + 2 * total;
    int *ni = static_cast<int *>(std::malloc(sizeof(int) * cap));
    int *na = static_cast<int *>(std::malloc(sizeof(int) * cap));
    double *nv = static_cast<double *>(std::malloc(sizeof(double) * cap));
    if (!ni || !na || !nv) {
      std::free(ni);
      std::free(na);
      std::free(nv);
      return 2;
    }
    // Borrowed arrays are left to their holder; only those allocated by an earlier growth are
    // freed.
    if (store->owned) {
      std::free(store->ind);
      std::free(store->aux);
      std::free(store->val);
    }
    store->ind = ni;
    store->aux = na;
    store->val = nv;
    store->fill = 0;
    store->cap = cap;
    store->owned = true;
    return 1;
  }
  for (int d = 0; d < nd; ++d) {
    dst[d].ind = store->ind + store->fill;
    dst[d].aux = store->aux + store->fill;
    dst[d].val = store->val + store->fill;
    store->fill += dst[d].len;
    // len is reused as the write position and climbs back to the counted length during the fill.
    dst[d].len = 0;
  }
  for (int t = 0; t < ns; ++t) {
    // The visiting order decides the order inside each target. Without an order array, sources
    // come in ascending, so every target ends up sorted by source index.
    int s = order ? order[t] : t;
    for (int e = 0; e < src[s].len; ++e) {
      lu_spcol &d = dst[src[s].ind[e]];
      d.ind[d.len] = s;
      // aux links back to the entry's position within its source vector, so either copy can be
      // reached from the other.
      d.aux[d.len] = e;
      d.val[d.len] = src[s].val[e];
      ++d.len;
    }
  }
  return 0;
}

// Works in two stages, each skipped if done: first the row copy, then sorted columns with links in
// both directions. Returns 0 on success, also when there are no rows, and 1 on failure.
int zqi_build_rows(glp *g) {
  const int m = g->m, N = g->n + g->m;
  if (!g->row) {
    if (m <= 0) return 0;
    lu_spcol *rows = static_cast<lu_spcol *>(std::calloc(m, sizeof(lu_spcol)));
    spx_entry_store st;
    // The extra element keeps the allocation from being of size zero.
    st.cap = g->nnz + 1;
    st.ind = static_cast<int *>(std::malloc(sizeof(int) * st.cap));
    st.aux = static_cast<int *>(std::malloc(sizeof(int) * st.cap));
    st.val = static_cast<double *>(std::malloc(sizeof(double) * st.cap));
    if (!rows || !st.ind || !st.aux || !st.val) {
      std::free(rows);
      std::free(st.ind);
      std::free(st.aux);
      std::free(st.val);
      return 1;
    }
    if (mattpos(g, N, m, g->col, nullptr, rows, &st) != 0) {
      std::free(rows);
      std::free(st.ind);
      std::free(st.aux);
      std::free(st.val);
      return 1;
    }
    // Element 0 holds the shared arrays (rows with entries start at the
    // store's base in order, so row 0's slice begins there).
    rows[0].ind = st.ind;
    rows[0].aux = st.aux;
    rows[0].val = st.val;
    // Recompute row slices: row 0 might be empty while later rows are not.
    {
      // Repeats the slicing mattpos made from an empty store: lengths 0, 2, 1 give starts 0, 0, 2.
      int p = 0;
      for (int i = 0; i < m; ++i) {
        rows[i].ind = st.ind + p;
        rows[i].aux = st.aux + p;
        rows[i].val = st.val + p;
        p += rows[i].len;
      }
    }
    g->row = rows;
  }
  // A set aux on column 0 marks the second stage as done.
  if (g->col[0].aux) return 0;
  int cap = g->nnz > 0 ? g->nnz : 1;
  int *aux = static_cast<int *>(std::malloc(sizeof(int) * cap));
  if (!aux) return 1;
  // Rebuild the columns from the rows (sorting each column by row index),
  // then the rows again from the sorted columns.
  spx_entry_store cs;
  // The sorted columns go back into the record's own index and value arrays; only aux is new. Gaps
  // left by dropped zeros close up here.
  cs.ind = g->col[0].ind;
  cs.aux = aux;
  cs.val = g->col[0].val;
  cs.cap = cap;
  // The column values are rewritten in place: work on a copy of the rows.
  std::vector<int> rind(g->row[0].ind, g->row[0].ind + (g->nnz > 0 ? g->nnz : 0));
  std::vector<double> rval(g->row[0].val, g->row[0].val + (g->nnz > 0 ? g->nnz : 0));
  std::vector<lu_spcol> rcopy(g->row, g->row + m);
  int p = 0;
  // The copied row headers still point into the record's arrays and must be aimed at the copies.
  for (int i = 0; i < m; ++i) {
    rcopy[i].ind = rind.data() + p;
    rcopy[i].val = rval.data() + p;
    p += rcopy[i].len;
  }
  if (mattpos(g, m, N, rcopy.data(), nullptr, g->col, &cs) != 0) {
    std::free(aux);
    return 1;
  }
  spx_entry_store rs;
  rs.ind = g->row[0].ind;
  rs.aux = g->row[0].aux;
  rs.val = g->row[0].val;
  rs.cap = g->nnz + 1;
  lu_spcol *rows = g->row;
  int *base_i = rs.ind;
  int *base_a = rs.aux;
  double *base_v = rs.val;
  // Sorting moved entries inside the columns, so the rows' aux links are stale: a column holding
  // rows 5, 2 had row 2 at position 1, now at 0. Columns are again visited in ascending order, so
  // row entries keep their places and the columns' own links stay valid.
  if (mattpos(g, N, m, g->col, nullptr, rows, &rs) != 0) return 1;
  // Keep the shared arrays on element 0 for the release.
  p = 0;
  for (int i = 0; i < m; ++i) {
    rows[i].ind = base_i + p;
    rows[i].aux = base_a + p;
    rows[i].val = base_v + p;
    p += rows[i].len;
  }
  // The columns' shared arrays must again start at element 0.
  p = 0;
  for (int j = 0; j < N; ++j) {
    g->col[j].ind = cs.ind + p;
    // The record takes over aux through column 0, which is also what the early return above tests.
    g->col[j].aux = aux + p;
    g->col[j].val = cs.val + p;
    p += g->col[j].len;
  }
  return 0;
}
