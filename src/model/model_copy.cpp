// Model copies and the per-set on/off state used by the copies and readers.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "model/model_names.h"
#include "model/side_records.h"
#include "model/stoc_data.h"
#include "model/structured_data.h"
#include "instruct/instruct.h"

// Switches one set on (state 1) or off (state 0). The index must lie in 0 to nsets - 1, so a set
// has to be loaded before its state can be changed. A null model gives an error code directly,
// while the other failures go through model_fail.
extern "C" ZQ_API int ZQsetSETSStatei(ZQmodel *model, int iSet, int state) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (iSet < 0 || iSet >= model->nsets) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  if (state != 0 && state != 1) return model_fail(model, ZQERR_ERROR_IN_INPUT);
  // The flag array is created on the first call only. Until then it is null, which the copy code
  // below treats as no set being switched off. It is sized for the larger of the used and
  // allocated set counts.
  if (!model->set_dropped) {
    model->set_dropped = struct_alloc<int>(std::max(model->nsets, model->nsets_alloc), true);
    if (!model->set_dropped) return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  // The stored flag is the opposite of the argument: state 1 stores 0 and state 0 stores 1.
  model->set_dropped[iSet] = 1 - state;
  return 0;
}

int ZQI_sav_printlevel(ZQmodel *model, int level);
int ZQI_restore_printlevel(ZQmodel *model);

// Writes the inverse of perm and returns n. Nothing is checked, so perm must hold each of 0 to n -
// 1 once, and inverse must be a separate array because entries are written out of order while perm
// is still being read. Untrusted input goes through invert_permutation below instead.
int ZQIinvperm(const int *perm, int *inverse, int n) {
  for (int i = 0; i < n; ++i) inverse[perm[i]] = i;
  return n;
}

namespace {

// The structured data of a model, gathered in the form the loaders take,
// with an optional column and row renumbering (old index -> new index).
struct copy_plan {
  // A null map means the indices stay as they are, so a default-constructed plan describes a plain
  // copy. The vectors are borrowed and must outlive the plan.
  const std::vector<int> *col_new = nullptr;
  const std::vector<int> *row_new = nullptr;
  int col(int j) const { return col_new ? (*col_new)[static_cast<size_t>(j)] : j; }
  // Negative row values are not positions in the map and pass through unchanged; col has no such
  // guard and needs a valid column index.
  int row(int i) const { return row_new && i >= 0 ? (*row_new)[static_cast<size_t>(i)] : i; }
};

// Collects the names in index order, all or nothing: one missing name empties the whole result.
// Callers therefore test only for an empty list and then pass null or skip the permuting.
std::vector<std::string> names_of(const char *(*get)(const ZQmodel *, int), const ZQmodel *m,
                                  int count) {
  std::vector<std::string> out;
  for (int k = 0; k < count; ++k) {
    const char *nm = get(m, k);
    if (!nm) return {};
    out.emplace_back(nm);
  }
  return out;
}

// The pointers refer to the characters inside v, so v must stay alive and unchanged for as long as
// they are used.
std::vector<char *> ptrs(std::vector<std::string> &v) {
  std::vector<char *> p;
  for (auto &s : v) p.push_back(s.data());
  return p;
}

// Loads everything beyond the linear data, the column types and the names
// from `src` into `dst` through the public loaders.
int copy_structured(ZQmodel *src, ZQmodel *dst, const copy_plan &plan) {
  const int n = src->nvars;
  int rc = 0;
  if (src->nnlp_nnz > 0 || src->nnlp_obj_nnz > 0) {
    // One spare element keeps the arrays non-empty when only the objective has nonlinear entries.
    const size_t total = static_cast<size_t>(std::max(src->nnlp_nnz, 0)) + 1;
    std::vector<int> gbeg(static_cast<size_t>(n) + 1), gcnt(static_cast<size_t>(n) + 1),
        grows(total), objcols(static_cast<size_t>(n) + 1);
    std::vector<double> gcoef(total), objcoef(static_cast<size_t>(n) + 1);
    int nobj = 0;
    if ((rc = ZQgetNLPData(src, gbeg.data(), gcnt.data(), gcoef.data(), grows.data(), &nobj,
                           objcols.data(), objcoef.data(), nullptr)))
      return rc;
    // Lists in the copy's column order, rows renumbered.
    std::vector<int> beg(static_cast<size_t>(n) + 1), cnt(static_cast<size_t>(n) + 1), rows;
    std::vector<double> coef;
    std::vector<int> old_of(static_cast<size_t>(n));
    // plan.col maps old to new, but the lists below must be written in new column order, so the
    // map is inverted first.
    for (int j = 0; j < n; ++j) old_of[static_cast<size_t>(plan.col(j))] = j;
    // The lists are packed again without gaps. With two columns swapped and counts {2, 1}, new
    // column 0 takes old column 1 (start 0, count 1) and new column 1 takes old column 0 (start 1,
    // count 2).
    for (int jn = 0; jn < n; ++jn) {
      const int j = old_of[static_cast<size_t>(jn)];
      beg[static_cast<size_t>(jn)] = static_cast<int>(rows.size());
      cnt[static_cast<size_t>(jn)] = gcnt[static_cast<size_t>(j)];
      for (int t = gbeg[static_cast<size_t>(j)];
           t < gbeg[static_cast<size_t>(j)] + gcnt[static_cast<size_t>(j)]; ++t) {
        rows.push_back(plan.row(grows[static_cast<size_t>(t)]));
        coef.push_back(gcoef[static_cast<size_t>(t)]);
      }
    }
    // The padding element guarantees a usable data() pointer when the list is empty. It lies
    // outside the ranges given by the starts and counts; the other lists below are padded for the
    // same reason.
    rows.push_back(0), coef.push_back(0);
    // Only the column indices change; the coefficients stay at the same list position k, so
    // objcoef needs no reordering.
    for (int k = 0; k < nobj; ++k)
      objcols[static_cast<size_t>(k)] = plan.col(objcols[static_cast<size_t>(k)]);
    if ((rc = ZQloadNLPData(dst, beg.data(), cnt.data(), coef.data(), rows.data(), nobj,
                            objcols.data(), objcoef.data())))
      return rc;
  }
  if (src->nqc_nnz > 0) {
    const size_t q = static_cast<size_t>(src->nqc_nnz);
    std::vector<int> r(q), a(q), b(q);
    std::vector<double> v(q);
    if ((rc = ZQgetQCData(src, r.data(), a.data(), b.data(), v.data()))) return rc;
    // The row and both column indices of each entry are renumbered in place, and the value stays
    // at the same k.
    for (size_t k = 0; k < q; ++k)
      r[k] = plan.row(r[k]), a[k] = plan.col(a[k]), b[k] = plan.col(b[k]);
    if ((rc = ZQloadQCData(dst, static_cast<int>(q), r.data(), a.data(), b.data(), v.data())))
      return rc;
  }
  if (src->ncones > 0) {
    std::vector<int> beg{0}, cols;
    for (int k = 0; k < src->ncones; ++k) {
      // Without a count array, a cone's length is the distance to the next cone's start. The copy
      // is always packed, so its starts are rebuilt from the number of columns gathered so far.
      const int cnt = src->cone_cnt ? src->cone_cnt[k] : src->cone_beg[k + 1] - src->cone_beg[k];
      for (int t = 0; t < cnt; ++t) cols.push_back(plan.col(src->cone_col[src->cone_beg[k] + t]));
      beg.push_back(static_cast<int>(cols.size()));
    }
    cols.push_back(0);
    if ((rc = ZQloadConeData(dst, src->ncones, src->cone_type, src->cone_alpha, beg.data(),
                             cols.data())))
      return rc;
  }
  if (src->nPOSD > 0) {
    std::vector<int> dims, beg{0}, rp, cp, vars;
    for (int b = 0; b < src->nPOSD; ++b) {
      const ZQposd_block &blk = src->posd_blocks[b];
      dims.push_back(blk.dim);
      for (int i = 0; i < blk.dim; ++i)
        for (int j = 0; j <= i; ++j) {
          // The block stores its lower triangle row by row, so entry (i, j) with j <= i sits at
          // i(i+1)/2 + j; entry (2, 1) is at 3 + 1 = 4.
          const int v = blk.var[i * (i + 1) / 2 + j];
          // A negative entry has no column behind it and is left out. The block's start in beg
          // therefore comes from the entries kept, not from its dimension.
          if (v < 0) continue;
          rp.push_back(i), cp.push_back(j), vars.push_back(plan.col(v));
        }
      beg.push_back(static_cast<int>(vars.size()));
    }
    rp.push_back(0), cp.push_back(0), vars.push_back(0);
    if ((rc = ZQloadPOSDData(dst, src->nPOSD, dims.data(), beg.data(), rp.data(), cp.data(),
                             vars.data())))
      return rc;
  }
  if (src->nalldiff > 0) {
    std::vector<int> size, lo, up, beg, cols;
    for (int g = 0; g < src->nalldiff; ++g) {
      const ZQalldiff &a = src->alldiff_data[g];
      size.push_back(a.size), lo.push_back(a.lower), up.push_back(a.upper);
      // Here the start is stored before the group's columns are added and no closing end is
      // appended, because the lengths travel separately in size.
      beg.push_back(static_cast<int>(cols.size()));
      for (int t = 0; t < a.size; ++t) cols.push_back(plan.col(a.cols[t]));
    }
    cols.push_back(0);
    if ((rc = ZQloadALLDIFFData(dst, src->nalldiff, size.data(), lo.data(), up.data(), beg.data(),
                                cols.data())))
      return rc;
  }
  // ZQcopyHessian takes no index maps, so it is used only when neither columns nor rows are
  // renumbered.
  if (src->hess.nnz > 0 && !plan.col_new && !plan.row_new)
    if ((rc = ZQcopyHessian(src, dst))) return rc;

  // Start points and priorities, moved to the new column positions.
  auto scatter = [&](const double *from) {
    std::vector<double> v(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) v[static_cast<size_t>(plan.col(j))] = from[j];
    return v;
  };
  if (src->var_start && (rc = ZQloadVarStartPoint(dst, scatter(src->var_start).data()))) return rc;
  if (src->mip_var_start && (rc = ZQloadMIPVarStartPoint(dst, scatter(src->mip_var_start).data())))
    return rc;
  // Partial start points are lists of index and value pairs, so only the indices are mapped and
  // the order of the list is kept, unlike the full-length arrays handled by scatter.
  if (src->nmip_var_start_part > 0) {
    std::vector<int> c, v;
    for (int k = 0; k < src->nmip_var_start_part; ++k) {
      c.push_back(plan.col(src->mip_var_start_part_idx[k]));
      v.push_back(static_cast<int>(src->mip_var_start_part_val[k]));
    }
    if ((rc = ZQloadMIPVarStartPointPartial(dst, static_cast<int>(c.size()), c.data(), v.data())))
      return rc;
  }
  if (src->nvar_start_part > 0) {
    std::vector<int> c;
    for (int k = 0; k < src->nvar_start_part; ++k)
      c.push_back(plan.col(src->var_start_part_idx[k]));
    if ((rc = ZQloadVarStartPointPartial(dst, static_cast<int>(c.size()), c.data(),
                                         src->var_start_part_val)))
      return rc;
  }
  if (src->var_priority) {
    std::vector<int> pr(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) pr[static_cast<size_t>(plan.col(j))] = src->var_priority[j];
    if ((rc = ZQloadVarPriorities(dst, pr.data()))) return rc;
  }
  // Sets keep their own order and only their member columns are renumbered, so set s in the source
  // is also set s in the copy.
  if (src->nsets > 0) {
    std::vector<int> beg{0}, cols;
    for (int s = 0; s < src->nsets; ++s) {
      for (int t = 0; t < src->set_cnt[s]; ++t)
        cols.push_back(plan.col(src->set_col[src->set_beg[s] + t]));
      beg.push_back(static_cast<int>(cols.size()));
    }
    cols.push_back(0);
    if ((rc = ZQloadSETSData(dst, src->nsets, src->set_type, src->set_card, beg.data(),
                             cols.data())))
      return rc;
    // Switched-off sets are loaded like the others and then turned off. This must follow the load,
    // since ZQsetSETSStatei rejects an index beyond the sets the copy already has.
    for (int s = 0; s < src->nsets && src->set_dropped; ++s)
      if (src->set_dropped[s] && (rc = ZQsetSETSStatei(dst, s, 0))) return rc;
  }
  if (src->nsc > 0) {
    std::vector<int> c;
    std::vector<double> up;
    for (int e = 0; e < src->nsc; ++e) {
      c.push_back(plan.col(src->sc_col[e]));
      // The upper bound comes from the source's bound array and so is looked up by the old column
      // index. sc_lb is already in list order and is passed as it stands.
      up.push_back(src->ub[src->sc_col[e]]);
    }
    if ((rc = ZQloadSemiContData(dst, src->nsc, c.data(), src->sc_lb, up.data()))) return rc;
  }
  if (src->nind > 0) {
    std::vector<int> r, c;
    for (int k = 0; k < src->nind; ++k)
      r.push_back(plan.row(src->ind_row[k])), c.push_back(plan.col(src->ind_col[k]));
    if ((rc = ZQloadIndData(dst, src->nind, r.data(), c.data(), src->ind_val))) return rc;
  }
  return 0;
}

// Copies the callbacks of a finished copy; the MIP, MIP-proposal and
// global-solver callbacks stay with the source.
void copy_callbacks(const ZQmodel *s, ZQmodel *d, bool with_fde) {
  d->cb_log_dispatch = s->cb_log_dispatch;
  d->cb_log = s->cb_log;
  d->cb_log_data = s->cb_log_data;
  d->cb_progress = s->cb_progress;
  d->cb_progress_aux = s->cb_progress_aux;
  d->cb_progress_data = s->cb_progress_data;
  d->cb_funcalc = s->cb_funcalc;
  d->cb_funcalc_data = s->cb_funcalc_data;
  if (with_fde) {
    d->cb_fde = s->cb_fde;
    d->cb_fde_data = s->cb_fde_data;
  }
  d->cb_gradcalc = s->cb_gradcalc;
  d->cb_gradcalc_fp = s->cb_gradcalc_fp;
  d->cb_gradcalc_data = s->cb_gradcalc_data;
  d->cb_hessdccalc = s->cb_hessdccalc;
  d->cb_hessdccalc_data = s->cb_hessdccalc_data;
  d->cb_userinstruct = s->cb_userinstruct;
  d->cb_userinstruct_data = s->cb_userinstruct_data;
}

// Loads linear data with the copy's log function detached.
int load_lp_quietly(ZQmodel *d, int m, int n, int sense, double objconst, const double *c,
                    const double *b, const char *types, int nnz, const int *beg, const int *len,
                    const double *val, const int *rows, const double *lb, const double *ub) {
  // Both log fields are saved, cleared for the load and put back whatever the result, so a failed
  // load leaves them as they were.
  ZQ_MODEL_LOG_FUNC f = d->cb_log;
  ZQmodel_log_dispatch disp = d->cb_log_dispatch;
  d->cb_log = nullptr;
  d->cb_log_dispatch = nullptr;
  const int rc =
      ZQloadLPData(d, m, n, sense, objconst, c, b, types, nnz, beg, len, val, rows, lb, ub);
  d->cb_log = f;
  d->cb_log_dispatch = disp;
  return rc;
}

// rn and cn must already be in the copy's row and column order. They are taken by value because
// the loader is given writable character pointers into them. An empty list is passed as null.
int copy_texts(ZQmodel *src, ZQmodel *dst, std::vector<std::string> rn,
               std::vector<std::string> cn) {
  // Cone names need no renumbering, because copy_structured loads the cones in the source's order.
  std::vector<std::string> kn = names_of(model_cone_name, src, src->ncones);
  std::vector<char *> rp = ptrs(rn), cp = ptrs(cn), kp = ptrs(kn);
  int rc = ZQloadNameData(dst, src->title, src->objname, src->rhsname, src->rngname, src->bndname,
                          rn.empty() ? nullptr : rp.data(), cn.empty() ? nullptr : cp.data(),
                          kn.empty() ? nullptr : kp.data());
  if (rc) return rc;
  if (src->nblocknames > 0 && src->blockname_buf && src->blockname_off) {
    // The buffer is copied from its beginning, so the source's offsets remain valid in the copy
    // without adjustment.
    const int used = model_names_used(src->blockname_buf, src->blockname_off, src->nblocknames);
    dst->blockname_buf = struct_alloc<char>(static_cast<size_t>(used) + 1, true);
    dst->blockname_off = struct_alloc<int>(static_cast<size_t>(src->nblocknames) + 1, true);
    if (!dst->blockname_buf || !dst->blockname_off) return ZQERR_OUT_OF_MEMORY;
    std::memcpy(dst->blockname_buf, src->blockname_buf, static_cast<size_t>(used));
    std::memcpy(dst->blockname_off, src->blockname_off,
                sizeof(int) * static_cast<size_t>(src->nblocknames));
    // The count is set last, so a failed allocation above never leaves a count without its two
    // arrays.
    dst->nblocknames = src->nblocknames;
  }
  std::memcpy(dst->file_name, src->file_name, sizeof dst->file_name);
  return 0;
}

// Fills inverse[perm[k]] = k for a permutation of `count` indices. Returns 0,
// `range_error` for an index out of range or ZQERR_INDEX_DUPLICATE for an
// index listed twice.
int invert_permutation(const int *perm, int count, int range_error, std::vector<int> &inverse) {
  // -1 marks an index not seen yet, so the result array also serves as the duplicate test. For {2,
  // 0, 1} the inverse is {1, 2, 0}; for {1, 1, 0} the second 1 finds a 0 already stored and is
  // refused. Since count entries are all in range and distinct, none can be missing. With count 0,
  // perm is not read and may be null.
  inverse.assign(static_cast<size_t>(count), -1);
  for (int k = 0; k < count; ++k) {
    const int old = perm[k];
    if (old < 0 || old >= count) return range_error;
    if (inverse[static_cast<size_t>(old)] >= 0) return ZQERR_INDEX_DUPLICATE;
    inverse[static_cast<size_t>(old)] = k;
  }
  return 0;
}

}  // namespace

// Builds a full copy in the source's environment, or returns null with the code in *error when
// error is given. Each step runs only if rc is still 0, in the order parameters, matrix or
// instruction lists, column types, structured data, texts and range values. Any failure deletes
// the partial copy, so the caller never receives an incomplete model.
extern "C" ZQ_API ZQmodel *ZQcopyModel(ZQmodel *src, int *error) {
  int rc = 0;
  auto done = [&](ZQmodel *m) {
    if (error) *error = rc;
    return m;
  };
  if (!src || !src->env) {
    rc = ZQERR_ILLEGAL_NULL_POINTER;
    return done(nullptr);
  }
  ZQmodel *dst = ZQcreateModel(src->env, &rc);
  if (!dst) return done(nullptr);
  // The matching restore stands after the try block, so it also runs when an allocation throws.
  ZQI_sav_printlevel(src, 0);
  try {
    rc = ZQcopyParam(src, dst, 0);
    // An instruction-list model is copied by reloading its lists, which
    // rebuilds the matrix, quadratic and nonlinear data as the source has them.
    const bool reload = src->has_instructions && src->instr;
    if (!rc && reload) {
      rc = instruct_copy_model(src, dst);
      if (rc) ZQlogmod(src, 1, "\nCopying the instruction lists failed (%d)", rc);
    }
    if (!rc && !reload && (src->nvars > 0 || src->ncons > 0))
      rc = load_lp_quietly(dst, src->ncons, src->nvars, src->objsense, src->objconst, src->cost,
                           src->rhs, src->contype, src->nnz, src->acol_beg, src->acol_len,
                           src->acoef, src->arow, src->lb, src->ub);
    if (!rc && !reload && src->vartype) {
      // The loader receives a terminated string, so exactly nvars characters are copied into one
      // first.
      std::string types(src->vartype, src->vartype + src->nvars);
      rc = ZQloadVarType(dst, types.c_str());
    }
    // The empty plan keeps every index, which is also what lets the Hessian be copied here.
    if (!rc && !reload) rc = copy_structured(src, dst, copy_plan{});
    if (!rc) rc = side_copy_persp(src, dst);
    if (!rc)
      rc = copy_texts(src, dst, names_of(model_row_name, src, src->ncons),
                      names_of(model_col_name, src, src->nvars));
    if (!rc && src->rng_val) {
      // Sized for the source's rows too: a reload from the lists can leave
      // the copy with fewer rows than the source (rows added to the matrix
      // only), and the source's range values are copied whole.
      dst->rng_val =
          struct_alloc<double>(std::max({dst->ncons, dst->ncons_alloc, src->ncons}) + 1, true);
      if (!dst->rng_val)
        rc = ZQERR_OUT_OF_MEMORY;
      else
        std::memcpy(dst->rng_val, src->rng_val, sizeof(double) * static_cast<size_t>(src->ncons));
    }
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  ZQI_restore_printlevel(src);
  if (rc) {
    ZQdeleteModel(&dst);
    return done(nullptr);
  }
  // origin names the root of a chain of copies and copied_from the direct parent. If B is copied
  // from A and C from B, C has origin A and copied_from B.
  dst->origin = src->origin ? src->origin : src;
  dst->copied_from = src;
  // The callbacks are attached last, after the loads have succeeded.
  copy_callbacks(src, dst, true);
  return done(dst);
}

// Builds a copy in which row i is the source's row rowperm[i] and column j is its column
// colperm[j]. Both arrays map new to old, while row_new and col_new hold the opposite direction
// for renumbering stored indices. Models with instruction lists are refused. With with_stoc
// nonzero, time and stochastic data are copied too.
extern "C" ZQ_API ZQmodel *ZQcopyPermutedModel(ZQmodel *src, int with_stoc, const int *rowperm,
                                               const int *colperm, int *error, void *defaults) {
  (void)defaults;
  int rc = 0;
  auto done = [&](ZQmodel *m) {
    if (error) *error = rc;
    return m;
  };
  if (!src || !src->env) {
    rc = ZQERR_ILLEGAL_NULL_POINTER;
    return done(nullptr);
  }
  const int m = src->ncons, n = src->nvars;
  // A permutation may be null only when its dimension is zero.
  if ((m > 0 && !rowperm) || (n > 0 && !colperm)) {
    rc = model_fail(src, ZQERR_ILLEGAL_NULL_POINTER);
    return done(nullptr);
  }
  if (src->has_instructions) {
    rc = model_fail(src, ZQERR_NOT_SUPPORTED);
    return done(nullptr);
  }
  ZQmodel *dst = nullptr;
  try {
    // Both arrays must be true permutations: in range and each index once.
    std::vector<int> row_new, col_new;
    rc = invert_permutation(rowperm, m, ZQERR_ROW_INDEX_OUT_OF_RANGE, row_new);
    if (!rc) rc = invert_permutation(colperm, n, ZQERR_COLUMN_INDEX_OUT_OF_RANGE, col_new);
    if (rc) return model_fail(src, rc), done(nullptr);
    // Permuted linear data; each column's entries sorted by new row.
    std::vector<double> b(static_cast<size_t>(m) + 1), c(static_cast<size_t>(n) + 1);
    std::vector<double> lb(c.size()), ub(c.size());
    std::string types(static_cast<size_t>(m), 'E'), vtypes;
    for (int i = 0; i < m; ++i) {
      b[static_cast<size_t>(i)] = src->rhs[rowperm[i]];
      types[static_cast<size_t>(i)] = src->contype[rowperm[i]];
    }
    std::vector<int> beg{0}, rows;
    std::vector<double> vals;
    std::vector<std::pair<int, double>> colent;
    for (int j = 0; j < n; ++j) {
      const int old = colperm[j];
      c[static_cast<size_t>(j)] = src->cost[old];
      lb[static_cast<size_t>(j)] = src->lb[old];
      ub[static_cast<size_t>(j)] = src->ub[old];
      if (src->vartype) vtypes.push_back(src->vartype[old]);
      colent.clear();
      // Stored row indices are old ones and need the inverse map. With rowperm {2, 0, 1}, row_new
      // is {1, 2, 0}, so entries in old rows 0 and 2 become rows 1 and 0 and are then sorted to 0,
      // 1.
      for (int p = src->acol_beg[old]; p < src->acol_beg[old] + src->acol_len[old]; ++p)
        colent.emplace_back(row_new[static_cast<size_t>(src->arow[p])], src->acoef[p]);
      std::sort(colent.begin(), colent.end(),
                [](const auto &x, const auto &y) { return x.first < y.first; });
      for (auto &[r, v] : colent) rows.push_back(r), vals.push_back(v);
      beg.push_back(static_cast<int>(rows.size()));
    }
    // The entries written must be exactly the entries the source stores.
    long long stored = 0;
    // The sum is kept in a wider type than the int lengths. The copy has not been created at this
    // point, so a mismatch can return without deleting anything.
    for (int j = 0; j < n; ++j) stored += src->acol_len[j];
    if (static_cast<long long>(rows.size()) != stored) {
      rc = model_fail(src, ZQERR_INTERNAL_ERROR);
      return done(nullptr);
    }
    // The padding is not an entry, which is why the load below passes the size minus one. That
    // load also passes null lengths, since the columns are contiguous and beg holds n + 1
    // positions.
    rows.push_back(0), vals.push_back(0);
    dst = ZQcreateModel(src->env, &rc);
    if (!dst) return done(nullptr);
    ZQI_sav_printlevel(src, 0);
    rc = ZQcopyParam(src, dst, 0);
    if (!rc)
      rc = load_lp_quietly(dst, m, n, src->objsense, src->objconst, c.data(), b.data(),
                           types.data(), static_cast<int>(rows.size()) - 1, beg.data(), nullptr,
                           vals.data(), rows.data(), lb.data(), ub.data());
    if (!rc && !vtypes.empty()) rc = ZQloadVarType(dst, vtypes.c_str());
    copy_plan plan;
    // The plan needs old-to-new maps, so it gets the inverted vectors and not the caller's arrays.
    plan.col_new = &col_new;
    plan.row_new = &row_new;
    if (!rc) rc = copy_structured(src, dst, plan);
    if (!rc) {
      std::vector<std::string> rn, cn;
      std::vector<std::string> orn = names_of(model_row_name, src, m),
                               ocn = names_of(model_col_name, src, n);
      // Names are gathered in new order, so rowperm and colperm are used directly here. If the
      // source lacks a complete set of names, the list stays empty.
      for (int i = 0; i < m && !orn.empty(); ++i)
        rn.push_back(orn[static_cast<size_t>(rowperm[i])]);
      for (int j = 0; j < n && !ocn.empty(); ++j)
        cn.push_back(ocn[static_cast<size_t>(colperm[j])]);
      rc = copy_texts(src, dst, rn, cn);
    }
    ZQI_restore_printlevel(src);
    // Time and stochastic data follow the permutations; a model without
    // them has nothing more to copy.
    if (!rc && with_stoc) {
      rc = ZQcopyStocTimeData(src, dst, rowperm, colperm);
      // This code only means there was nothing to copy, so it must not lead to the deletion of a
      // finished model below.
      if (rc == ZQERR_INFO_NOT_AVAILABLE) rc = 0;
    }
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc) {
    ZQdeleteModel(&dst);
    return done(nullptr);
  }
  // This copy records no origin or copied_from, unlike one made by ZQcopyModel.
  copy_callbacks(src, dst, false);
  return done(dst);
}
