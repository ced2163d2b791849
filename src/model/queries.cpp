// Model data queries: names, the linear data as a whole or by row and
// column, variable types, structured data, analysis results and the models
// of an environment. Queries copy into the caller's arrays; every output may
// be null and is then skipped.
#include <omp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/lmat.h"
#include "model/model.h"
#include "model/model_lmat.h"
#include "model/model_names.h"
#include "model/name_index.h"
#include "instruct/instruct.h"

namespace {

// The common availability test; `worker` also refuses multistart workers.
int gate(const ZQmodel *m, bool worker) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (m->status == ZQ_STATUS_UNLOADED || m->cb_access < 0) return ZQERR_INFO_NOT_AVAILABLE;
  if (worker && m->msw_worker) return ZQERR_INFO_NOT_AVAILABLE;
  return 0;
}

int column_entry(const ZQmodel *m, int j, int row, int *cursor) {
  // Forward scan of column j from its cursor for `row`; -1 when absent.
  const int beg = m->acol_beg[j], len = m->acol_len[j];
  const int *r = m->arow + beg;
  int c = *cursor;
  if (c >= len || (c < len && row < r[c])) c = 0;
  while (c < len && r[c] < row) ++c;
  if (c >= len || r[c] > row) {
    *cursor = std::max(c - 1, 0);
    return -1;
  }
  *cursor = c;
  return beg + c;
}

int nlp_rowmat(ZQmodel *m) {
  if (m->nlp_rowmat) return 0;
  m->nlp_rowmat = lmat_get_arow_model_nlp(m, 0);
  return m->nlp_rowmat ? 0 : ZQERR_OUT_OF_MEMORY;
}

void copy_text(char *dst, const char *src) {
  if (dst) std::strcpy(dst, src ? src : "");
}

int build_index(model_name_index **index, int *built, const char *buf, const int *off, int count) {
  if (*built) return 0;
  model_name_index_delete(index);
  *index = model_name_index_new();
  if (!*index) return ZQERR_OUT_OF_MEMORY;
  for (int i = 0; i < count; ++i) {
    const char *name = buf + off[i];
    if (!*name) continue;
    int rc = model_name_index_insert(*index, name, i);
    if (rc) {
      // A failed build (duplicate names, memory) leaves no index behind, so
      // the next lookup tries again rather than trusting a partial table.
      model_name_index_delete(index);
      return rc;
    }
  }
  *built = 1;
  return 0;
}

}  // namespace

int setup_Acolpos(ZQmodel *m) {
  if (m->acol_pos && m->acol_pos_nvars == m->nvars && m->acol_pos_ncons == m->ncons) return 0;
  std::free(m->acol_pos);
  m->acol_pos = nullptr;
  m->acol_pos_rowcnt = nullptr;
  const int n = m->nvars, rows = m->ncons;
  m->acol_pos = static_cast<int *>(std::calloc(static_cast<size_t>(n) + rows + 1, sizeof(int)));
  if (!m->acol_pos) return ZQERR_OUT_OF_MEMORY;
  m->acol_pos_rowcnt = m->acol_pos + n;
  m->acol_pos_nvars = n;
  m->acol_pos_ncons = rows;
  for (int j = 0; j < n; ++j)
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k)
      m->acol_pos_rowcnt[m->arow[k]]++;
  return 0;
}

extern "C" ZQ_API int ZQgetNameData(ZQmodel *m, char *title, char *objname, char *rhsname,
                                    char *rngname, char *bndname, char **rownames,
                                    char *rownametext, char **colnames, char *colnametext) {
  if (int rc = gate(m, false)) return rc;
  if ((rownames || rownametext) && m->ncons > 0 && !m->rowname_buf) return ZQERR_INFO_NOT_AVAILABLE;
  if ((colnames || colnametext) && m->nvars > 0 && !m->colname_buf) return ZQERR_INFO_NOT_AVAILABLE;
  copy_text(title, m->title);
  copy_text(objname, m->objname);
  copy_text(rhsname, m->rhsname);
  copy_text(rngname, m->rngname);
  copy_text(bndname, m->bndname);
  auto names = [](char **ptrs, char *text, const char *buf, const int *off, int count) {
    int used = model_names_used(buf, off, count);
    if (text && used > 0) std::memcpy(text, buf, used);
    for (int i = 0; ptrs && text && i < count; ++i) ptrs[i] = text + off[i];
  };
  if (m->ncons > 0) names(rownames, rownametext, m->rowname_buf, m->rowname_off, m->ncons);
  if (m->nvars > 0) names(colnames, colnametext, m->colname_buf, m->colname_off, m->nvars);
  return 0;
}

extern "C" ZQ_API int ZQgetLPData(ZQmodel *m, int *objsense, double *objconst, double *cost,
                                  double *rhs, char *contypes, int *acols, int *acollen,
                                  double *acoef, int *arows, double *lb, double *ub) {
  if (int rc = gate(m, true)) return rc;
  const int n = m->nvars, rows = m->ncons;
  if (objsense) *objsense = m->objsense;
  if (objconst) *objconst = m->objconst;
  if (cost && n) std::memcpy(cost, m->cost, sizeof(double) * n);
  if (rhs && rows) std::memcpy(rhs, m->rhs, sizeof(double) * rows);
  if (contypes && rows) std::memcpy(contypes, m->contype, rows);
  if (lb && n) std::memcpy(lb, m->lb, sizeof(double) * n);
  if (ub && n) std::memcpy(ub, m->ub, sizeof(double) * n);
  int at = 0;
  for (int j = 0; j < n; ++j) {
    const int beg = m->acol_beg[j], len = m->acol_len[j];
    if (acols) acols[j] = at;
    if (acollen) acollen[j] = len;
    if (acoef) std::memcpy(acoef + at, m->acoef + beg, sizeof(double) * len);
    if (arows) std::memcpy(arows + at, m->arow + beg, sizeof(int) * len);
    at += len;
  }
  if (acols) acols[n] = at;
  return 0;
}

namespace {
int column_value(ZQmodel *m, int j, const double *src, double *out) {
  if (int rc = gate(m, true)) return rc;
  if (j < 0 || j >= m->nvars) return ZQERR_INDEX_OUT_OF_RANGE;
  if (out) *out = src[j];
  return 0;
}
}  // namespace

extern "C" ZQ_API int ZQgetLowerBoundj(ZQmodel *m, int j, double *v) {
  return column_value(m, j, m ? m->lb : nullptr, v);
}
extern "C" ZQ_API int ZQgetUpperBoundj(ZQmodel *m, int j, double *v) {
  return column_value(m, j, m ? m->ub : nullptr, v);
}
extern "C" ZQ_API int ZQgetObjectivej(ZQmodel *m, int j, double *v) {
  return column_value(m, j, m ? m->cost : nullptr, v);
}

extern "C" ZQ_API int ZQgetConstraintDatai(ZQmodel *m, int i, char *type, char *is_nlp,
                                           double *rhs) {
  if (int rc = gate(m, true)) return rc;
  if (m->cb_access > 0 && i >= m->cb_access - 2) return ZQERR_INFO_NOT_AVAILABLE;
  if (i < 0 || i >= m->ncons) return ZQERR_INDEX_OUT_OF_RANGE;
  if (type) *type = m->contype[i];
  if (is_nlp) *is_nlp = (m->nlp_rowcnt && m->nlp_rowcnt[i] > 0) ? 1 : 0;
  if (rhs) *rhs = m->rhs[i];
  return 0;
}

extern "C" ZQ_API int ZQgetLPVariableDataj(ZQmodel *m, int j, char *type, double *cost, double *lb,
                                           double *ub, int *nnz, int *rows, double *coef) {
  if (int rc = gate(m, true)) return rc;
  if (j < 0 || j >= m->nvars) return ZQERR_INDEX_OUT_OF_RANGE;
  if (type) *type = m->vartype ? m->vartype[j] : 'C';
  if (cost) *cost = m->cost[j];
  if (lb) *lb = m->lb[j];
  if (ub) *ub = m->ub[j];
  const int beg = m->acol_beg[j], len = m->acol_len[j];
  if (nnz) *nnz = len;
  if (rows) std::memcpy(rows, m->arow + beg, sizeof(int) * len);
  if (coef) std::memcpy(coef, m->acoef + beg, sizeof(double) * len);
  return 0;
}

extern "C" ZQ_API int ZQgetLPConstraintDatai(ZQmodel *m, int i, char *type, double *rhs, int *nnz,
                                             int *cols, double *coef) {
  if (int rc = gate(m, true)) return rc;
  if (i < 0 || i >= m->ncons) return ZQERR_INDEX_OUT_OF_RANGE;
  if (type) *type = m->contype[i];
  if (rhs) *rhs = m->rhs[i];
  if (!nnz && !cols && !coef) return 0;
  if (!m->acol_sorted)
    if (int rc = ZQtransposeA(m)) return rc;
  if (int rc = setup_Acolpos(m)) return rc;
  const int count = m->acol_pos_rowcnt[i];
  if (nnz) *nnz = count;
  if (!cols && !coef) return 0;
  int written = 0;
  for (int j = 0; j < m->nvars && written < count; ++j) {
    int k = column_entry(m, j, i, &m->acol_pos[j]);
    if (k < 0) continue;
    if (cols) cols[written] = j;
    if (coef) coef[written] = m->acoef[k];
    ++written;
  }
  return 0;
}

extern "C" ZQ_API int ZQgetNLPConstraintDatai(ZQmodel *m, int i, int *nnz, int *cols,
                                              double *coef) {
  if (int rc = gate(m, true)) return rc;
  if (i < 0 || i >= m->ncons) return ZQERR_INDEX_OUT_OF_RANGE;
  if (int rc = setup_Acolpos(m)) return rc;
  const int count = m->nlp_rowcnt ? m->nlp_rowcnt[i] : 0;
  if (nnz) *nnz = count;
  if (count < 1 || (!cols && !coef)) return 0;
  if (!m->acol_sorted)
    if (int rc = ZQtransposeA(m)) return rc;
  if (int rc = setup_Acolpos(m)) return rc;
  if (int rc = nlp_rowmat(m)) return rc;
  const lmat *r = m->nlp_rowmat;
  for (int p = r->starts[i], w = 0; p < r->starts[i + 1]; ++p, ++w) {
    int j = r->indices[p];
    if (coef) {
      int k = column_entry(m, j, i, &m->acol_pos[j]);
      if (k >= 0) coef[w] = m->acoef[k];
    }
    if (cols) cols[w] = j;
  }
  return 0;
}

extern "C" ZQ_API int ZQgetNLPVariableDataj(ZQmodel *m, int j, int *nnz, int *rows, double *coef) {
  if (int rc = gate(m, true)) return rc;
  if (j < 0 || j >= m->nvars) return ZQERR_INDEX_OUT_OF_RANGE;
  if (!m->nlp_len || !m->nlp_beg || !m->nlp_pos) {
    if (nnz) *nnz = 0;
    return 0;
  }
  const int k = m->nlp_len[j], b = m->nlp_beg[j], cb = m->acol_beg[j];
  if (nnz) *nnz = k;
  for (int t = 0; t < k; ++t) {
    int p = cb + m->nlp_pos[b + t];
    if (rows) rows[t] = m->arow[p];
    if (coef) coef[t] = m->acoef[p];
  }
  return 0;
}

extern "C" ZQ_API int ZQgetNLPData(ZQmodel *m, int *colbeg, int *colcnt, double *coef, int *rows,
                                   int *nobj, int *objcols, double *objcoef, char *rowflags) {
  if (int rc = gate(m, true)) return rc;
  const int n = m->nvars;
  const bool have = m->nlp_len && m->nlp_beg && m->nlp_pos;
  int at = 0;
  for (int j = 0; j < n; ++j) {
    int k = have ? m->nlp_len[j] : 0;
    if (colbeg) colbeg[j] = at;
    if (colcnt) colcnt[j] = k;
    for (int t = 0; t < k; ++t) {
      int p = m->acol_beg[j] + m->nlp_pos[m->nlp_beg[j] + t];
      if (rows) rows[at + t] = m->arow[p];
      if (coef) coef[at + t] = m->acoef[p];
    }
    at += k;
  }
  if (colbeg) colbeg[n] = at;
  for (int i = 0; rowflags && i < m->ncons; ++i)
    rowflags[i] = (m->nlp_rowcnt && m->nlp_rowcnt[i] > 0) ? 1 : 0;
  if (nobj) *nobj = m->nnlp_obj_nnz;
  for (int t = 0; t < m->nnlp_obj_nnz && m->nlp_obj_col; ++t) {
    if (objcols) objcols[t] = m->nlp_obj_col[t];
    if (objcoef) objcoef[t] = m->cost[m->nlp_obj_col[t]];
  }
  return 0;
}

extern "C" ZQ_API int ZQgetNLPObjectiveData(ZQmodel *m, int *nobj, int *objcols, double *objcoef) {
  if (int rc = gate(m, false)) return rc;
  if (nobj) *nobj = m->nnlp_obj_nnz;
  for (int t = 0; t < m->nnlp_obj_nnz && m->nlp_obj_col; ++t) {
    if (objcols) objcols[t] = m->nlp_obj_col[t];
    if (objcoef) objcoef[t] = m->cost[m->nlp_obj_col[t]];
  }
  return 0;
}

extern "C" ZQ_API int ZQgetVarType(ZQmodel *m, char *types) {
  if (int rc = gate(m, true)) return rc;
  if (!types) return 0;
  for (int j = 0; j < m->nvars; ++j) types[j] = m->vartype ? m->vartype[j] : 'C';
  return 0;
}

extern "C" ZQ_API int ZQgetQCData(ZQmodel *m, int *rows, int *c1, int *c2, double *v) {
  if (int rc = gate(m, false)) return rc;
  int at = 0;
  for (int b = 0; b < m->nqcrows; ++b)
    for (int t = m->qc_beg[b]; t < m->qc_beg[b] + m->qc_cnt[b]; ++t, ++at) {
      if (rows) rows[at] = m->qc_row[b];
      if (c1) c1[at] = m->qc_col1[t];
      if (c2) c2[at] = m->qc_col2[t];
      if (v) v[at] = m->qc_val[t];
    }
  return at == m->nqc_nnz ? 0 : ZQERR_BAD_MODEL;
}

extern "C" ZQ_API int ZQgetQCDatai(ZQmodel *m, int row, int *nnz, int *c1, int *c2, double *v) {
  if (int rc = gate(m, false)) return rc;
  if (nnz) *nnz = 0;
  // Row -1 is the objective; other rows must exist (a row without terms is 0).
  if (row < -1 || row >= m->ncons) return model_fail(m, ZQERR_ROW_INDEX_OUT_OF_RANGE);
  if (m->nqc_nnz <= 0 || m->nqcrows <= 0) return 0;
  int c = m->qc_cursor;
  if (c < 0 || c >= m->nqcrows || m->qc_row[c] > row) c = 0;
  while (c < m->nqcrows && m->qc_row[c] < row) ++c;
  if (c < m->nqcrows && m->qc_row[c] == row) {
    m->qc_cursor = c;
    const int beg = m->qc_beg[c], cnt = m->qc_cnt[c];
    if (nnz) *nnz = cnt;
    if (c1) std::memcpy(c1, m->qc_col1 + beg, sizeof(int) * cnt);
    if (c2) std::memcpy(c2, m->qc_col2 + beg, sizeof(int) * cnt);
    if (v) std::memcpy(v, m->qc_val + beg, sizeof(double) * cnt);
  } else {
    m->qc_cursor = c > 0 ? c - 1 : 0;
  }
  return 0;
}

extern "C" ZQ_API int ZQgetConeDatai(ZQmodel *m, int k, char *type, double *alpha, int *nnz,
                                     int *cols) {
  if (int rc = gate(m, false)) return rc;
  if (k < 0 || k >= m->ncones) return ZQERR_INDEX_OUT_OF_RANGE;
  if (type) *type = m->cone_type[k];
  if (alpha) *alpha = (m->cone_type[k] == 'P' && m->cone_alpha) ? m->cone_alpha[k] : 0.0;
  const int beg = m->cone_beg[k];
  const int cnt = m->cone_cnt ? m->cone_cnt[k] : m->cone_beg[k + 1] - beg;
  if (nnz) *nnz = cnt;
  if (cols) std::memcpy(cols, m->cone_col + beg, sizeof(int) * cnt);
  return 0;
}

namespace {
int set_card(const ZQmodel *m, int k) {
  switch (m->set_type[k]) {
    case 1:
      return 1;
    case 4:
      return m->set_card ? m->set_card[k] : 0;
    default:
      return 0;
  }
}
}  // namespace

extern "C" ZQ_API int ZQgetSETSData(ZQmodel *m, int *nsets, int *nnz, char *types, int *card,
                                    int *cnt, int *beg, int *cols) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (nsets) *nsets = m->nsets;
  int at = 0;
  for (int k = 0; k < m->nsets; ++k) {
    int c = m->set_cnt[k];
    if (types) types[k] = m->set_type[k];
    if (card) card[k] = set_card(m, k);
    if (cnt) cnt[k] = c;
    if (beg) beg[k] = at;
    if (cols) std::memcpy(cols + at, m->set_col + m->set_beg[k], sizeof(int) * c);
    at += c;
  }
  if (nnz) *nnz = at;
  return 0;
}

extern "C" ZQ_API int ZQgetSETSDatai(ZQmodel *m, int k, char *type, int *card, int *cnt,
                                     int *cols) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (k < 0 || k >= m->nsets) return ZQERR_INDEX_OUT_OF_RANGE;
  if (type) *type = m->set_type[k];
  if (card) *card = set_card(m, k);
  if (cnt) *cnt = m->set_cnt[k];
  if (cols) std::memcpy(cols, m->set_col + m->set_beg[k], sizeof(int) * m->set_cnt[k]);
  return 0;
}

extern "C" ZQ_API int ZQgetSemiContData(ZQmodel *m, int *nsc, int *cols, double *lower,
                                        double *upper) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (nsc) *nsc = m->nsc;
  for (int k = 0; k < m->nsc; ++k) {
    if (cols) cols[k] = m->sc_col[k];
    if (lower) lower[k] = m->sc_lb[k];
    if (upper) upper[k] = m->ub[m->sc_col[k]];
  }
  return 0;
}

extern "C" ZQ_API int ZQgetVarTypeCount(ZQmodel *m, int *ncont, int *nbin, int *nint) {
  if (int rc = gate(m, false)) return rc;
  int c = 0, b = 0, g = 0;
  if (!m->vartype) {
    c = m->nvars;
  } else {
    for (int j = 0; j < m->nvars; ++j) {
      char t = m->vartype[j];
      bool unit = m->lb[j] == 0.0 && m->ub[j] == 1.0;
      if (t == 'C')
        ++c;
      else if (t == 'B' || unit)
        ++b;
      else if (t == 'I')
        ++g;
    }
  }
  if (ncont) *ncont = c;
  if (nint) *nint = g;
  if (nbin) *nbin = b + m->nset_nnz + m->nsc;
  return 0;
}

extern "C" ZQ_API int ZQgetVarTypeCountByCons(ZQmodel *m, int *ncont, int *nbin, int *nint) {
  if (int rc = gate(m, false)) return rc;
  if (!m->vartype) {
    if (ncont) *ncont = m->ncons;
    if (nbin) *nbin = 0;
    if (nint) *nint = 0;
    return 0;
  }
  unsigned char *flag = static_cast<unsigned char *>(std::calloc(std::max(m->ncons, 1), 1));
  if (!flag) return ZQERR_OUT_OF_MEMORY;
  for (int j = 0; j < m->nvars; ++j) {
    char t = m->vartype[j];
    unsigned char bit;
    if (t == 'C')
      bit = 1;
    else if (t == 'B' || (m->lb[j] == 0.0 && m->ub[j] == 1.0))
      bit = 2;
    else
      bit = 4;
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k) flag[m->arow[k]] |= bit;
  }
  int c = 0, b = 0, g = 0;
  for (int i = 0; i < m->ncons; ++i) {
    c += (flag[i] & 1) != 0;
    b += (flag[i] & 2) != 0;
    g += (flag[i] & 4) != 0;
  }
  std::free(flag);
  if (ncont) *ncont = c;
  if (nbin) *nbin = b;
  if (nint) *nint = g;
  return 0;
}

extern "C" ZQ_API int ZQgetALLDIFFData(ZQmodel *m, int *n, int *sizes, int *lower, int *upper,
                                       int *beg, int *cols) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n) *n = m->nalldiff;
  int at = 0;
  for (int k = 0; k < m->nalldiff; ++k) {
    const ZQalldiff &a = m->alldiff_data[k];
    if (sizes) sizes[k] = a.size;
    if (lower) lower[k] = a.lower;
    if (upper) upper[k] = a.upper;
    if (beg) beg[k] = at;
    if (cols) std::memcpy(cols + at, a.cols, sizeof(int) * a.size);
    at += a.size;
  }
  return 0;
}

extern "C" ZQ_API int ZQgetALLDIFFDatai(ZQmodel *m, int k, int *size, int *lower, int *upper,
                                        int *cols) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (k < 0 || k >= m->nalldiff) return ZQERR_INDEX_OUT_OF_RANGE;
  const ZQalldiff &a = m->alldiff_data[k];
  if (size) *size = a.size;
  if (lower) *lower = a.lower;
  if (upper) *upper = a.upper;
  if (cols) std::memcpy(cols, a.cols, sizeof(int) * a.size);
  return 0;
}

namespace {
int posd_emit(const ZQposd_block &b, int *rowpos, int *colpos, int *vars) {
  int w = 0;
  for (int l = 0; l < b.dim; ++l)
    for (int c = 0; c <= l; ++c) {
      int v = b.var[l * (l + 1) / 2 + c];
      if (v < 0) continue;
      if (rowpos) rowpos[w] = l;
      if (colpos) colpos[w] = c;
      if (vars) vars[w] = v;
      ++w;
    }
  return w;
}
}  // namespace

extern "C" ZQ_API int ZQgetPOSDData(ZQmodel *m, int *n, int *dims, int *nnz, int *beg, int *rowpos,
                                    int *colpos, int *vars) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n) *n = m->nPOSD;
  int at = 0;
  if (beg) beg[0] = 0;
  for (int k = 0; k < m->nPOSD; ++k) {
    const ZQposd_block &b = m->posd_blocks[k];
    int w = posd_emit(b, rowpos ? rowpos + at : nullptr, colpos ? colpos + at : nullptr,
                      vars ? vars + at : nullptr);
    if (dims) dims[k] = b.dim;
    if (nnz) nnz[k] = w;
    at += w;
    if (beg) beg[k + 1] = at;
  }
  return 0;
}

extern "C" ZQ_API int ZQgetPOSDDatai(ZQmodel *m, int k, int *dim, int *nnz, int *rowpos,
                                     int *colpos, int *vars) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (k < 0 || k >= m->nPOSD) return ZQERR_INDEX_OUT_OF_RANGE;
  const ZQposd_block &b = m->posd_blocks[k];
  int w = posd_emit(b, rowpos, colpos, vars);
  if (dim) *dim = b.dim;
  if (nnz) *nnz = w;
  return 0;
}

namespace {
int name_of(ZQmodel *m, int idx, int count, const char *buf, const int *off, char *out) {
  if (out) out[0] = '\0';
  if (!m || !buf || !off || m->cb_access < 0) return ZQERR_INFO_NOT_AVAILABLE;
  if (idx < 0 || idx >= count) return ZQERR_INDEX_OUT_OF_RANGE;
  if (out) std::strcpy(out, buf + off[idx]);
  return 0;
}

int index_of(ZQmodel *m, const char *name, int *out, model_name_index **index, int *built,
             const char *buf, const int *off, int count, int miss) {
  if (out) *out = -1;
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!buf || !off || m->cb_access < 0) return ZQERR_INFO_NOT_AVAILABLE;
  if (!name || !out) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = build_index(index, built, buf, off, count)) return model_fail(m, rc);
  int pos = model_name_index_find(*index, name);
  if (pos < 0) return miss;
  *out = pos;
  return 0;
}
}  // namespace

extern "C" ZQ_API int ZQgetVariableNamej(ZQmodel *m, int j, char *name) {
  return name_of(m, j, m ? m->nvars : 0, m ? m->colname_buf : nullptr, m ? m->colname_off : nullptr,
                 name);
}
extern "C" ZQ_API int ZQgetConstraintNamei(ZQmodel *m, int i, char *name) {
  return name_of(m, i, m ? m->ncons : 0, m ? m->rowname_buf : nullptr, m ? m->rowname_off : nullptr,
                 name);
}
extern "C" ZQ_API int ZQgetConeNamei(ZQmodel *m, int k, char *name) {
  return name_of(m, k, m ? m->ncones : 0, m ? m->conename_buf : nullptr,
                 m ? m->conename_off : nullptr, name);
}

extern "C" ZQ_API int ZQgetVariableIndex(ZQmodel *m, const char *name, int *j) {
  if (!m) {
    if (j) *j = -1;
    return ZQERR_ILLEGAL_NULL_POINTER;
  }
  return index_of(m, name, j, &m->colname_hash, &m->colname_hash_built, m->colname_buf,
                  m->colname_off, m->nvars, ZQERR_COLUMN_TOKEN_NOT_FOUND);
}
extern "C" ZQ_API int ZQgetConstraintIndex(ZQmodel *m, const char *name, int *i) {
  if (!m) {
    if (i) *i = -1;
    return ZQERR_ILLEGAL_NULL_POINTER;
  }
  return index_of(m, name, i, &m->rowname_hash, &m->rowname_hash_built, m->rowname_buf,
                  m->rowname_off, m->ncons, ZQERR_ROW_TOKEN_NOT_FOUND);
}
extern "C" ZQ_API int ZQgetConeIndex(ZQmodel *m, const char *name, int *k) {
  if (!m) {
    if (k) *k = -1;
    return ZQERR_ILLEGAL_NULL_POINTER;
  }
  return index_of(m, name, k, &m->conename_hash, &m->conename_hash_built, m->conename_buf,
                  m->conename_off, m->ncones, ZQERR_INDEX_OUT_OF_RANGE);
}

extern "C" ZQ_API int ZQgetIISInts(ZQmodel *m, int *nsuf, int *niis, int *cols) {
  if (int rc = gate(m, false)) return rc;
  if (!m->iisinfo) return ZQERR_INFO_NOT_AVAILABLE;
  const ZQiisinfo *r = m->iisinfo;
  if (nsuf) *nsuf = r->nsuf_ints;
  if (niis) *niis = r->niis_ints;
  if (cols && r->int_cols) std::memcpy(cols, r->int_cols, sizeof(int) * r->niis_ints);
  return 0;
}

extern "C" ZQ_API int ZQgetIIS(ZQmodel *m, int *nsuf_rows, int *niis_rows, int *rows,
                               int *nsuf_cols, int *niis_cols, int *cols, int *bnd_types) {
  if (int rc = gate(m, false)) return rc;
  if (!m->iisinfo) return ZQERR_INFO_NOT_AVAILABLE;
  const ZQiisinfo *r = m->iisinfo;
  if (nsuf_rows) *nsuf_rows = r->nsuf_rows;
  if (niis_rows) *niis_rows = r->niis_rows;
  if (rows && r->rows) std::memcpy(rows, r->rows, sizeof(int) * r->niis_rows);
  const int mode = m->IISPam_ ? m->IISPam_->iis_getmode : 0;
  if (mode != 0) return ZQgetIISInts(m, nsuf_cols, niis_cols, cols);
  if (nsuf_cols) *nsuf_cols = r->nsuf_cols;
  if (niis_cols) *niis_cols = r->niis_cols;
  if (cols && r->bnd_cols) std::memcpy(cols, r->bnd_cols, sizeof(int) * r->niis_cols);
  if (bnd_types && r->bnd_types) std::memcpy(bnd_types, r->bnd_types, sizeof(int) * r->niis_cols);
  return 0;
}

extern "C" ZQ_API int ZQgetIISSETs(ZQmodel *m, int *nsuf, int *niis, int *sets) {
  if (int rc = gate(m, false)) return rc;
  if (!m->iisinfo) return ZQERR_INFO_NOT_AVAILABLE;
  const ZQiisinfo *r = m->iisinfo;
  if (nsuf) *nsuf = r->nsuf_sets;
  if (niis) *niis = r->niis_sets;
  if (sets && r->sets) std::memcpy(sets, r->sets, sizeof(int) * r->niis_sets);
  return 0;
}

extern "C" ZQ_API int ZQgetIUS(ZQmodel *m, int *nsuf, int *nius, int *cols) {
  if (int rc = gate(m, false)) return rc;
  if (!m->iusinfo) return ZQERR_INFO_NOT_AVAILABLE;
  const ZQiusinfo *r = m->iusinfo;
  if (nsuf) *nsuf = r->nsuf_cols;
  if (nius) *nius = r->nius_cols;
  if (cols && r->cols) std::memcpy(cols, r->cols, sizeof(int) * r->nius_cols);
  return 0;
}

extern "C" ZQ_API int ZQgetBlockStructure(ZQmodel *m, int *nblocks, int *row_blocks,
                                          int *col_blocks, int *type) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (m->status == ZQ_STATUS_UNLOADED || m->cb_access < 0 || !m->blockinfo)
    return ZQERR_INFO_NOT_AVAILABLE;
  const ZQblockinfo *b = m->blockinfo;
  if (nblocks) *nblocks = b->nblocks;
  if (row_blocks && b->row_block) std::memcpy(row_blocks, b->row_block, sizeof(int) * m->ncons);
  if (col_blocks && b->col_block) std::memcpy(col_blocks, b->col_block, sizeof(int) * m->nvars);
  if (type) *type = b->dec_type;
  return 0;
}

extern "C" ZQ_API int ZQgetModelEnv(ZQmodel *m, ZQenv **env) {
  if (!m) return ZQERR_INFO_NOT_AVAILABLE;
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  *env = m->env;
  return 0;
}

extern "C" ZQ_API int ZQgetEnvModelList(ZQenv *env, ZQmodel **models) {
  if (!env) return ZQERR_INFO_NOT_AVAILABLE;
  if (!models) return ZQERR_ILLEGAL_NULL_POINTER;
  int k = 0;
  for (ZQenvModelNode *n = env->modelList; n; n = n->next) models[k++] = n->model;
  return 0;
}

extern "C" ZQ_API int ZQgetEnvModelCount(ZQenv *env, int *count) {
  if (!env) return ZQERR_INFO_NOT_AVAILABLE;
  if (!count) return ZQERR_ILLEGAL_NULL_POINTER;
  int k = 0;
  for (ZQenvModelNode *n = env->modelList; n; n = n->next) ++k;
  *count = k;
  return 0;
}

extern "C" ZQ_API int ZQgetThreadNum(void) { return omp_get_thread_num(); }

// The instruction-list queries read the model's instruction store, which the
// instruction-list loader attaches; a model without one answers as below.
extern "C" ZQ_API int ZQgetInstruct(ZQmodel *m, int *objsense, char *contypes, char *vartypes,
                                    int *code, double *numbers, double *varvals, int *objbeg,
                                    int *objlen, int *rowbeg, int *rowlen, double *lb, double *ub) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!m->has_instructions || !m->instr) return ZQERR_INFO_NOT_AVAILABLE;
  return instruct_get_lists(m, objsense, contypes, vartypes, code, numbers, varvals, objbeg, objlen,
                            rowbeg, rowlen, lb, ub);
}

extern "C" ZQ_API int ZQgetConstraintProperty(ZQmodel *m, int row, int *property) {
  if (!m || !m->instr || !property) return ZQERR_ILLEGAL_NULL_POINTER;
  if (row < -1 || row >= m->ncons) return ZQERR_INDEX_OUT_OF_RANGE;
  return instruct_get_property(m, row, property);
}

extern "C" ZQ_API int ZQgetGOPVariablePriority(ZQmodel *m, int col, int *priority) {
  if (!m || !m->instr || !priority) return ZQERR_ILLEGAL_NULL_POINTER;
  if (col < 0 || col >= m->nvars) return ZQERR_INDEX_OUT_OF_RANGE;
  return ZQERR_NOT_SUPPORTED;
}
