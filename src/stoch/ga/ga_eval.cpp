// The evaluation functions of the genetic algorithm on models. The
// standard one evaluates the model's rows and objective at the individual's
// point; the projected-integer one fixes the integers of a mixed-integer
// linear model and solves the continuous rest as an LP; the penalty one
// turns a continuous model into one objective with a smoothed largest
// violation (the model's objective in its sense, so a maximisation is
// searched as such). Constraint values are non-negative where a row holds. Each call
// works only on its thread's worker model and buffer slices.
#include <cmath>

#include "model/model_access.h"
#include "stoch/ga/ga.h"
#include "tarvo.h"

namespace {

struct slice {
  ZQmodel *model = nullptr;
  double *x = nullptr, *g = nullptr;
  int n = 0, m = 0;
};

int thread_slice(GAInstance *ga, slice *s) {
  const int t = ga_thread();
  const int n = static_cast<int>(ga->colTypes.size()), m = static_cast<int>(ga->rowTypes.size());
  if (t >= static_cast<int>(ga->workers.size()) || !ga->workers[static_cast<size_t>(t)]) return ZQERR_ILLEGAL_NULL_POINTER;
  if (ga->pointBuf.size() < static_cast<size_t>(t + 1) * static_cast<size_t>(n)) return ZQERR_ILLEGAL_NULL_POINTER;
  s->model = ga->workers[static_cast<size_t>(t)];
  s->n = n, s->m = m;
  s->x = ga->pointBuf.data() + static_cast<size_t>(t) * static_cast<size_t>(n);
  s->g = ga->rowBuf.empty() ? nullptr : ga->rowBuf.data() + static_cast<size_t>(t) * static_cast<size_t>(m);
  return 0;
}

void place(GAInstance *ga, const double *cont, const double *ints, double *x) {
  for (int i = 0; i < ga->nCont; ++i) x[ga->contCol[static_cast<size_t>(i)]] = cont[i];
  for (int i = 0; i < ga->nInt; ++i) x[ga->intCol[static_cast<size_t>(i)]] = ints[i];
}

// Slacks (rhs - activity) to values that are non-negative where rows hold.
void signs(const std::vector<char> &types, double *cons, int m) {
  for (int i = 0; i < m; ++i) {
    const char t = types[static_cast<size_t>(i)];
    if (t == 'G') cons[i] = -cons[i];
    else if (t == 'E') cons[i] = -std::fabs(cons[i]);
  }
}

}  // namespace

int GAeval_StdModel(GAInstance *ga, const double *cont, double *ints, int **bits, double *objs, double *cons, void *) {
  slice s;
  if (int rc = thread_slice(ga, &s)) return rc;
  if (ga->nInt > 0)
    if (int rc = XSPGA_DecodeBinaryGenes(ga, bits, ints)) return rc;
  place(ga, cont, ints, s.x);
  if (ga->nCons > 0) {
    if (int rc = ZQcalcConFunc(s.model, -1, s.x, cons)) return rc;
    signs(ga->rowTypes, cons, ga->nCons);
  }
  double f = 0;
  if (int rc = ZQcalcObjFunc(s.model, s.x, &f)) return rc;
  objs[0] = f * ga->objDir;
  return 0;
}

int GAeval_ProjIntModel(GAInstance *ga, const double *, double *ints, int **bits, double *objs, double *cons, void *) {
  if (ga->nCont > 0 || ga->numThreads > 1) return ZQERR_NOT_SUPPORTED;
  if (!ga->intPart || !ga->contPart) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = XSPGA_DecodeBinaryGenes(ga, bits, ints)) return rc;
  const int m = ga->intPart->ncons;
  std::vector<double> gi(static_cast<size_t>(m), 0.0);
  double *x = ga->pointBuf.data();
  place(ga, nullptr, ints, x);
  if (m > 0)
    if (int rc = ZQcalcConFunc(ga->intPart, -1, x, gi.data())) return rc;
  // Each row's right-hand side is lowered by its integer activity (gi holds
  // minus that activity), the LP is solved, and the sides go back.
  ZQmodel *C = ga->contPart;
  std::vector<double> rhs(static_cast<size_t>(m)), low(static_cast<size_t>(m));
  std::vector<int> rows(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) rows[static_cast<size_t>(i)] = i, rhs[static_cast<size_t>(i)] = C->rhs[i], low[static_cast<size_t>(i)] = C->rhs[i] + gi[static_cast<size_t>(i)];
  double lp = ga->objDir * 1e30;
  if (m > 0) ZQmodifyRHS(C, m, rows.data(), low.data());
  int status = 0;
  const int orc = ZQoptimize(C, 0, &status);
  if (!orc && status >= 1 && status <= 5) {
    double v = 0;
    if (model_get_info(C, ZQ_DINFO_POBJ, &v) == 0 && (m == 0 || ZQgetSlacks(C, cons) == 0)) {
      lp = v;
      signs(ga->rowTypes, cons, ga->nCons);
    }
  }
  if (m > 0) ZQmodifyRHS(C, m, rows.data(), rhs.data());
  double fi = 0;
  if (int rc = ZQcalcObjFunc(ga->intPart, x, &fi)) return rc;
  objs[0] = ga->objDir * (fi + lp);
  return 0;
}

int calc_pox(ZQmodel *, int m, int n, const char *types, const double *x, double *g, double r, const double *lb,
             const double *ub, double *s, double *e) {
  double h = -1e30, eq = -1e30;
  for (int i = 0; i < m; ++i) {
    if (types[i] == 'E') {
      eq = std::max(eq, std::fabs(g[i]));
      continue;
    }
    if (types[i] == 'L') g[i] = -g[i];
    h = std::max(h, g[i]);
  }
  if (eq == -1e30) eq = 0;
  for (int j = 0; j < n; ++j) {
    if (lb[j] > -1e30) h = std::max(h, lb[j] - x[j]);
    if (ub[j] < 1e30) h = std::max(h, x[j] - ub[j]);
  }
  double S = 0;
  // An equality row enters by its residual's size: a raw negative slack
  // would vanish from the sum and a large positive one would swamp it.
  for (int i = 0; i < m; ++i) S += std::exp(((types[i] == 'E' ? std::fabs(g[i]) : g[i]) - h) * r);
  for (int j = 0; j < n; ++j) {
    if (lb[j] > -1e30) S += std::exp((lb[j] - h - x[j]) * r);
    if (ub[j] < 1e30) S += std::exp((x[j] - h - ub[j]) * r);
  }
  if (s) *s = h + std::log(S) / r;
  if (e) *e = eq;
  return 0;
}

int GAeval_LagrModel(GAInstance *ga, const double *cont, double *ints, int **, double *objs, double *, void *) {
  slice s;
  if (int rc = thread_slice(ga, &s)) return rc;
  int m = 0;
  if (int rc = model_get_info(s.model, ZQ_IINFO_NUM_CONS, &m)) return rc;
  if (m > 0 && !s.g) return ZQERR_ILLEGAL_NULL_POINTER;
  place(ga, cont, ints, s.x);
  if (m > 0)
    if (int rc = ZQcalcConFunc(s.model, -1, s.x, s.g)) return rc;
  double sv = 0, e = 0;
  calc_pox(s.model, m, s.n, ga->rowTypes.data(), s.x, s.g, ga->penSmooth, s.model->lb, s.model->ub, &sv, &e);
  double f = 0;
  if (int rc = ZQcalcObjFunc(s.model, s.x, &f)) return rc;
  // The penalty is added to the minimised objective, sense times f.
  objs[0] = ga->objDir * f + 100 * std::fabs(e) + ga->penLinear * sv + 0.5 * ga->penQuad * sv * sv;
  return 0;
}
