// Edits of quadratic terms, cones, sets and semicontinuous columns of a
// loaded model. Additions and modifications check all their input before
// they change anything; deletions ignore indices that name nothing.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "model/model_names.h"
#include "model/structured_data.h"

void struct_mark_edit(ZQmodel *m, bool drop_mip) {
  model_status_mark(m);
  model_stats_mark(m);
  if (m->sol) {
    m->sol->model_status = ZQ_STATUS_LOADED;
    if (m->sol->primal_status != ZQ_STATUS_UNLOADED) m->sol->primal_status = ZQ_STATUS_UNKNOWN;
    m->sol->method = 0;
  }
  if (drop_mip)
    model_mip_solution_drop(m);
  else
    model_mip_status_mark(m);
  model_presolve_drop(m);
  model_free_glp(m);
}

namespace {

template <typename T>
bool grow(T *&p, size_t n) {
  void *q = std::realloc(p, (n ? n : 1) * sizeof(T));
  if (!q) return false;
  p = static_cast<T *>(q);
  return true;
}

bool has_nonlinear(const ZQmodel *m) { return m->nnlp_nnz > 0 || m->nnlp_obj_nnz > 0; }

// The cones of a model in unpacked form, for edits that rebuild the lists.
struct cone_list {
  std::vector<char> type;
  std::vector<double> alpha;
  std::vector<std::vector<int>> members;
  std::vector<std::string> names;
  bool named = false;
};

cone_list read_cones(const ZQmodel *m) {
  cone_list c;
  c.named = m->conename_buf && m->conename_off && m->ncones > 0;
  for (int k = 0; k < m->ncones; ++k) {
    c.type.push_back(m->cone_type[k]);
    c.alpha.push_back(m->cone_alpha ? m->cone_alpha[k] : 0.0);
    const int beg = m->cone_beg[k];
    const int cnt = m->cone_cnt ? m->cone_cnt[k] : m->cone_beg[k + 1] - beg;
    c.members.emplace_back(m->cone_col + beg, m->cone_col + beg + cnt);
    const char *nm = model_cone_name(m, k);
    c.names.emplace_back(nm ? nm : "");
  }
  return c;
}

// Replaces the model's cone lists by `c` (packed, no free slots); 0 or 2001
// with the model unchanged.
int write_cones(ZQmodel *m, const cone_list &c) {
  const int nc = static_cast<int>(c.type.size());
  int total = 0;
  for (const auto &v : c.members) total += static_cast<int>(v.size());
  if (nc == 0) {
    struct_free_cones(m);
    std::free(m->conename_buf), std::free(m->conename_off), std::free(m->conename_ptr);
    m->conename_buf = nullptr, m->conename_off = nullptr, m->conename_ptr = nullptr;
    m->conename_size = 0;
    return 0;
  }
  const int nv_alloc = std::max(m->nvars, m->nvars_alloc);
  char *type = struct_alloc<char>(nc);
  double *alpha = struct_alloc<double>(nc);
  int *beg = struct_alloc<int>(static_cast<size_t>(nc) + 1), *cnt = struct_alloc<int>(nc);
  int *col = struct_alloc<int>(total);
  char *of_col = struct_alloc<char>(nv_alloc, true);
  char *nbuf = nullptr;
  int *noff = nullptr, nsize = 0;
  bool ok = type && alpha && beg && cnt && col && of_col;
  if (ok && c.named) {
    std::vector<char *> ptrs;
    std::vector<std::string> names = c.names;
    for (auto &s : names) ptrs.push_back(s.data());
    ok = model_names_store(&nbuf, &noff, &nsize, nc, nc + 1, ptrs.data()) == 0;
  }
  if (!ok) {
    std::free(type), std::free(alpha), std::free(beg), std::free(cnt), std::free(col);
    std::free(of_col), std::free(nbuf), std::free(noff);
    return ZQERR_OUT_OF_MEMORY;
  }
  int at = 0;
  for (int k = 0; k < nc; ++k) {
    type[k] = c.type[static_cast<size_t>(k)];
    alpha[k] = c.alpha[static_cast<size_t>(k)];
    beg[k] = at;
    cnt[k] = static_cast<int>(c.members[static_cast<size_t>(k)].size());
    for (int j : c.members[static_cast<size_t>(k)]) {
      col[at++] = j;
      of_col[j] = 1;
    }
  }
  beg[nc] = at;
  struct_free_cones(m);
  m->cone_type = type, m->cone_alpha = alpha, m->cone_beg = beg, m->cone_cnt = cnt;
  m->cone_col = col, m->cone_of_col = of_col;
  m->ncones = nc;
  m->ncone_nnz = m->ncone_nnz_alloc = total;
  std::free(m->conename_buf), std::free(m->conename_off), std::free(m->conename_ptr);
  m->conename_ptr = nullptr;
  m->conename_buf = nbuf, m->conename_off = noff, m->conename_size = nsize;
  return 0;
}

struct set_list {
  std::vector<char> type;
  std::vector<int> card, dropped, state;
  std::vector<std::vector<int>> members;
  bool has_card = false, has_state = false;
};

set_list read_sets(const ZQmodel *m) {
  set_list s;
  s.has_card = m->set_card != nullptr;
  s.has_state = m->set_state != nullptr;
  for (int k = 0; k < m->nsets; ++k) {
    s.type.push_back(m->set_type[k]);
    s.card.push_back(m->set_card ? m->set_card[k] : 0);
    s.dropped.push_back(m->set_dropped ? m->set_dropped[k] : 0);
    s.state.push_back(m->set_state ? m->set_state[k] : 1);
    s.members.emplace_back(m->set_col + m->set_beg[k], m->set_col + m->set_beg[k] + m->set_cnt[k]);
  }
  return s;
}

int write_sets(ZQmodel *m, const set_list &s) {
  const int ns = static_cast<int>(s.type.size());
  if (ns == 0) {
    struct_free_sets(m);
    return 0;
  }
  int total = 0;
  for (const auto &v : s.members) total += static_cast<int>(v.size());
  char *type = struct_alloc<char>(ns);
  int *cnt = struct_alloc<int>(ns), *beg = struct_alloc<int>(static_cast<size_t>(ns) + 1);
  int *dropped = struct_alloc<int>(ns), *col = struct_alloc<int>(total);
  int *card = s.has_card ? struct_alloc<int>(ns) : nullptr;
  int *state = s.has_state ? struct_alloc<int>(ns) : nullptr;
  if (!type || !cnt || !beg || !dropped || !col || (s.has_card && !card) ||
      (s.has_state && !state)) {
    std::free(type), std::free(cnt), std::free(beg), std::free(dropped), std::free(col);
    std::free(card), std::free(state);
    return ZQERR_OUT_OF_MEMORY;
  }
  int at = 0;
  for (int k = 0; k < ns; ++k) {
    const size_t u = static_cast<size_t>(k);
    type[k] = s.type[u];
    cnt[k] = static_cast<int>(s.members[u].size());
    beg[k] = at;
    dropped[k] = s.dropped[u];
    if (card) card[k] = s.card[u];
    if (state) state[k] = s.state[u];
    for (int j : s.members[u]) col[at++] = j;
  }
  beg[ns] = at;
  const int open = m->open_set;
  struct_free_sets(m);
  m->open_set = open < ns ? open : -1;
  m->set_type = type, m->set_cnt = cnt, m->set_beg = beg, m->set_dropped = dropped;
  m->set_col = col, m->set_card = card, m->set_state = state;
  m->nsets = m->nsets_alloc = ns;
  m->nset_nnz = m->nset_nnz_alloc = total;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Quadratic terms.

extern "C" ZQ_API int ZQaddQCterms(ZQmodel *model, int nQCnnz, const int *paiQCrows,
                                   const int *paiQCcols1, const int *paiQCcols2,
                                   const double *padQCcoef) {
  if (nQCnnz == 0) return 0;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!paiQCrows || !paiQCcols1 || !paiQCcols2 || !padQCcoef)
    return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (has_nonlinear(model) || model->ncones > 0)
    return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  if (model->nqcrows == 0 || !model->qc_rowmap)
    return ZQloadQCData(model, nQCnnz, paiQCrows, paiQCcols1, paiQCcols2, padQCcoef);
  if (nQCnnz < 0) return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
  if (int rc = model_check_values(model, "quadratic coefficients", nQCnnz, padQCcoef, false))
    return rc;
  const int m = model->ncons, n = model->nvars;
  for (int k = 0; k < nQCnnz; ++k) {
    const int r = paiQCrows[k];
    if (r < -1 || r >= m) return model_fail(model, ZQERR_ROW_INDEX_OUT_OF_RANGE);
    if (r + 1 < model->qc_rowmap_len && model->qc_rowmap[r + 1] > 0) return model_fail(model, 2062);
    if (paiQCcols1[k] < 0 || paiQCcols1[k] >= n || paiQCcols2[k] < 0 || paiQCcols2[k] >= n)
      return model_fail(model, ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
  }
  try {
    ZQfreeNLPSolverMemory(model);
    if (model->qc_gaps) compressQC(model);
    std::vector<int> per_row;
    bool equality = false;
    int added = 0;
    const int newblocks =
        struct_qc_count_rows(model, nQCnnz, paiQCrows, padQCcoef, per_row, added, equality);
    const int nb = model->nqcrows, nz = model->nqc_nnz;
    const int rowmap_len = std::max(model->qc_rowmap_len, std::max(m, model->ncons_alloc) + 1);
    // Capacity: blocks grow by 100 spare, terms by 1000 spare.
    if (model->nqcrows_alloc < nb + newblocks) {
      const size_t cap = static_cast<size_t>(nb + newblocks + 100);
      if (!grow(model->qc_cnt, cap) || !grow(model->qc_row, cap) || !grow(model->qc_beg, cap) ||
          (model->qc_conic && !grow(model->qc_conic, cap)))
        return model_fail(model, ZQERR_OUT_OF_MEMORY);
      model->nqcrows_alloc = static_cast<int>(cap);
    }
    if (model->nqc_nnz_alloc < nz + added) {
      const size_t cap = static_cast<size_t>(nz + added + 1000);
      if (!grow(model->qc_entry_row, cap) || !grow(model->qc_col1, cap) ||
          !grow(model->qc_col2, cap) || !grow(model->qc_val, cap))
        return model_fail(model, ZQERR_OUT_OF_MEMORY);
      model->nqc_nnz_alloc = static_cast<int>(cap);
    }
    if (rowmap_len > model->qc_rowmap_len) {
      if (!grow(model->qc_rowmap, static_cast<size_t>(rowmap_len)))
        return model_fail(model, ZQERR_OUT_OF_MEMORY);
      std::fill(model->qc_rowmap + model->qc_rowmap_len, model->qc_rowmap + rowmap_len, 0);
      model->qc_rowmap_len = rowmap_len;
    }
    const int nv_alloc = std::max(n, model->nvars_alloc);
    if (!model->qc_colcnt) {
      model->qc_colcnt = struct_alloc<int>(nv_alloc, true);
      if (!model->qc_colcnt) return model_fail(model, ZQERR_OUT_OF_MEMORY);
    }

    // Append the new blocks by row, the objective first.
    std::vector<int> fill(static_cast<size_t>(m) + 1, 0);
    int b = nb, at = nz;
    for (int r = 0; r <= m; ++r) {
      const int c = per_row[static_cast<size_t>(r)];
      if (c == 0) continue;
      model->qc_row[b] = r - 1;
      model->qc_cnt[b] = c;
      model->qc_beg[b] = at;
      if (model->qc_conic) model->qc_conic[b] = 0;
      model->qc_rowmap[r] = b + 1;
      fill[static_cast<size_t>(r)] = at;
      at += c;
      ++b;
    }
    for (int k = 0; k < nQCnnz; ++k) {
      if (padQCcoef[k] == 0.0) continue;
      const int p = fill[static_cast<size_t>(paiQCrows[k]) + 1]++;
      model->qc_entry_row[p] = paiQCrows[k];
      model->qc_col1[p] = std::min(paiQCcols1[k], paiQCcols2[k]);
      model->qc_col2[p] = std::max(paiQCcols1[k], paiQCcols2[k]);
      model->qc_val[p] = padQCcoef[k];
    }
    struct_qc_regrouper rg(n);
    bool merged = false;
    for (int t = nb; t < b; ++t)
      merged |= rg.run(model->qc_col1 + model->qc_beg[t], model->qc_col2 + model->qc_beg[t],
                       model->qc_val + model->qc_beg[t], model->qc_cnt[t], true);
    int kept = at;
    if (merged) {
      kept = 0;
      for (int t = 0; t < b; ++t) {
        const int beg = model->qc_beg[t], cnt = model->qc_cnt[t];
        model->qc_beg[t] = kept;
        for (int p = beg; p < beg + cnt; ++p) {
          if (model->qc_val[p] == 0.0) continue;
          model->qc_entry_row[kept] = model->qc_entry_row[p];
          model->qc_col1[kept] = model->qc_col1[p];
          model->qc_col2[kept] = model->qc_col2[p];
          model->qc_val[kept] = model->qc_val[p];
          ++kept;
        }
        model->qc_cnt[t] = kept - model->qc_beg[t];
      }
    }
    model->nqcrows = b;
    model->nqc_nnz = kept;
    // Keep the blocks in increasing row order, as the loader stores them, so
    // that row walks over the blocks stay valid.
    {
      std::vector<int> order(static_cast<size_t>(b));
      for (int t = 0; t < b; ++t) order[static_cast<size_t>(t)] = t;
      std::stable_sort(order.begin(), order.end(),
                       [&](int x, int y) { return model->qc_row[x] < model->qc_row[y]; });
      std::vector<int> r(static_cast<size_t>(kept)), c1(r.size()), c2(r.size());
      std::vector<double> v(r.size());
      std::vector<int> brow(static_cast<size_t>(b)), bcnt(brow.size()), bbeg(brow.size());
      std::vector<int> bconic(brow.size(), 0);
      int w = 0;
      for (int t = 0; t < b; ++t) {
        const int o = order[static_cast<size_t>(t)];
        brow[static_cast<size_t>(t)] = model->qc_row[o];
        bcnt[static_cast<size_t>(t)] = model->qc_cnt[o];
        bbeg[static_cast<size_t>(t)] = w;
        if (model->qc_conic) bconic[static_cast<size_t>(t)] = model->qc_conic[o];
        for (int p = model->qc_beg[o]; p < model->qc_beg[o] + model->qc_cnt[o]; ++p, ++w) {
          r[static_cast<size_t>(w)] = model->qc_entry_row[p];
          c1[static_cast<size_t>(w)] = model->qc_col1[p];
          c2[static_cast<size_t>(w)] = model->qc_col2[p];
          v[static_cast<size_t>(w)] = model->qc_val[p];
        }
      }
      std::copy(r.begin(), r.end(), model->qc_entry_row);
      std::copy(c1.begin(), c1.end(), model->qc_col1);
      std::copy(c2.begin(), c2.end(), model->qc_col2);
      std::copy(v.begin(), v.end(), model->qc_val);
      std::fill(model->qc_rowmap, model->qc_rowmap + model->qc_rowmap_len, 0);
      for (int t = 0; t < b; ++t) {
        model->qc_row[t] = brow[static_cast<size_t>(t)];
        model->qc_cnt[t] = bcnt[static_cast<size_t>(t)];
        model->qc_beg[t] = bbeg[static_cast<size_t>(t)];
        if (model->qc_conic) model->qc_conic[t] = bconic[static_cast<size_t>(t)];
        model->qc_rowmap[model->qc_row[t] + 1] = t + 1;
      }
    }
    std::fill(model->qc_colcnt, model->qc_colcnt + n, 0);
    for (int p = 0; p < kept; ++p) {
      ++model->qc_colcnt[model->qc_col1[p]];
      ++model->qc_colcnt[model->qc_col2[p]];
    }
    int nonlin = 0;
    for (int j = 0; j < n; ++j) nonlin += model->qc_colcnt[j] > 0;
    model->nnonlin_vars = nonlin;
    if (equality) ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_CONVEX, 0);
    ZQdeleteJacobian(model);
    int rc = struct_invalidate_results(model);
    return rc ? model_fail(model, rc) : 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

extern "C" ZQ_API int ZQdeleteQCterms(ZQmodel *model, int nRows, const int *paiRows) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = model_check_count(model, "quadratic row deletion", nRows)) return rc;
  if (nRows > 0 && !paiRows) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (int rc = model_check_indices(model, "quadratic row deletion", nRows, paiRows, -1,
                                   model->ncons - 1))
    return rc;
  bool any = false;
  for (int k = 0; k < nRows && model->qc_rowmap; ++k) {
    const int r = paiRows[k];
    if (r < -1 || r >= model->ncons || r + 1 >= model->qc_rowmap_len) continue;
    const int blk = model->qc_rowmap[r + 1] - 1;
    if (blk < 0 || blk >= model->nqcrows) continue;
    for (int p = model->qc_beg[blk]; p < model->qc_beg[blk] + model->qc_cnt[blk]; ++p)
      if (model->qc_colcnt)
        --model->qc_colcnt[model->qc_col1[p]], --model->qc_colcnt[model->qc_col2[p]];
    model->nqc_nnz -= model->qc_cnt[blk];
    model->qc_cnt[blk] = 0;
    model->qc_rowmap[r + 1] = 0;
    model->qc_gaps = 1;
    // A shift of the removed block goes with it.
    for (int s = 0; s < model->qc_shift_len && model->qc_shift_row; ++s)
      if (model->qc_shift_row[s] == r + 2) model->qc_shift_row[s] = 0, model->qc_shift[s] = 0;
    any = true;
  }
  if (any) {
    int nonlin = 0;
    for (int j = 0; j < model->nvars && model->qc_colcnt; ++j) nonlin += model->qc_colcnt[j] > 0;
    model->nnonlin_vars = nonlin;
    struct_mark_edit(model, true);
    ZQfreeRowMemory(model);
    ZQfreeNLPSolverMemory(model);
    ZQdeleteJacobian(model);
  }
  return ZQI_LoadQCPStats(model);
}

// ---------------------------------------------------------------------------
// Cones.

extern "C" ZQ_API int ZQaddCones(ZQmodel *model, int nCones, const char *pszConeTypes,
                                 const double *padConeAlpha, char **paszConeNames,
                                 const int *paiConebeg, const int *paiConecols) {
  if (nCones == 0) return 0;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!pszConeTypes || !paiConebeg || !paiConecols)
    return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (has_nonlinear(model) || model->nqc_nnz > 0)
    return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  if (nCones < 0) return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
  if (int rc = model_check_values(model, "cone parameters", nCones, padConeAlpha, false)) return rc;
  if (int rc = struct_check_begins(paiConebeg, nCones)) return model_fail(model, rc);
  try {
    const int n = model->nvars;
    std::vector<char> taken(static_cast<size_t>(n), 0);
    for (int j = 0; j < n && model->cone_of_col; ++j)
      taken[static_cast<size_t>(j)] = model->cone_of_col[j];
    for (int k = 0; k < nCones; ++k) {
      const int cnt = paiConebeg[k + 1] - paiConebeg[k];
      if (int rc = struct_cone_count_check(pszConeTypes[k], cnt)) return model_fail(model, rc);
      if (pszConeTypes[k] == 'P' && !padConeAlpha)
        return model_fail(model, ZQERR_BAD_CONSTRAINT_TYPE);
      for (int p = paiConebeg[k]; p < paiConebeg[k + 1]; ++p) {
        const int j = paiConecols[p];
        if (j < 0 || j >= n || taken[static_cast<size_t>(j)])
          return model_fail(model, ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
        taken[static_cast<size_t>(j)] = 1;
      }
      if (paszConeNames && !paszConeNames[k]) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
    }
    cone_list c = read_cones(model);
    c.named = c.named || paszConeNames;
    for (int k = 0; k < nCones; ++k) {
      c.type.push_back(pszConeTypes[k]);
      c.alpha.push_back(padConeAlpha ? padConeAlpha[k] : 0.0);
      c.members.emplace_back(paiConecols + paiConebeg[k], paiConecols + paiConebeg[k + 1]);
      c.names.emplace_back(paszConeNames ? paszConeNames[k] : "");
    }
    if (int rc = write_cones(model, c)) return model_fail(model, rc);
    ZQfreeconeHashMemory(model);
    int rc = struct_invalidate_results(model);
    return rc ? model_fail(model, rc) : 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

extern "C" ZQ_API int ZQmodifyCone(ZQmodel *model, char cType, int iCone, int nMembers,
                                   const int *paiMembers, double dAlpha) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (nMembers > 0 && !paiMembers) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (iCone < 0 || iCone >= model->ncones)
    return model_fail(model, ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
  if (int rc = struct_cone_count_check(cType, nMembers)) return model_fail(model, rc);
  const int n = model->nvars;
  const int beg = model->cone_beg[iCone];
  const int oldcnt = model->cone_cnt ? model->cone_cnt[iCone] : model->cone_beg[iCone + 1] - beg;
  try {
    // Members must be free of other cones; the cone's own members may stay.
    std::vector<char> mine(static_cast<size_t>(n), 0), listed(static_cast<size_t>(n), 0);
    for (int p = beg; p < beg + oldcnt; ++p) mine[static_cast<size_t>(model->cone_col[p])] = 1;
    for (int k = 0; k < nMembers; ++k) {
      const int j = paiMembers[k];
      if (j < 0 || j >= n || listed[static_cast<size_t>(j)] ||
          (model->cone_of_col && model->cone_of_col[j] && !mine[static_cast<size_t>(j)]))
        return model_fail(model, ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
      listed[static_cast<size_t>(j)] = 1;
    }
    const int span = model->cone_beg[iCone + 1] - beg;
    if (nMembers > span) {
      const int diff = nMembers - span;
      const int used = model->cone_beg[model->ncones];
      if (model->ncone_nnz_alloc - used < diff) {
        const int cap = model->ncone_nnz_alloc + nMembers + 1000;
        if (!grow(model->cone_col, static_cast<size_t>(cap)))
          return model_fail(model, ZQERR_OUT_OF_MEMORY);
        model->ncone_nnz_alloc = cap;
      }
      const int tail = model->cone_beg[iCone + 1];
      std::memmove(model->cone_col + tail + diff, model->cone_col + tail,
                   sizeof(int) * static_cast<size_t>(used - tail));
      for (int k = iCone + 1; k <= model->ncones; ++k) model->cone_beg[k] += diff;
    }
    if (!model->cone_cnt) {
      model->cone_cnt = struct_alloc<int>(model->ncones);
      if (!model->cone_cnt) return model_fail(model, ZQERR_OUT_OF_MEMORY);
      for (int k = 0; k < model->ncones; ++k)
        model->cone_cnt[k] = model->cone_beg[k + 1] - model->cone_beg[k];
    }
    // Membership moves from the old members to the new ones.
    for (int p = beg; p < beg + oldcnt; ++p) model->cone_of_col[model->cone_col[p]] = 0;
    std::memcpy(model->cone_col + beg, paiMembers, sizeof(int) * static_cast<size_t>(nMembers));
    for (int k = 0; k < nMembers; ++k) model->cone_of_col[paiMembers[k]] = 1;
    model->ncone_nnz += nMembers - oldcnt;
    model->cone_cnt[iCone] = nMembers;
    model->cone_type[iCone] = cType;
    if (cType == 'P' && model->cone_alpha) model->cone_alpha[iCone] = dAlpha;
    struct_mark_edit(model, false);
    ZQfreeconeHashMemory(model);
    return 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

extern "C" ZQ_API int ZQdeleteCones(ZQmodel *model, int nCones, const int *paiCones) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = model_check_count(model, "cone deletion", nCones)) return rc;
  if (nCones > 0 && !paiCones) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (int rc = model_check_indices(model, "cone deletion", nCones, paiCones, 0, model->ncones - 1))
    return rc;
  try {
    std::vector<char> drop(static_cast<size_t>(model->ncones), 0);
    bool any = false;
    for (int k = 0; k < nCones; ++k)
      if (paiCones[k] >= 0 && paiCones[k] < model->ncones)
        drop[static_cast<size_t>(paiCones[k])] = 1, any = true;
    if (any) {
      cone_list c = read_cones(model), kept;
      kept.named = c.named;
      for (size_t k = 0; k < c.type.size(); ++k) {
        if (drop[k]) continue;
        kept.type.push_back(c.type[k]);
        kept.alpha.push_back(c.alpha[k]);
        kept.members.push_back(std::move(c.members[k]));
        kept.names.push_back(std::move(c.names[k]));
      }
      if (int rc = write_cones(model, kept)) return model_fail(model, rc);
      struct_mark_edit(model, true);
    }
    ZQfreeconeHashMemory(model);
    return ZQI_LoadQCPStats(model);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

// ---------------------------------------------------------------------------
// Sets.

extern "C" ZQ_API int ZQaddSETS(ZQmodel *model, int nSets, const char *pszSETStype,
                                const int *paiCARDnum, const int *paiSETSbeg,
                                const int *paiSETScols) {
  if (nSets == 0) return 0;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!pszSETStype || !paiSETSbeg || !paiSETScols)
    return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (nSets < 0) return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
  if (int rc = struct_check_begins(paiSETSbeg, nSets)) return model_fail(model, rc);
  try {
    const int n = model->nvars;
    std::vector<int> mark(static_cast<size_t>(n), 0);
    bool card = false;
    for (int s = 0; s < nSets; ++s) {
      const int type = pszSETStype[s];
      if (type < 1 || type > 4) return model_fail(model, ZQERR_BAD_CONSTRAINT_TYPE);
      if (type == 4) {
        if (!paiCARDnum) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
        if (paiCARDnum[s] < 0) return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
        card = true;
      }
      if (int rc = struct_set_count_check(type, paiSETSbeg[s + 1] - paiSETSbeg[s]))
        return model_fail(model, rc);
      for (int p = paiSETSbeg[s]; p < paiSETSbeg[s + 1]; ++p) {
        const int j = paiSETScols[p];
        if (j < 0 || j >= n || mark[static_cast<size_t>(j)] == s + 1)
          return model_fail(model, ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
        mark[static_cast<size_t>(j)] = s + 1;
      }
    }
    set_list l = read_sets(model);
    l.has_card = l.has_card || card;
    for (int s = 0; s < nSets; ++s) {
      l.type.push_back(pszSETStype[s]);
      l.card.push_back(paiCARDnum ? paiCARDnum[s] : 0);
      l.dropped.push_back(0);
      l.state.push_back(1);
      l.members.emplace_back(paiSETScols + paiSETSbeg[s], paiSETScols + paiSETSbeg[s + 1]);
    }
    if (int rc = write_sets(model, l)) return model_fail(model, rc);
    if (int rc = struct_invalidate_results(model)) return model_fail(model, rc);
    return ZQI_LoadSETStats(model);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

extern "C" ZQ_API int ZQmodifySET(ZQmodel *model, int iType, int iSet, int nMembers,
                                  const int *paiMembers) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (nMembers > 0 && !paiMembers) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (iSet < 0 || iSet >= model->nsets) return model_fail(model, ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
  if (int rc = struct_set_count_check(iType, nMembers)) return model_fail(model, rc);
  try {
    std::vector<char> mark(static_cast<size_t>(model->nvars), 0);
    for (int k = 0; k < nMembers; ++k) {
      const int j = paiMembers[k];
      if (j < 0 || j >= model->nvars) return model_fail(model, ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
      if (mark[static_cast<size_t>(j)]) return model_fail(model, ZQERR_INDEX_DUPLICATE);
      mark[static_cast<size_t>(j)] = 1;
    }
    const int beg = model->set_beg[iSet];
    const int span = model->set_beg[iSet + 1] - beg;
    if (nMembers > span) {
      const int diff = nMembers - span;
      const int used = model->set_beg[model->nsets];
      if (model->nset_nnz_alloc - used < diff) {
        const int cap = model->nset_nnz_alloc + nMembers + model->nset_nnz_alloc / 10 + 1000;
        if (!grow(model->set_col, static_cast<size_t>(cap)))
          return model_fail(model, ZQERR_OUT_OF_MEMORY);
        model->nset_nnz_alloc = cap;
      }
      const int tail = model->set_beg[iSet + 1];
      std::memmove(model->set_col + tail + diff, model->set_col + tail,
                   sizeof(int) * static_cast<size_t>(used - tail));
      for (int k = iSet + 1; k <= model->nsets; ++k) model->set_beg[k] += diff;
    }
    model->nset_nnz += nMembers - model->set_cnt[iSet];
    model->set_cnt[iSet] = nMembers;
    model->set_type[iSet] = static_cast<char>(iType);
    std::memcpy(model->set_col + beg, paiMembers, sizeof(int) * static_cast<size_t>(nMembers));
    struct_mark_edit(model, true);
    return ZQI_LoadSETStats(model);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

extern "C" ZQ_API int ZQdeleteSETS(ZQmodel *model, int nSets, const int *paiSets) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = model_check_count(model, "set deletion", nSets)) return rc;
  if (nSets > 0 && !paiSets) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (int rc = model_check_indices(model, "set deletion", nSets, paiSets, 0, model->nsets - 1))
    return rc;
  try {
    std::vector<char> drop(static_cast<size_t>(model->nsets), 0);
    bool any = false;
    for (int k = 0; k < nSets; ++k)
      if (paiSets[k] >= 0 && paiSets[k] < model->nsets)
        drop[static_cast<size_t>(paiSets[k])] = 1, any = true;
    if (any) {
      set_list l = read_sets(model), kept;
      kept.has_card = l.has_card;
      kept.has_state = l.has_state;
      for (size_t k = 0; k < l.type.size(); ++k) {
        if (drop[k]) continue;
        kept.type.push_back(l.type[k]);
        kept.card.push_back(l.card[k]);
        kept.dropped.push_back(l.dropped[k]);
        kept.state.push_back(l.state[k]);
        kept.members.push_back(std::move(l.members[k]));
      }
      if (int rc = write_sets(model, kept)) return model_fail(model, rc);
      model_status_mark(model);
      model_stats_mark(model);
      model_mip_solution_drop(model);
      model_presolve_drop(model);
      model_free_glp(model);
    }
    return ZQI_LoadSETStats(model);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

// ---------------------------------------------------------------------------
// Semicontinuous columns.

extern "C" ZQ_API int ZQmodifySemiContVars(ZQmodel *model, int nVars, const int *paiVars,
                                           const double *padL, const double *padU) {
  if (nVars == 0) return 0;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!paiVars || !padL || !padU) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (nVars < 0) return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
  if (int rc = model_check_values(model, "semicontinuous lower values", nVars, padL, true))
    return rc;
  if (int rc = model_check_values(model, "semicontinuous upper bounds", nVars, padU, true))
    return rc;
  if (model->nsc <= 0 || !model->sc_pos) return model_fail(model, ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
  for (int k = 0; k < nVars; ++k) {
    if (paiVars[k] < 0 || paiVars[k] >= model->nvars)
      return model_fail(model, ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
    if (padL[k] < 0) return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
  }
  try {
    std::vector<char> fresh(static_cast<size_t>(model->nvars), 0);
    int extra = 0;
    for (int k = 0; k < nVars; ++k)
      if (!model->sc_pos[paiVars[k]] && !fresh[static_cast<size_t>(paiVars[k])])
        fresh[static_cast<size_t>(paiVars[k])] = 1, ++extra;
    const size_t cap = static_cast<size_t>(model->nsc + extra);
    if (!grow(model->sc_col, cap) || !grow(model->sc_lb, cap) || !grow(model->sc_ub, cap))
      return model_fail(model, ZQERR_OUT_OF_MEMORY);
    model->nsc_alloc = std::max(model->nsc_alloc, static_cast<int>(cap));
    for (int k = 0; k < nVars; ++k) {
      const int j = paiVars[k];
      if (!model->sc_pos[j]) {
        model->sc_col[model->nsc] = j;
        model->sc_pos[j] = ++model->nsc;
      }
      model->sc_lb[model->sc_pos[j] - 1] = padL[k];
      model->sc_ub[model->sc_pos[j] - 1] = padU[k];
    }
    model->sc_loading = 1;
    int rc = ZQmodifyUpperBounds(model, nVars, paiVars, padU);
    const double zero = 0.0;
    for (int k = 0; k < nVars && !rc; ++k)
      if (model->lb[paiVars[k]] != 0.0) rc = ZQmodifyLowerBounds(model, 1, &paiVars[k], &zero);
    model->sc_loading = 0;
    if (rc) return model_fail(model, rc);
    struct_mark_edit(model, true);
    return ZQI_LoadSEMIStats(model);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

extern "C" ZQ_API int ZQdeleteSemiContVars(ZQmodel *model, int nEntries, const int *paiEntries) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = model_check_count(model, "semicontinuous deletion", nEntries)) return rc;
  if (nEntries > 0 && !paiEntries) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (int rc = model_check_indices(model, "semicontinuous deletion", nEntries, paiEntries, 0,
                                   model->nsc - 1))
    return rc;
  try {
    std::vector<char> drop(static_cast<size_t>(std::max(model->nsc, 0)), 0);
    bool any = false;
    for (int k = 0; k < nEntries; ++k)
      if (paiEntries[k] >= 0 && paiEntries[k] < model->nsc)
        drop[static_cast<size_t>(paiEntries[k])] = 1, any = true;
    if (any) {
      int kept = 0;
      for (int e = 0; e < model->nsc; ++e) {
        model->sc_pos[model->sc_col[e]] = 0;
        if (drop[static_cast<size_t>(e)]) continue;
        model->sc_col[kept] = model->sc_col[e];
        model->sc_lb[kept] = model->sc_lb[e];
        if (model->sc_ub) model->sc_ub[kept] = model->sc_ub[e];
        ++kept;
      }
      for (int e = 0; e < kept; ++e) model->sc_pos[model->sc_col[e]] = e + 1;
      model->nsc = kept;
      if (kept == 0) {
        std::free(model->sc_col), std::free(model->sc_lb), std::free(model->sc_ub);
        std::free(model->sc_pos);
        model->sc_col = model->sc_pos = nullptr;
        model->sc_lb = model->sc_ub = nullptr;
        model->nsc_alloc = 0;
      }
      model_status_mark(model);
      model_stats_mark(model);
      model_mip_solution_drop(model);
      model_presolve_drop(model);
      model_free_glp(model);
    }
    return ZQI_LoadSEMIStats(model);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}
