// The LP presolve driver: presolves one linear model, judges whether the
// reduction is worth it, solves the presolved LP and maps the basis and the
// values back to the full model, or hands the presolved LP out as a model.
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "model/model.h"
#include "presolve/lp_presolve.h"
#include "presolve/lp_presolve_driver.h"
#include "tarvo.h"

namespace {

// Exit statuses of a simplex run as the driver reports them.
constexpr int kXstatOpt = 2, kXstatInf = 3, kXstatInfOrUnb = 4, kXstatUnb = 5, kXstatIterLim = 6,
              kXstatTimeLim = 8, kXstatCutoff = 10;

// A status of -1 leaves that field as it is. Without a solution block just the model's own status
// is set.
void set_statuses(ZQmodel *model, int mstat, int pstat, int dstat, int bstat) {
  model->status = mstat;
  if (!model->sol) return;
  model->sol->model_status = mstat;
  if (pstat >= 0) model->sol->primal_status = pstat;
  if (dstat >= 0) model->sol->dual_status = dstat;
  if (bstat >= 0) model->sol->basic_status = bstat;
}

int int_param(ZQmodel *model, int id) {
  int v = 0;
  ZQgetModelIntParameter(model, id, &v);
  return v;
}

// Puts the fallback back on an error, whatever the call may have left in v.
double dou_param(ZQmodel *model, int id, double fallback) {
  double v = fallback;
  if (ZQgetModelDouParameter(model, id, &v) != 0) v = fallback;
  return v;
}

// The presolved LP as a model of its own (columns and rows in presolved order).
ZQmodel *blp_to_model(ZQmodel *model, const blp &b, int *err) {
  // On success the caller owns the new model. If loading fails it is deleted here and the code
  // stays in *err.
  ZQmodel *child = ZQcreateModel(model->env, err);
  if (!child) return nullptr;
  std::vector<char> ctype(static_cast<size_t>(b.m));
  // Type 1 becomes 'L' and any other type an equality.
  for (int i = 0; i < b.m; ++i) ctype[i] = b.rowtype[i] == 1 ? 'L' : 'E';
  std::vector<int> collen(static_cast<size_t>(b.n));
  for (int j = 0; j < b.n; ++j) collen[j] = b.colbeg[j + 1] - b.colbeg[j];
  *err = ZQloadLPData(child, b.m, b.n, model->objsense == -1 ? -1 : 1, b.objconst, b.cost, b.rhs,
                      ctype.data(), b.colbeg[b.n], b.colbeg, collen.data(), b.values, b.rowidx,
                      b.lb, b.ub);
  if (*err) {
    ZQdeleteModel(&child);
    return nullptr;
  }
  return child;
}

int xstat_of(int model_status) {
  switch (model_status) {
    case ZQ_STATUS_BASIC_OPTIMAL:
    case ZQ_STATUS_OPTIMAL:
      return kXstatOpt;
    case ZQ_STATUS_INFEASIBLE:
      return kXstatInf;
    case ZQ_STATUS_UNBOUNDED:
      return kXstatUnb;
    case ZQ_STATUS_INFORUNB:
      return kXstatInfOrUnb;
    case ZQ_STATUS_CUTOFF:
      return kXstatCutoff;
    // Other statuses give 0, which prepOptimize handles by mapping the basis back for the full
    // solve.
    default:
      return 0;
  }
}

// Basis statuses and values of the full model from the presolved solve.
// Statuses: >= 0 basic in that row position, -1 at lower, -2 at upper,
// -3 free, -4 fixed; columns first, then one logical per row.
void map_back(const ZQmodel *model, const rinfo &info, const std::vector<int> &cbas,
              const std::vector<int> &rbas, const std::vector<double> &xr,
              const std::vector<double> &sr, int *bas, double *val) {
  const int m = model->ncons, n = model->nvars;
  // Inverts rowmap so that basic positions can be renamed. With rowmap {-1, 0, -2, 1}, rowof is
  // {1, 3}: a column basic in presolved row 1 becomes basic in model row 3, while negative
  // statuses pass unchanged.
  std::vector<int> rowof;  // presolved row -> model row
  for (int i = 0; i < m; ++i)
    if (info.rowmap[i] >= 0) {
      if (static_cast<int>(rowof.size()) <= info.rowmap[i]) rowof.resize(info.rowmap[i] + 1);
      rowof[info.rowmap[i]] = i;
    }
  auto pos = [&](int s) { return s >= 0 && s < static_cast<int>(rowof.size()) ? rowof[s] : s; };
  for (int j = 0; j < n; ++j) {
    const int c = info.colmap[j];
    // A placeholder for columns that left the LP; prep_apply_records supplies values from the
    // records.
    val[j] = 0;
    if (c >= 0) {
      bas[j] = pos(cbas[c]);
      val[j] = xr[c];
    } else if (c <= -3) {
      bas[j] = -3 - c;  // basic in the position of its pivot row
    } else {
      bas[j] = -1;
    }
  }
  for (int i = 0; i < m; ++i) {
    const int r = info.rowmap[i];
    val[n + i] = 0;
    if (r >= 0) {
      bas[n + i] = pos(rbas[r]);
      val[n + i] = sr[r];
    } else if (r <= -3) {
      // The substituted column is basic in this row, so the logical must be nonbasic. Other
      // removed rows keep their own logical basic. Each removed row thus adds exactly one basic
      // variable, and the basis keeps its size.
      bas[n + i] = -1;
    } else {
      bas[n + i] = i;
    }
  }
  // Comes last because a record computes its column from the values of other columns, which must
  // be in place.
  prep_apply_records(&info, val);
}

}  // namespace

// Returning 0 with *done 0 tells the caller to solve the full model, either from the mapped basis
// or, where presolve was declined, from scratch. bas and x are written just when a basis is mapped
// back.
int prepOptimize(ZQmodel *model, int method, int **bas, double **x, int *done, int *prestat,
                 ZQmodel **outmodel, prep_control *ctl) {
  if (!model || !ctl) return ZQERR_ILLEGAL_NULL_POINTER;
  *done = 0;
  const int m = model->ncons, n = model->nvars;
  const int printlevel = int_param(model, ZQ_IPARAM_LP_PRINTLEVEL);
  const int prtfg = int_param(model, ZQ_IPARAM_LP_PRTFG);

  // Coefficient ranges, for judging a proof from a badly scaled LP.
  double amax = 0, amin = 1e-100, cmax = 0, cmin = 1e-100;
  int nnz = 0;
  for (int j = 0; j < n; ++j) {
    const double c = std::fabs(model->cost[j]);
    // Zero and infinite costs would distort the range. The start value 1e-100 means that no entry
    // has been seen yet, so the first one replaces it.
    if (c > 0 && c < 1e30) {
      cmax = std::max(cmax, c);
      cmin = cmin == 1e-100 ? c : std::min(cmin, c);
    }
    for (int k = model->acol_beg[j]; k < model->acol_beg[j] + model->acol_len[j]; ++k) {
      const double a = std::fabs(model->acoef[k]);
      // Stored zeros do not count, neither for the range nor for the size that the reduction is
      // measured against.
      if (a == 0) continue;
      ++nnz;
      amax = std::max(amax, a);
      amin = amin == 1e-100 ? a : std::min(amin, a);
    }
  }
  if (printlevel) {
    ZQlogmod(model, 1, "\nPresolving in low memory mode ...\n");
    ZQlogmod(model, 1, "\ntpre       ncons      nvars         nnzA      time");
    ZQlogmod(model, 1, "\n %s      %6u     %6u     %8u      %.2f", "ini", m, n, nnz, 0.0);
  }
  if (ctl->prelp == 0) return 0;

  // The presolve minimizes, so a maximizing model has its costs and constant negated on the way in
  // and negated again on the way out.
  const double sense = model->objsense == -1 ? -1.0 : 1.0;
  blp out{};
  rinfo info{};
  int result = 0;
  try {
    std::vector<int> colbeg{0}, rowidx, rowtype(m);
    std::vector<double> values, cost(n);
    for (int j = 0; j < n; ++j) {
      cost[j] = sense * model->cost[j];
      // Model columns are given by start and length; here they are packed without gaps, so that
      // colbeg[j + 1] ends column j.
      for (int k = model->acol_beg[j]; k < model->acol_beg[j] + model->acol_len[j]; ++k) {
        rowidx.push_back(model->arow[k]);
        values.push_back(model->acoef[k]);
      }
      colbeg.push_back(static_cast<int>(rowidx.size()));
    }
    for (int i = 0; i < m; ++i) {
      const char t = model->contype[i];
      rowtype[i] = t == 'L' ? 1 : t == 'G' ? -1 : t == 'N' ? -2 : 0;
    }
    // Holds pointers into the local vectors and the model's own arrays, so these must stay
    // unchanged until ZQprep returns.
    prepinput in{m,
                 n,
                 cost.data(),
                 sense * model->objconst,
                 colbeg.data(),
                 rowidx.data(),
                 values.data(),
                 model->rhs,
                 model->lb,
                 model->ub,
                 rowtype.data()};
    prepset set{dou_param(model, ZQ_DPARAM_LP_INFINITY, 1e30),
                dou_param(model, ZQ_DPARAM_SOLVER_FEASTOL, 1e-7),
                dou_param(model, ZQ_DPARAM_SOLVER_OPTTOL, 1e-7),
                dou_param(model, ZQ_DPARAM_LP_AIJ_ZEROTOL, 1e-12),
                ctl->prefill,
                ctl->prefree,
                ctl->predual,
                ctl->prebnd};
    const int rc = ZQprep(model, &in, &set, &out, &info);
    if (prtfg) ZQlogmod(model, 1, "\nPreprocessing retval:%d", rc);
    // The value 2 * (m + n) reports a memory failure. It lies above any row code r + 1, and column
    // codes ~j are negative. The second test keeps an empty model, where the product is 0, from
    // being taken for a failure.
    if (rc == 2 * (m + n) && rc != 0) {
      freeblp(&out);
      freerinfo(&info);
      set_statuses(model, ZQ_STATUS_UNKNOWN, -1, -1, -1);
      return ZQERR_OUT_OF_MEMORY;
    }
    if (rc != 0 && int_param(model, ZQ_IPARAM_SOLVER_IUSOL) == 0) {
      // A contradiction: with the dual-side pass the presolve cannot tell
      // infeasible from unbounded.
      freeblp(&out);
      freerinfo(&info);
      if (ctl->predual)
        set_statuses(model, ZQ_STATUS_INFORUNB, ZQ_STATUS_INFORUNB, ZQ_STATUS_INFORUNB,
                     ZQ_STATUS_UNLOADED);
      else
        set_statuses(model, ZQ_STATUS_INFEASIBLE, ZQ_STATUS_INFEASIBLE, ZQ_STATUS_UNBOUNDED,
                     ZQ_STATUS_UNLOADED);
      *done = 1;
      return 0;
    }
    // Nothing left, a proof to ignore, or too little gained: solve the full model.
    const int keptnnz = out.n > 0 ? out.colbeg[out.n] : 0;
    // Presolve is declined when columns, rows and nonzeros all shrank too little. From 1000
    // columns, 800 rows and 5000 nonzeros, a result of 950, 780 and 4600 is declined, but with
    // 4400 nonzeros it is used. Clearing prelp tells the caller so.
    if (rc != 0 || out.m == 0 || out.n == 0 ||
        (out.n > 0.9 * n && out.m > 0.95 * m && keptnnz > 0.9 * nnz)) {
      freeblp(&out);
      freerinfo(&info);
      ctl->prelp = 0;
      return 0;
    }
    // Must precede blp_to_model, which gives the new model the original objective sense.
    for (int j = 0; j < out.n; ++j) out.cost[j] *= sense;
    out.objconst *= sense;
    if (printlevel)
      ZQlogmod(model, 1, "\n %s      %6u     %6u     %8u      %.2f\n", "end", out.m, out.n, keptnnz,
               0.0);

    int err = 0;
    // With outmodel the child passes to the caller unsolved; otherwise it is deleted once its
    // result has been read.
    ZQmodel *child = blp_to_model(model, out, &err);
    if (!child) {
      set_statuses(model, ZQ_STATUS_UNKNOWN, -1, -1, -1);
      result = err ? err : ZQERR_OUT_OF_MEMORY;
    } else if (outmodel) {
      *outmodel = child;
    } else {
      const int srv = ZQsplexOptimize(child, method == 2 ? 2 : 1);
      int cstat = 0;
      ZQgetInfo(child, ZQ_IINFO_MODEL_STATUS, &cstat);
      // A limit reported by the run outranks the status stored in the child.
      const int xstat = srv == ZQERR_ITER_LIMIT   ? kXstatIterLim
                        : srv == ZQERR_TIME_LIMIT ? kXstatTimeLim
                                                  : xstat_of(cstat);
      if (prestat) *prestat = xstat;
      if (prtfg > 1) ZQlogmod(model, 1, "\nExit status=%d, (#pivots=%d)\n", xstat, 0);
      // The smaller of the cost range and the coefficient range. Coefficients from 1e-3 to 1e6
      // give 1e-9, below the 1e-8 limit: an infeasible or unbounded verdict is then not adopted,
      // and the basis is mapped back for the full model to decide. Without costs or entries the
      // ratio is 1.
      const double ratio = (cmax == 0 || amax == 0) ? 1.0 : std::min(cmin / cmax, amin / amax);
      // The two limits are not failures here; they have their own branch below.
      if (srv != 0 && srv != ZQERR_ITER_LIMIT && srv != ZQERR_TIME_LIMIT) {
        result = srv;
      } else if ((xstat == kXstatInf || xstat == kXstatUnb) && ratio > 1e-8) {
        if (ctl->predual)
          set_statuses(model, ZQ_STATUS_INFORUNB, ZQ_STATUS_INFORUNB, ZQ_STATUS_INFORUNB, -1);
        else if (xstat == kXstatInf)
          set_statuses(model, ZQ_STATUS_INFEASIBLE, ZQ_STATUS_INFEASIBLE, ZQ_STATUS_UNBOUNDED, -1);
        else
          set_statuses(model, ZQ_STATUS_UNBOUNDED, ZQ_STATUS_UNBOUNDED, ZQ_STATUS_INFEASIBLE, -1);
        *done = 1;
      } else if (xstat == kXstatIterLim || xstat == kXstatTimeLim) {
        // The run stopped without a verdict, so the limit goes back as the return code, with *done
        // set to keep the caller from starting a full solve.
        set_statuses(model, ZQ_STATUS_LOADED, -1, -1, -1);
        result = xstat == kXstatIterLim ? ZQERR_ITER_LIMIT : ZQERR_TIME_LIMIT;
        *done = 1;
      } else if (xstat == kXstatCutoff) {
        set_statuses(model, ZQ_STATUS_CUTOFF, -1, -1, -1);
        *done = 1;
      } else {
        std::vector<int> cbas(out.n), rbas(out.m);
        std::vector<double> xr(out.n), sr(out.m);
        ZQgetBasis(child, cbas.data(), rbas.data());
        ZQgetPrimalSolution(child, xr.data());
        ZQgetSlacks(child, sr.data());
        // Allocated with malloc because the arrays pass to the caller. They are handed over only
        // if both allocations succeed; free accepts the null one otherwise.
        int *b = static_cast<int *>(std::malloc(sizeof(int) * (n + m + 1)));
        double *v = static_cast<double *>(std::malloc(sizeof(double) * (n + m + 1)));
        if (!b || !v) {
          std::free(b);
          std::free(v);
          set_statuses(model, ZQ_STATUS_UNKNOWN, -1, -1, -1);
          result = ZQERR_OUT_OF_MEMORY;
        } else {
          map_back(model, info, cbas, rbas, xr, sr, b, v);
          *bas = b;
          *x = v;
          // With prelp 1 an optimal presolved solve would make the mapped
          // point final; installing it needs the simplex's solution
          // install, so the caller finishes on the full model for now.
        }
      }
      ZQdeleteModel(&child);
    }
  } catch (const std::bad_alloc &) {
    set_statuses(model, ZQ_STATUS_UNKNOWN, -1, -1, -1);
    result = ZQERR_OUT_OF_MEMORY;
  }
  // Common exit for every path that got past the size test, errors included. The returns above it
  // release both structures themselves.
  freeblp(&out);
  freerinfo(&info);
  return result;
}
