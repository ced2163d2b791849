// Concave box QPs, n = 4..12 (or the sizes given), seeds 1-5: the quadratic
// branch and bound (ZQsolveGOPQuad) against the box search with the
// doubly-nonnegative bound (ZQsolveGOP_boxQP). The optimum of a concave
// objective over a box sits at a vertex, so vertex enumeration gives it.
// Prints per run the optimum, each solver's status, objective, bound,
// seconds and boxes, and whether the objective matches to 1e-6.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "env/param_records.h"
#include "global/qpbox/dnn.h"
#include "global/qpbox/qpbox.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

// One random instance: minimise c'x + 0.5 x'Qx over lb <= x <= ub, with no rows.
struct Qp {
  int n = 0;
  std::vector<double> c, lb, ub, Q;  // Q dense n x n, negative definite
};

// The same n and seed rebuild the same instance, since the generator is seeded with 1000 * n +
// seed (n = 4, seed 2 gives 4002). The draws come in a fixed order, all of M first and then c, lb,
// ub column by column, so reordering them changes every instance.
Qp make(int n, int seed) {
  std::mt19937 g(1000 * n + seed);
  std::uniform_real_distribution<double> u(-1, 1);
  Qp p;
  p.n = n;
  std::vector<double> M(n * n);
  for (double &v : M) v = u(g);
  p.Q.assign(n * n, 0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // Q becomes -(M M' + 0.1 I). M M' is only positive semidefinite, so the 0.1 on the diagonal
      // is what makes Q strictly negative definite, which enumerate needs to be right.
      double s = 0;
      for (int k = 0; k < n; ++k) s += M[i * n + k] * M[j * n + k];
      p.Q[i * n + j] = -s - (i == j ? 0.1 : 0);
    }
  // lb falls in [-1.5, -0.5] and ub in [0.5, 1.5], so no box is empty.
  for (int j = 0; j < n; ++j) p.c.push_back(2 * u(g)), p.lb.push_back(-1 + u(g) * 0.5), p.ub.push_back(1 + u(g) * 0.5);
  return p;
}

double value(const Qp &p, const std::vector<double> &x) {
  double f = 0;
  for (int i = 0; i < p.n; ++i) {
    f += p.c[i] * x[i];
    for (int j = 0; j < p.n; ++j) f += 0.5 * p.Q[i * p.n + j] * x[i] * x[j];
  }
  return f;
}

// Tries all 2^n vertices: bit j of mask puts x[j] at its upper bound. With n = 4, mask 5 (binary
// 0101) takes ub for columns 0 and 2 and lb for 1 and 3. Each added column doubles the work, which
// limits the sizes worth giving.
double enumerate(const Qp &p) {
  double best = 1e300;
  std::vector<double> x(p.n);
  for (long mask = 0; mask < (1L << p.n); ++mask) {
    for (int j = 0; j < p.n; ++j) x[j] = (mask >> j & 1) ? p.ub[j] : p.lb[j];
    best = std::min(best, value(p, x));
  }
  return best;
}

ZQmodel *load(ZQenv *env, const Qp &p) {
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  const int n = p.n;
  std::vector<int> beg(n + 1, 0), len(n, 0), idx;
  std::vector<double> val;
  const double rhs = 0;
  ZQloadLPData(m, 0, n, ZQ_MIN, 0, p.c.data(), &rhs, "", 0, beg.data(), len.data(), val.data(), idx.data(),
               p.lb.data(), p.ub.data());
  // Row -1 stands for the objective. Only the triangle j >= i is passed, 10 entries for n = 4;
  // value() sums both halves at weight 0.5, so there too an off-diagonal pair counts as Q_ij x_i
  // x_j once.
  std::vector<int> r, a, b;
  std::vector<double> q;
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) r.push_back(-1), a.push_back(i), b.push_back(j), q.push_back(p.Q[i * n + j]);
  ZQloadQCData(m, static_cast<int>(q.size()), r.data(), a.data(), b.data(), q.data());
  for (int id : {ZQ_IPARAM_NLP_PRINTLEVEL, ZQ_IPARAM_LP_PRINTLEVEL, ZQ_IPARAM_MIP_PRINTLEVEL, ZQ_IPARAM_GOP_PRINTLEVEL})
    ZQsetModelIntParameter(m, id, 0);
  ZQsetModelDouParameter(m, ZQ_DPARAM_GOP_TIMLIM, 300);
  return m;
}

struct Run {
  int rc = 0, status = 0, boxes = 0;
  double obj = 0, bound = 0, secs = 0;
};

// The result fields are read from the model's gopsol after the clock has stopped, so call this
// before deleting the model. Without a gopsol, objective, bound and boxes stay 0.
template <class F>
Run timed(ZQmodel *m, F f) {
  Run r;
  const auto t0 = std::chrono::steady_clock::now();
  r.rc = f(m, &r.status);
  r.secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (const ZQgopsol *g = m->gopsol) r.obj = g->gop_obj, r.bound = g->gop_bestbound, r.boxes = g->nbox, r.status = g->GOPstatus;
  return r;
}

// The tolerance is relative above magnitude 1 and absolute below: an optimum of -50 allows 5e-5,
// one of 0.2 allows 1e-6.
const char *check(double a, double opt) {
  return std::fabs(a - opt) <= 1e-6 * std::max(1.0, std::fabs(opt)) ? "ok" : "DIFFERS";
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<int> sizes;
  for (int k = 1; k < argc; ++k) sizes.push_back(std::atoi(argv[k]));
  if (sizes.empty()) sizes = {4, 6, 8, 10, 12};
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  std::printf("%3s %4s %14s | %3s %14s %14s %8s %6s %7s | %3s %14s %14s %8s %6s %7s\n", "n", "seed", "optimum", "st",
              "quad obj", "quad bound", "seconds", "boxes", "check", "st", "boxQP obj", "boxQP bound", "seconds",
              "boxes", "check");
  double tq = 0, tb = 0;
  for (int n : sizes)
    for (int seed = 1; seed <= 5; ++seed) {
      const Qp p = make(n, seed);
      const double opt = enumerate(p);
      ZQmodel *m1 = load(env, p);
      // The status pointer is dropped here, so this solver's status comes from gopsol alone.
      const Run q = timed(m1, [](ZQmodel *m, int *) { return ZQsolveGOPQuad(m, nullptr); });
      ZQdeleteModel(&m1);
      ZQmodel *m2 = load(env, p);
      const Run b = timed(m2, [](ZQmodel *m, int *st) { return ZQsolveGOP_boxQP(m, st); });
      ZQdeleteModel(&m2);
      tq += q.secs, tb += b.secs;
      // A non-zero return code takes the place of the status, negated, so code 3 shows as -3.
      std::printf("%3d %4d %14.8f | %3d %14.8f %14.8f %8.3f %6d %7s | %3d %14.8f %14.8f %8.3f %6d %7s\n", n, seed, opt,
                  q.rc ? -q.rc : q.status, q.obj, q.bound, q.secs, q.boxes, check(q.obj, opt), b.rc ? -b.rc : b.status,
                  b.obj, b.bound, b.secs, b.boxes, check(b.obj, opt));
      std::fflush(stdout);
    }
  std::printf("\ntotal seconds: quadratic branch and bound %.2f, box search with the DNN bound %.2f\n", tq, tb);
  ZQdeleteEnv(&env);
  return 0;
}
