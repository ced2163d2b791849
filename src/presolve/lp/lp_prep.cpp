// The LP presolve kernel: builds the linked matrix, runs the reduction
// passes, and writes the presolved LP with its postsolve information.
#include <cstdlib>
#include <cstring>
#include <new>

#include "presolve/lp/lp_prep_work.h"

namespace {

template <typename T>
T *copy_out(const std::vector<T> &v) {
  if (v.empty()) return nullptr;
  T *p = static_cast<T *>(std::malloc(v.size() * sizeof(T)));
  if (!p) throw std::bad_alloc();
  std::memcpy(p, v.data(), v.size() * sizeof(T));
  return p;
}

template <typename T>
T *alloc_out(size_t count) {
  if (count == 0) return nullptr;
  T *p = static_cast<T *>(std::calloc(count, sizeof(T)));
  if (!p) throw std::bad_alloc();
  return p;
}

// Lays out the input matrix as linked nodes, row after row, with the spare
// pool behind; "G" rows become "L" rows.
void build_matrix(prep_work &w, const prepinput *lp) {
  const int m = lp->m, n = lp->n;
  std::vector<int> rowcnt(m, 0);
  int nnz = 0;
  for (int j = 0; j < n; ++j)
    for (int p = lp->colbeg[j]; p < lp->colbeg[j + 1]; ++p)
      if (lp->values[p] != 0.0) ++rowcnt[lp->rowidx[p]], ++nnz;
  const int spare = 10000;
  const int pool = nnz + spare;
  w.value.assign(pool, 0.0);
  w.row.assign(pool, -1);
  w.col.assign(pool, -2);
  w.rnext.assign(pool, -1);
  w.cnext.assign(pool, -1);
  w.rowhead.assign(m, -1);
  w.colhead.assign(n, -1);
  std::vector<int> fill(m + 1, 0);
  for (int i = 0; i < m; ++i) fill[i + 1] = fill[i] + rowcnt[i];
  std::vector<int> coltail(n, -1);
  for (int j = 0; j < n; ++j)
    for (int p = lp->colbeg[j]; p < lp->colbeg[j + 1]; ++p) {
      if (lp->values[p] == 0.0) continue;
      const int i = lp->rowidx[p];
      const int t = fill[i]++;
      w.value[t] = lp->values[p];
      w.row[t] = i;
      w.col[t] = j;
      if (coltail[j] < 0)
        w.colhead[j] = t;
      else
        w.cnext[coltail[j]] = t;
      coltail[j] = t;
    }
  // Rows are contiguous in the pool: link them in pool order.
  int start = 0;
  for (int i = 0; i < m; ++i) {
    const int end = start + rowcnt[i];
    if (end > start) w.rowhead[i] = start;
    for (int t = start; t < end; ++t) w.rnext[t] = t + 1 < end ? t + 1 : -1;
    start = end;
  }
  w.freehead = -1;
  w.nfree = 0;
  for (int t = pool - 1; t >= nnz; --t) {
    w.cnext[t] = w.freehead;
    w.freehead = t;
    ++w.nfree;
  }
  w.rlen = rowcnt;
  w.clen.assign(n, 0);
  for (int j = 0; j < n; ++j)
    for (int t = w.colhead[j]; t >= 0; t = w.cnext[t]) ++w.clen[j];
  for (int i = 0; i < m; ++i) {
    if (lp->rowtype[i] != -1) continue;
    w.rtype[i] = 1;
    w.rhs[i] = -w.rhs[i];
    for (int t = w.rowhead[i]; t >= 0; t = w.rnext[t]) w.value[t] = -w.value[t];
  }
}

int rows_left(const prep_work &w) {
  int k = 0;
  for (int i = 0; i < w.m; ++i) k += w.rlen[i] > 0;
  return k;
}

int run_passes(prep_work &w) {
  int rc;
  for (int pass = 1;; ++pass) {
    prep_comprmax(w);
    if ((rc = prep_bndtitan(w))) return rc;
    if ((rc = prep_ckbound(w))) return rc;
    prep_rrempty(w);
    prep_raempty(w);
    if (w.predual) {
      if ((rc = prep_dprep(w))) return rc;
      prep_raempty(w);
      prep_comprmax(w);
      if ((rc = prep_bndtitan(w))) return rc;
      if ((rc = prep_ckbound(w))) return rc;
      prep_rrempty(w);
      prep_raempty(w);
    }
    if (!w.prefree) break;
    const int subs = prep_subfree(w);
    if ((rc = prep_rcempty(w))) return rc;
    if (subs == 0 || rows_left(w) == 0 || (pass > 10 && 50 * subs < w.m)) break;
  }
  return 0;
}

void write_output(prep_work &w, blp *out, rinfo *info) {
  std::vector<int> colmap(w.n), rowmap(w.m);
  int nk = 0, mk = 0;
  for (int j = 0; j < w.n; ++j)
    colmap[j] = w.clen[j] > 0 ? nk++ : (w.clen[j] == 0 ? -1 : w.clen[j]);
  for (int i = 0; i < w.m; ++i)
    rowmap[i] = w.rlen[i] > 0 ? mk++ : (w.rlen[i] == 0 ? -1 : w.rlen[i]);
  int nnz = 0;
  for (int j = 0; j < w.n; ++j)
    if (w.clen[j] > 0) nnz += w.clen[j];
  if (nk == 0 || mk == 0 || nnz == 0) return;  // nothing left: empty blp, no records

  info->nrec = static_cast<int>(w.recbeg.size()) - 1;
  info->recbeg = copy_out(w.recbeg);
  info->recval = copy_out(w.recval);
  info->recidx = copy_out(w.recidx);
  info->rowmap = copy_out(rowmap);
  info->colmap = copy_out(colmap);
  info->nsub = static_cast<int>(w.subcost.size());
  info->subbeg = copy_out(w.subbeg);
  info->subrow = copy_out(w.subrow);
  info->subval = copy_out(w.subval);
  info->subcost = copy_out(w.subcost);
  info->status = 0;

  out->m = mk;
  out->n = nk;
  out->objconst = w.objconst;
  out->cost = alloc_out<double>(nk);
  out->lb = alloc_out<double>(nk);
  out->ub = alloc_out<double>(nk);
  out->coltype = alloc_out<int>(nk);
  out->colbeg = alloc_out<int>(nk + 1);
  out->rowidx = alloc_out<int>(nnz);
  out->values = alloc_out<double>(nnz);
  out->rhs = alloc_out<double>(mk);
  out->rowtype = alloc_out<int>(mk);
  int q = 0;
  for (int j = 0; j < w.n; ++j) {
    const int c = colmap[j];
    if (c < 0) continue;
    const int type = w.prebnd ? w.ctype[j] : w.bound_type(j);
    out->cost[c] = w.cost[j];
    out->lb[c] = (w.prebnd && (type == 1 || type == 3)) || w.lb_absent(j) ? -1e30 : w.lb[j];
    out->ub[c] = (w.prebnd && (type == 2 || type == 3)) || w.ub_absent(j) ? 1e30 : w.ub[j];
    const bool l = out->lb[c] > -1e30, u = out->ub[c] < 1e30;
    out->coltype[c] = l && u ? 0 : u ? 1 : l ? 2 : 3;
    out->colbeg[c] = q;
    for (int p = w.colhead[j]; p >= 0; p = w.cnext[p]) {
      if (w.col[p] < 0 || rowmap[w.row[p]] < 0) continue;
      out->rowidx[q] = rowmap[w.row[p]];
      out->values[q] = w.value[p];
      ++q;
    }
  }
  out->colbeg[nk] = q;
  for (int i = 0; i < w.m; ++i) {
    if (rowmap[i] < 0) continue;
    out->rhs[rowmap[i]] = w.rhs[i];
    out->rowtype[rowmap[i]] = w.rtype[i] == 0 ? 0 : 1;
  }
}

}  // namespace

int ZQprep(ZQmodel * /*model*/, const prepinput *lp, const prepset *set, blp *out, rinfo *info) {
  const int nomem = 2 * (lp->m + lp->n);
  try {
    prep_work w;
    w.m = lp->m;
    w.n = lp->n;
    w.inf = set->infinity > 0 ? set->infinity : 1e30;
    w.tol = set->feastol;
    w.otol = set->opttol;
    w.ztol = set->aijzero;
    w.prefill = set->prefill;
    w.prefree = set->prefree;
    w.predual = set->predual;
    w.prebnd = set->prebnd;
    w.cost.assign(lp->cost, lp->cost + lp->n);
    w.lb.assign(lp->lb, lp->lb + lp->n);
    w.ub.assign(lp->ub, lp->ub + lp->n);
    w.lb0 = w.lb;
    w.ub0 = w.ub;
    w.rhs.assign(lp->rhs, lp->rhs + lp->m);
    w.rtype.assign(lp->rowtype, lp->rowtype + lp->m);
    w.ctype.assign(lp->n, 0);
    w.objconst = lp->objconst;
    const int sized = lp->m > lp->n ? lp->m : lp->n;
    w.mindiff.assign(sized, 0.0);
    w.maxdiff.assign(sized, 0.0);
    w.kmin.assign(sized, 0);
    w.kmax.assign(sized, 0);
    const int nnz = lp->colbeg[lp->n];
    w.recidx.reserve(nnz / 5 + 10);
    w.recval.reserve(nnz / 5 + 10);
    build_matrix(w, lp);
    int rc = prep_rcempty(w);
    if (rc == 0) rc = run_passes(w);
    if (rc == 0 && w.prebnd) {
      prep_comprmax(w);
      prep_bkbounds(w);
    }
    // Columns emptied after the last empty-column sweep still need a value.
    if (rc == 0) rc = prep_rcempty(w);
    if (rc != 0) return rc;
    for (int j = 0; j < w.n; ++j)
      if (w.clen[j] >= 0 && !w.prebnd) w.ctype[j] = w.bound_type(j);
    try {
      write_output(w, out, info);
    } catch (const std::bad_alloc &) {
      freeblp(out);
      freerinfo(info);
      return nomem;
    }
    return 0;
  } catch (const std::bad_alloc &) {
    return nomem;
  }
}

void freeblp(blp *b) {
  if (!b) return;
  std::free(b->cost);
  std::free(b->colbeg);
  std::free(b->rowidx);
  std::free(b->values);
  std::free(b->rhs);
  std::free(b->lb);
  std::free(b->ub);
  std::free(b->coltype);
  std::free(b->rowtype);
  std::memset(b, 0, sizeof(*b));
}

void freerinfo(rinfo *r) {
  if (!r) return;
  std::free(r->recbeg);
  std::free(r->recval);
  std::free(r->recidx);
  std::free(r->rowmap);
  std::free(r->colmap);
  std::free(r->subbeg);
  std::free(r->subrow);
  std::free(r->subval);
  std::free(r->subcost);
  std::memset(r, 0, sizeof(*r));
}

void prep_apply_records(const rinfo *info, double *x) {
  for (int k = info->nrec - 1; k >= 0; --k) {
    const int t0 = info->recbeg[k];
    double v = info->recval[t0];
    for (int t = t0 + 1; t < info->recbeg[k + 1]; ++t) v += info->recval[t] * x[info->recidx[t]];
    x[info->recidx[t0]] = v;
  }
}
