// Exported MPS entry points: reading a file into an empty model and writing
// a model's data. The file is parsed into an io_mps_data first, so a read
// that fails leaves the model as it was.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "env/env.h"
#include "io/file_error.h"
#include "io/mps_data.h"
#include "model/model.h"
#include "mip/mip_state.h"
#include "model/model_names.h"
#include "model/results.h"
#include "tarvo.h"

namespace {

void model_log_sink(void *data, int level, const char *text) {
  ZQlogmod(static_cast<ZQmodel *>(data), level, "%s", text);
}

int int_param(ZQmodel *model, int id, int dflt) {
  int v = dflt;
  if (model_get_int_param(model, id, &v) != 0) return dflt;
  return v;
}

// 1 when any of the model's solver print levels is positive: the level of
// the opening and closing lines of a read.
int open_printlevel(ZQmodel *model) {
  static const int kLevels[] = {ZQ_IPARAM_LP_PRINTLEVEL, ZQ_IPARAM_MIP_PRINTLEVEL,
                                ZQ_IPARAM_NLP_PRINTLEVEL, ZQ_IPARAM_GOP_PRINTLEVEL,
                                ZQ_IPARAM_MIP_PREPRINTLEVEL};
  for (int id : kLevels)
    if (int_param(model, id, 0) > 0) return 1;
  return 0;
}

std::vector<char *> name_ptrs(std::vector<std::string> &names) {
  std::vector<char *> p;
  p.reserve(names.size());
  for (auto &s : names) p.push_back(s.data());
  return p;
}

// Hands the objective settings found in ROWS to the model's objective pool:
// every further objective of rank 0 or more is added after the model's own
// (a rank of 0 becomes "no rank", the largest int, which the pool accepts),
// with its weight and absolute tolerance. A failing addition stops the
// hand-over and drops the pool; failing settings are only warned about. The
// pool's entry 0 then gets the first record's tolerances and weight, an
// error of which fails the read. Without a pool (no further objective was
// added) there is no entry 0 to set.
int load_objective_pool(ZQmodel *model, const io_mps_data &d, int printlevel) {
  if (d.pool.empty()) return 0;
  const int n = d.ncols();
  int added = 0;
  for (size_t r = 0; r < d.pool.size(); ++r) {
    const io_mps_objective &rec = d.pool[r];
    if (rec.is_model_objective || rec.rank < 0) continue;
    std::vector<double> cost(rec.cost);
    cost.resize(static_cast<size_t>(n), 0.0);
    const int rank = rec.rank > 0 ? rec.rank : 2147483647;
    int rc = ZQaddObjPool(model, cost.data(), rec.sense, rank, rec.reltol);
    if (rc) {
      if (printlevel > 0) {
        ZQlogmod(model, 1, "\nWarning: %s failed to add obj %d to pool, error:%d", "MPS reader",
                 static_cast<int>(r), rc);
        ZQfreeObjPool(model);
        ZQlogmod(model, 1, "\nWarning: %s removed all objectives in the pool", "MPS reader");
      } else {
        ZQfreeObjPool(model);
      }
      added = 0;
      break;
    }
    ++added;
    int k = 0;
    model_get_info(model, 11064, &k);
    --k;
    if ((rc = ZQsetObjPoolParam(model, k, 11074, rec.weight)))
      ZQlogmod(model, 1, "\nWarning: %s failed to set Obj[%d].ZQ_DINFO_OBJWEIGHT=%g, error:%d",
               "MPS reader", k, rec.weight, rc);
    if ((rc = ZQsetObjPoolParam(model, k, 11077, rec.abstol)))
      ZQlogmod(model, 1, "\nWarning: %s failed to set Obj[%d].ZQ_DINFO_OBJABSTOL=%g, error:%d",
               "MPS reader", k, rec.abstol, rc);
  }
  if (added == 0) return 0;
  const io_mps_objective &first = d.pool.front();
  if (int rc = ZQsetObjPoolParam(model, 0, 11077, first.abstol)) return rc;
  if (int rc = ZQsetObjPoolParam(model, 0, 11076, first.reltol)) return rc;
  return ZQsetObjPoolParam(model, 0, 11074, first.weight);
}

// Loads a parsed file into an empty model; a failure after the linear data
// clears the model again.
int load_into_model(ZQmodel *model, io_mps_data &d, int printlevel) {
  io_mps_incorporate_ranges(d);
  const int m = d.nrows(), n = d.ncols();
  if (d.colbeg.empty()) d.colbeg.push_back(0);
  // The read ends with the model statistics of the complete model, so the
  // linear load computes none of its own (a refusal is still reported by
  // the reader's error line).
  auto *const log_dispatch = model->cb_log_dispatch;
  model->cb_log_dispatch = nullptr;
  int rc = model_load_lp_data(model, m, n, d.objsense, d.objconst, d.cost.data(), d.rhs.data(),
                              d.rowtype.data(), d.nnz(), d.colbeg.data(), d.collen.data(),
                              d.val.data(), d.rowidx.data(), d.lb.data(), d.ub.data(), false);
  model->cb_log_dispatch = log_dispatch;
  if (rc) return rc;
  auto undo = [model](int code) {
    ZQclearModel(model);
    model_restore_records(model);
    return code;
  };
  if (n > 0) {
    std::string types(d.coltype.begin(), d.coltype.end());
    if ((rc = ZQloadVarType(model, types.c_str()))) return undo(rc);
  }
  if (!d.sc_col.empty()) {
    std::vector<double> upper;
    for (int c : d.sc_col) upper.push_back(d.ub[static_cast<size_t>(c)]);
    rc = ZQloadSemiContData(model, static_cast<int>(d.sc_col.size()), d.sc_col.data(),
                            d.sc_lower.data(), upper.data());
    if (rc) return undo(rc);
  }
  // Quadratic terms before cones: the quadratic loader refuses a model that
  // holds cones, while cones may join stored quadratic terms.
  if (!d.q_val.empty()) {
    rc = ZQloadQCData(model, static_cast<int>(d.q_val.size()), d.q_row.data(), d.q_col1.data(),
                      d.q_col2.data(), d.q_val.data());
    if (rc) return undo(rc);
  }
  const int ncones = static_cast<int>(d.cone_type.size());
  if (ncones > 0) {
    rc = ZQloadConeData(model, ncones, d.cone_type.data(),
                        d.cone_param.size() == d.cone_type.size() ? d.cone_param.data() : nullptr,
                        d.cone_beg.data(), d.cone_col.data());
    if (rc) return undo(rc);
  }
  const int nsets = static_cast<int>(d.set_type.size());
  if (nsets > 0) {
    std::string types;
    for (int t : d.set_type) types.push_back(static_cast<char>(t));
    std::vector<int> card(static_cast<size_t>(nsets), 0);
    rc =
        ZQloadSETSData(model, nsets, types.data(), card.data(), d.set_beg.data(), d.set_col.data());
    if (rc) return undo(rc);
    for (int k = 0; k < nsets && static_cast<size_t>(k) < d.set_active.size(); ++k)
      if (!d.set_active[static_cast<size_t>(k)] && (rc = ZQsetSETSStatei(model, k, 0)))
        return undo(rc);
  }
  if (!d.ind_row.empty()) {
    rc = ZQloadIndData(model, static_cast<int>(d.ind_row.size()), d.ind_row.data(),
                       d.ind_col.data(), d.ind_val.data());
    if (rc) return undo(rc);
  }
  std::vector<char *> rn = name_ptrs(d.rownames), cn = name_ptrs(d.colnames);
  std::vector<char *> kn = name_ptrs(d.conenames);
  const bool cone_names = ncones > 0 && d.conenames.size() == d.cone_type.size();
  rc = ZQloadNameData(model, d.title.c_str(), d.objname.empty() ? nullptr : d.objname.c_str(),
                      d.rhsname.empty() ? nullptr : d.rhsname.c_str(),
                      d.rngname.empty() ? nullptr : d.rngname.c_str(),
                      d.bndname.empty() ? nullptr : d.bndname.c_str(), m ? rn.data() : nullptr,
                      n ? cn.data() : nullptr, cone_names ? kn.data() : nullptr);
  if (rc) return undo(rc);
  model->acol_sorted = 0;
  model->status = ZQ_STATUS_LOADED;
  if ((rc = ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_LINEARITY, 1))) return undo(rc);
  if ((rc = load_objective_pool(model, d, printlevel))) return undo(rc);
  return 0;
}

// The further objectives of the model's objective pool (LP pool first, else
// MIP pool) become free rows "OBJ%d" of the written data, each with the
// settings of its pool entry; the objective row takes entry 0's settings.
// The model itself is not changed. Pool costs are kept in the model's
// sense, so a row gets them in the minimisation form (model sense times
// cost) and the sense 1.
int add_pool_rows(ZQmodel *m, io_mps_data &d) {
  KKT *pool = m->kkt_objpool_lp ? m->kkt_objpool_lp : m->kkt_objpool_mip;
  if (!pool || !pool->objlist || pool->objlist->nentries < 2) return 0;
  const KKT_objlist *l = pool->objlist;
  const int nobj = l->nentries, n = d.ncols();
  // The filed cost vectors are as long as the columns were when they were
  // filed; objectives of another column set are not written.
  if (l->ncols != n) return 0;
  constexpr double kEps = 2.220446049250313e-16;
  auto settings = [m](int k, io_mps_objective &o) {
    double v = 0;
    if (ZQgetObjPoolParam(m, k, 11073, &v) == 0) o.rank = static_cast<int>(v);
    if (ZQgetObjPoolParam(m, k, 11074, &v) == 0) o.weight = v;
    if (ZQgetObjPoolParam(m, k, 11077, &v) == 0) o.abstol = v;
    if (ZQgetObjPoolParam(m, k, 11076, &v) == 0) o.reltol = v;
    o.sense = 1;
  };
  io_mps_objective own;
  own.is_model_objective = true;
  own.objindex = -1;
  settings(0, own);
  d.pool.push_back(own);
  // Pool coefficients per column, appended after the column's own entries.
  std::vector<std::vector<std::pair<int, double>>> extra(static_cast<size_t>(n));
  for (int k = 1; k < nobj; ++k) {
    io_mps_objective o;
    settings(k, o);
    o.objindex = d.nrows();
    char name[32];
    std::snprintf(name, sizeof name, "OBJ%d", k);
    o.name = name;
    d.rownames.emplace_back(name);
    d.rowtype.push_back('N');
    d.rhs.push_back(0.0);
    d.range.push_back(0.0);
    const double *c = static_cast<const double *>(l->entries[k].aux2);
    for (int j = 0; c && j < n; ++j) {
      const double v = m->objsense * c[j];
      if (std::fabs(v) > kEps) extra[static_cast<size_t>(j)].emplace_back(o.objindex, v);
    }
    d.pool.push_back(std::move(o));
  }
  std::vector<int> beg, len, idx;
  std::vector<double> val;
  beg.reserve(static_cast<size_t>(n) + 1);
  for (int j = 0; j < n; ++j) {
    const size_t c = static_cast<size_t>(j);
    beg.push_back(static_cast<int>(idx.size()));
    for (int k = d.colbeg[c]; k < d.colbeg[c] + d.collen[c]; ++k) {
      idx.push_back(d.rowidx[static_cast<size_t>(k)]);
      val.push_back(d.val[static_cast<size_t>(k)]);
    }
    for (const auto &e : extra[c]) {
      idx.push_back(e.first);
      val.push_back(e.second);
    }
    len.push_back(static_cast<int>(idx.size()) - beg.back());
  }
  beg.push_back(static_cast<int>(idx.size()));
  d.colbeg.swap(beg);
  d.collen.swap(len);
  d.rowidx.swap(idx);
  d.val.swap(val);
  return 0;
}

// The model's data in the form the writer takes.
int model_to_mps(ZQmodel *m, io_mps_data &d) {
  const int rows = m->ncons, cols = m->nvars;
  d.objsense = m->objsense;
  d.objconst = m->objconst;
  auto text = [](const char *s) { return s ? std::string(s) : std::string(); };
  d.title = text(m->title);
  d.objname = text(m->objname);
  d.rhsname = text(m->rhsname);
  d.rngname = text(m->rngname);
  d.bndname = text(m->bndname);
  d.rowtype.assign(m->contype, m->contype + rows);
  d.rhs.assign(m->rhs, m->rhs + rows);
  d.range.assign(static_cast<size_t>(rows), 0.0);
  if (m->rng_val) d.range.assign(m->rng_val, m->rng_val + rows);
  for (int i = 0; i < rows; ++i) {
    const char *nm = model_row_name(m, i);
    d.rownames.emplace_back(nm ? nm : "");
  }
  d.colbeg.assign(m->acol_beg, m->acol_beg + cols + (cols > 0 ? 1 : 0));
  if (cols == 0) d.colbeg.push_back(0);
  d.collen.assign(m->acol_len, m->acol_len + cols);
  int maxpos = 0;
  for (int j = 0; j < cols; ++j) maxpos = std::max(maxpos, m->acol_beg[j] + m->acol_len[j]);
  d.rowidx.assign(m->arow, m->arow + maxpos);
  d.val.assign(m->acoef, m->acoef + maxpos);
  d.cost.assign(m->cost, m->cost + cols);
  d.lb.assign(m->lb, m->lb + cols);
  d.ub.assign(m->ub, m->ub + cols);
  if (m->vartype) d.coltype.assign(m->vartype, m->vartype + cols);
  for (int j = 0; j < cols; ++j) {
    const char *nm = model_col_name(m, j);
    d.colnames.emplace_back(nm ? nm : "");
  }
  // Sets, unless they are expanded into rows and columns at present; sets
  // switched off are skipped.
  if (m->nsets > 0 && !m->mip->sets_reformulated) {
    d.set_beg.push_back(0);
    for (int k = 0; k < m->nsets; ++k) {
      const bool active = !m->set_state || m->set_state[k] != 0;
      d.set_type.push_back(m->set_type[k]);
      d.set_active.push_back(active ? 1 : 0);
      for (int e = 0; e < m->set_cnt[k]; ++e) d.set_col.push_back(m->set_col[m->set_beg[k] + e]);
      d.set_beg.push_back(static_cast<int>(d.set_col.size()));
    }
  }
  if (m->nsc > 0 && !m->sc_loading && !m->mip->sc_reformulated) {
    d.sc_col.assign(m->sc_col, m->sc_col + m->nsc);
    d.sc_lower.assign(m->sc_lb, m->sc_lb + m->nsc);
  }
  if (m->nqc_nnz > 0) {
    const size_t q = static_cast<size_t>(m->nqc_nnz);
    d.q_row.resize(q);
    d.q_col1.resize(q);
    d.q_col2.resize(q);
    d.q_val.resize(q);
    if (int rc = ZQgetQCData(m, d.q_row.data(), d.q_col1.data(), d.q_col2.data(), d.q_val.data()))
      return rc;
  }
  if (m->nind > 0 && !m->ind_applied) {
    d.ind_row.assign(m->ind_row, m->ind_row + m->nind);
    d.ind_col.assign(m->ind_col, m->ind_col + m->nind);
    d.ind_val.assign(m->ind_val, m->ind_val + m->nind);
  }
  if (m->ncones > 0 && m->ncone_nnz > 0) {
    d.cone_beg.push_back(0);
    for (int k = 0; k < m->ncones; ++k) {
      d.cone_type.push_back(m->cone_type[k]);
      d.cone_param.push_back(m->cone_alpha ? m->cone_alpha[k] : 0.0);
      const int beg = m->cone_beg[k];
      const int cnt = m->cone_cnt ? m->cone_cnt[k] : m->cone_beg[k + 1] - beg;
      for (int e = 0; e < cnt; ++e) d.cone_col.push_back(m->cone_col[beg + e]);
      d.cone_beg.push_back(static_cast<int>(d.cone_col.size()));
      const char *nm = model_cone_name(m, k);
      d.conenames.emplace_back(nm ? nm : "");
    }
  }
  return add_pool_rows(m, d);
}

}  // namespace

extern "C" ZQ_API int ZQreadMPSFileFR(ZQmodel *model, const char *path, int layout, int objrow,
                                      int keepfree) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!path) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (model->ncons > 0 || model->nvars > 0) return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  if (objrow < 0) {
    ZQlogmod(model, 1, "\nMPS Reader: objective row position %d is negative", objrow);
    return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  }
  try {
    io_mps_read_options opt;
    opt.layout = layout;
    opt.objrow = objrow;
    opt.keep_free_rows = keepfree;
    opt.env = model->env;
    opt.infinity = model->env ? model->env->infinity : 1e30;
    if (!(opt.infinity > 0)) opt.infinity = 1e30;
    opt.printlevel = int_param(model, ZQ_IPARAM_LP_PRINTLEVEL, 0);
    opt.open_printlevel = open_printlevel(model);
    opt.log.fn = model_log_sink;
    opt.log.data = model;
    io_break_path_name(path, model->file_lastdir, model->file_name, model->file_dir);
    io_clear_file_error(model);

    io_mps_data d;
    io_mps_read_result res;
    int rc = io_mps_read(path, opt, d, res);
    if (rc == 0) rc = load_into_model(model, d, opt.printlevel);
    if (rc == 0) {
      // Model statistics, logged by the model when its print level asks;
      // the last one's result is the read's.
      ZQI_LoadBaseStats(model);
      ZQI_LoadIntStats(model);
      ZQI_LoadQCPStats(model);
      ZQI_LoadSETStats(model);
      return ZQI_LoadSEMIStats(model);
    }
    if (rc == ZQERR_BAD_MPS_FILE) {
      // The reason follows the line's text in brackets, so that a host
      // printing the failing line says what is wrong with it.
      io_set_file_error(model, res.err_line,
                        res.err_reason.empty() ? res.err_text
                                               : res.err_text + "  (" + res.err_reason + ")");
      ZQlogmod(model, 1, "\nMPS Reader: line %d: %s", res.err_line, res.err_reason.c_str());
    }
    ZQlogmod(model, 1, "\nMPS Reader: %s", env_error_text(model->env, rc));
    if (opt.printlevel >= 200) ZQlogmod(model, 1, "\nMPS Reader:");
    return rc;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

extern "C" ZQ_API int ZQreadMPSFile(ZQmodel *model, const char *path, int layout) {
  return ZQreadMPSFileFR(model, path, layout, 0, 0);
}

extern "C" ZQ_API int ZQwriteMPSFile(ZQmodel *model, const char *path, int layout) {
  if (!model || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->status == ZQ_STATUS_UNLOADED || model->cb_access < 0) return ZQERR_INFO_NOT_AVAILABLE;
  try {
    io_mps_data d;
    if (int rc = model_to_mps(model, d)) return rc;
    io_mps_write_options opt;
    opt.fixed = (layout == 0 || layout == 2) ? 0 : 1;
    int style = 2;
    if (int rc = model_get_int_param(model, ZQ_IPARAM_MPS_OBJ_WRITESTYLE, &style)) return rc;
    opt.writestyle = style;
    const bool names = model->use_namedata != 0;
    opt.use_row_names = opt.use_col_names = opt.use_cone_names = names;
    opt.log.fn = model_log_sink;
    opt.log.data = model;
    return io_mps_write(path, d, opt);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

extern "C" ZQ_API int ZQwriteDualMPSFile(ZQmodel *model, const char *path, int layout,
                                         int objsense) {
  if (!model || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->status == ZQ_STATUS_UNLOADED || model->cb_access < 0) return ZQERR_INFO_NOT_AVAILABLE;
  int rc = 0;
  ZQmodel *dual = ZQcreateModel(model->env, &rc);
  if (!dual) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  rc = ZQgetDualModel(model, dual);
  if (rc == 0 && objsense != 1 && objsense != -1) rc = ZQERR_BAD_OBJECTIVE_SENSE;
  // The dual is written in the sense asked for: when that is not the sense
  // it was built with, its objective is negated and its sense turned, so
  // that the file keeps the dual's optimum (up to its sign).
  if (rc == 0 && dual->objsense != objsense) {
    try {
      std::vector<int> cols(static_cast<size_t>(dual->nvars));
      std::vector<double> cost(static_cast<size_t>(dual->nvars));
      for (int j = 0; j < dual->nvars; ++j) {
        cols[static_cast<size_t>(j)] = j;
        cost[static_cast<size_t>(j)] = -dual->cost[j];
      }
      if (dual->nvars > 0) rc = ZQmodifyObjective(dual, dual->nvars, cols.data(), cost.data());
      if (rc == 0 && dual->objconst != 0.0) rc = ZQmodifyObjConstant(dual, -dual->objconst);
      if (rc == 0) dual->objsense = objsense;
    } catch (const std::bad_alloc &) {
      rc = ZQERR_OUT_OF_MEMORY;
    }
  }
  if (rc == 0) rc = ZQwriteMPSFile(dual, path, layout ? 1 : 0);
  ZQdeleteModel(&dual);
  return rc;
}
