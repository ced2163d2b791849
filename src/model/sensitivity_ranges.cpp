// Sensitivity ranges of an optimal basic solution of a linear model: how far
// each right-hand side, objective coefficient and column bound may move
// before the optimal basis changes, by ratio tests over solves with the
// final basis.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "env/param_records.h"
#include "model/basis_services.h"
#include "model/model.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;
constexpr double kPivTol = 1e-7;

double clean(double v) { return std::fabs(v) < 1e-6 ? 0.0 : v; }

int print_level(ZQmodel *model) {
  int a = 0, b = 0;
  ZQgetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, &a);
  ZQgetModelIntParameter(model, ZQ_IPARAM_NLP_PRINTLEVEL, &b);
  return std::max(a, b);
}

char row_type(const ZQmodel *model, int i) {
  char t = model->contype[i];
  if (t >= 'a' && t <= 'z') t = static_cast<char>(t - 'a' + 'A');
  return t;
}

int col_len(const ZQmodel *model, int j) {
  return model->acol_len ? model->acol_len[j] : model->acol_beg[j + 1] - model->acol_beg[j];
}

// Common frame: checks, the resident basis and the two log lines.
struct range_call {
  ZQmodel *model;
  const char *what;
  int plevel = 0;
  glp *g = nullptr;
  range_call(ZQmodel *md, const char *w, const char *start) : model(md), what(w) {
    // The model is under range analysis for the whole call: a re-solve it
    // needs is a nested solve.
    if (model->SplexPam_) model->SplexPam_->inRanges = 1;
    plevel = print_level(model);
    if (plevel > 0) ZQlogmod(model, 1, "%s", start);
  }
  ~range_call() {
    if (model->SplexPam_) model->SplexPam_->inRanges = 0;
  }
  range_call(const range_call &) = delete;
  range_call &operator=(const range_call &) = delete;
  int finish(int rc) {
    if (plevel > 0) ZQlogmod(model, 1, "%s %s (%d)\n", what, rc ? "FAILED" : "SUCCEEDED", rc);
    return rc;
  }
  int prepare() {
    if (model->nqc_nnz > 0 || model->ncones > 0 || model->nnlp_nnz > 0)
      return ZQERR_INFO_NOT_AVAILABLE;
    const ZQsol *s = model->sol;
    if (!s || s->model_status != 2 || s->basic_status != 2 || !s->x || !s->y || !s->slack ||
        !s->cbas || !s->rbas)
      return ZQERR_INFO_NOT_AVAILABLE;
    int err = 0;
    g = bs_resident_record(model, &err);
    if (!g) return err == ZQERR_OUT_OF_MEMORY ? err : ZQERR_NUMERIC_INSTABILITY;
    return 0;
  }
};

// Ratio test over a solved column d (by basis position): the largest moves
// down and up before a basic variable reaches a bound.
void ratio_scan(const ZQmodel *model, const glp *g, const std::vector<double> &d, double *dec,
                double *inc) {
  const int n = model->nvars;
  const ZQsol *s = model->sol;
  for (int i = 0; i < g->m; ++i) {
    double di = d[i];
    if (std::fabs(di) <= kPivTol) continue;
    int j = g->rbas[i];
    double lo, up, t;
    if (j < n) {
      lo = model->lb[j];
      up = model->ub[j];
      t = s->x[j];
    } else {
      int r = j - n;
      t = s->slack[r];
      switch (row_type(model, r)) {
        case 'E':
          *dec = 0;
          *inc = 0;
          continue;
        case 'G':
          lo = -kInf;
          up = 0;
          di = -di;
          break;
        case 'N':
          lo = -kInf;
          up = kInf;
          break;
        default:
          lo = 0;
          up = kInf;
          break;
      }
    }
    if (lo <= -kInf && up >= kInf) continue;
    double C = lo <= -kInf ? kInf : (t - lo) / std::fabs(di);
    double W = up >= kInf ? kInf : (up - t) / std::fabs(di);
    if (di < 0) {
      *dec = std::min(*dec, C);
      *inc = std::min(*inc, W);
    } else {
      *inc = std::min(*inc, C);
      *dec = std::min(*dec, W);
    }
  }
}

}  // namespace

// Ratio test of row `item` (>= 0) or of the bounds of column -1-item.
int clsrngr(ZQmodel *model, int item, double *dec, double *inc, std::vector<double> &work) {
  const int m = model->ncons;
  std::vector<double> rhs(m, 0.0);
  *dec = kInf;
  *inc = kInf;
  if (item >= 0) {
    rhs[item] = -1.0;
  } else {
    int j = -1 - item;
    const ZQsol *s = model->sol;
    double l = model->lb[j], u = model->ub[j], x = s->x[j];
    int st = s->cbas[j];
    if (st >= 0 || st == -3) {
      *dec = u >= kInf ? kInf : u - x;
      *inc = l <= -kInf ? kInf : x - l;
      return 0;
    }
    if (st == -1 || st == -4) *inc = u >= kInf ? kInf : u - l;
    if (st == -2) *dec = l <= -kInf ? kInf : u - l;
    for (int k = model->acol_beg[j]; k < model->acol_beg[j] + col_len(model, j); ++k)
      rhs[model->arow[k]] += model->acoef[k];
  }
  work.assign(m, 0.0);
  int rc = ZQdoDenseFTRAN(model, rhs.data(), work.data());
  if (rc) {
    *dec = *inc = 0;
    return rc;
  }
  ratio_scan(model, model->glp_, work, dec, inc);
  return 0;
}

extern "C" ZQ_API int ZQgetConstraintRanges(ZQmodel *model, double *dec, double *inc) {
  if (!model || !dec || !inc) return ZQERR_ILLEGAL_NULL_POINTER;
  range_call call(model, "Constraint range analysis", "\nPerforming constraint range analysis\n");
  int rc = call.prepare();
  if (rc) return call.finish(rc);
  try {
    std::vector<double> work;
    for (int i = 0; i < model->ncons && rc == 0; ++i) {
      double d = 0, u = 0;
      rc = clsrngr(model, i, &d, &u, work);
      if (rc == 0) {
        dec[i] = clean(d);
        inc[i] = clean(u);
      }
    }
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return call.finish(rc);
}

extern "C" ZQ_API int ZQgetBoundRanges(ZQmodel *model, double *dec, double *inc) {
  if (!model || !dec || !inc) return ZQERR_ILLEGAL_NULL_POINTER;
  range_call call(model, "Bound range analysis", "\nPerforming bound range analysis\n");
  // Bounds of a model solved through its presolved child are ranged only
  // when the solution was mapped back onto the original model.
  const SplexPam *sp = model->SplexPam_;
  if (model->prep_model && !(sp && sp->solver_iusol))
    return call.finish(ZQERR_INFO_NOT_AVAILABLE);
  int rc = call.prepare();
  if (rc) return call.finish(rc);
  try {
    std::vector<double> work;
    for (int j = 0; j < model->nvars && rc == 0; ++j) {
      double d = 0, u = 0;
      rc = clsrngr(model, -1 - j, &d, &u, work);
      if (rc == 0) {
        dec[j] = clean(d);
        inc[j] = clean(u);
      }
    }
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return call.finish(rc);
}

extern "C" ZQ_API int ZQgetObjectiveRanges(ZQmodel *model, double *dec, double *inc) {
  if (!model || !dec || !inc) return ZQERR_ILLEGAL_NULL_POINTER;
  range_call call(model, "Objective range analysis", "\nPerforming objective range analysis\n");
  int rc = call.prepare();
  if (rc) return call.finish(rc);
  const int m = model->ncons, n = model->nvars;
  const ZQsol *s = model->sol;
  const double sigma = model->objsense == -1 ? -1.0 : 1.0;
  try {
    // Reduced costs c - A^T y.
    std::vector<double> d(n);
    for (int j = 0; j < n; ++j) {
      double v = model->cost[j];
      for (int k = model->acol_beg[j]; k < model->acol_beg[j] + col_len(model, j); ++k) {
        double y = s->y[model->arow[k]];
        if (std::fabs(y) >= 1e-14) v -= y * model->acoef[k];
      }
      d[j] = v;
    }
    std::vector<double> e(m, 0.0), rho(m, 0.0);
    for (int j = 0; j < n && rc == 0; ++j) {
      int st = s->cbas[j];
      const double l = model->lb[j], u = model->ub[j];
      if (st == -4) {
        dec[j] = inc[j] = 0;
        continue;
      }
      if (st < 0) {
        double t = sigma * d[j];
        if (st == -2 || st == -3) t = -t;
        if (l == u) t = std::fabs(t);
        bool dec_side = (sigma > 0 && st == -1) || (sigma < 0 && (st == -2 || st == -3));
        if (dec_side) {
          dec[j] = clean(t);
          inc[j] = kInf;
        } else {
          inc[j] = clean(t);
          dec[j] = kInf;
        }
        continue;
      }
      // Basic column: ratios over its tableau row.
      std::fill(e.begin(), e.end(), 0.0);
      e[st] = 1.0;
      rc = ZQdoDenseBTRAN(model, e.data(), rho.data());
      if (rc) break;
      double W = kInf, H = -kInf;
      bool stop = false, zero = false;
      auto take = [&](double a, double r) {
        if (a > kPivTol)
          W = std::min(W, r / a);
        else if (a < -kPivTol)
          H = std::max(H, r / a);
        if (H > -1e-6 && W < 1e-6) stop = true;
      };
      for (int k = 0; k < n && !stop; ++k) {
        int sk = s->cbas[k];
        if (sk >= 0) continue;
        double a = 0;
        for (int q = model->acol_beg[k]; q < model->acol_beg[k] + col_len(model, k); ++q)
          a += rho[model->arow[q]] * model->acoef[q];
        double r = sigma * d[k];
        if (sk == -4) {
          if (std::fabs(a) >= kPivTol) stop = zero = true;
          continue;
        }
        if (sk == -2 || ((sk == -1 || sk == -3) && model->lb[k] == model->ub[k] && r < 0)) {
          a = -a;
          r = -r;
        }
        take(a, r);
      }
      for (int q = 0; q < m && !stop; ++q) {
        int sq = s->rbas[q];
        if (sq >= 0) continue;
        char t = row_type(model, q);
        double a = rho[q], r = -sigma * s->y[q];
        if (t == 'E') a = r = 0;
        if (sq == -4) {
          if (std::fabs(rho[q]) >= kPivTol) stop = zero = true;
          continue;
        }
        if ((t == 'G' && sq == -1) || (t == 'E' && sq == -1 && r <= 0)) {
          a = -a;
          r = -r;
        }
        take(a, r);
      }
      if (zero) {
        dec[j] = inc[j] = 0;
        continue;
      }
      if (W >= -1e-4 && W < 0) W = 0;
      double V = -H;
      if (V >= -1e-4 && V < 0) V = 0;
      if (sigma > 0) {
        inc[j] = clean(W);
        dec[j] = clean(V);
      } else {
        inc[j] = clean(V);
        dec[j] = clean(W);
      }
    }
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return call.finish(rc);
}
