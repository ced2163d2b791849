// Sparse Cholesky of normal-equation matrices A D A' (+ a small diagonal
// regularisation, since netlib constraint matrices are often rank deficient)
// of the larger netlib models: the library's supernodal factorisation
// against CHOLMOD's supernodal factorisation, in one run.
//
// Run with --benchmark_counters_tabular=true; the numeric factorisations
// (Numeric/...) of the two are the figures to compare. The supernodal runs
// use amalgamated supernodes; .../fundamental/... runs keep the fundamental
// supernodes, and Solve/... times one forward and backward solve.
#include <benchmark/benchmark.h>

extern "C" {
#include <cholmod.h>
}

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "linalg/xsf_factor.h"
#include "netlib_reader.h"

namespace {

// Builds one symmetric test matrix per model and times two solvers on it. A lambda run during
// static initialisation registers the benchmarks, and their bodies fetch the matrix through
// load(), which keeps it in a cache, so both libraries factorise identical values. Setup inside a
// body but before its state loop is untimed; whatever is repeated inside the loop is what the
// figure measures.
const char *kModels[] = {"25fv47",   "80bau3b",  "bnl2",    "d2q06c",  "degen3",   "dfl001",
                         "greenbea", "maros-r7", "pilot87", "ship12l", "stocfor2", "sctap3"};

struct Problem {
  bool ok = false;
  // Owned by this struct and released in its destructor; the benchmarks only borrow it.
  xsf_spmat *M = nullptr;  // full symmetric A D A' + delta I
  ~Problem() { xsf_spmat_dispose(&M); }
};

// Returns a pointer the cache keeps owning, so callers must not delete it. A model that fails to
// load is cached too, with ok still false, so later benchmarks skip it without reading the file
// again.
Problem *load(const std::string &name) {
  static std::map<std::string, std::unique_ptr<Problem>> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second.get();
  auto p = std::make_unique<Problem>();
  NetlibMatrix nm;
  const std::string path = std::string(TARVO_SHARED_DATA_DIR) + "/netlib/" + name + ".mps.gz";
  if (read_netlib_matrix(path, nm) && nm.m > 0) {
    int err = 0;
    xsf_spmat *A =
        xsf_spmat_new(nm.m, nm.n, nm.rowind.data(), nm.colptr.data(), nm.val.data(), &err);
    if (A) {
      // Reseeding for each model makes the weights independent of the order in which models are
      // loaded. They are all positive, which keeps A D A' positive semidefinite.
      std::mt19937 gen(1);
      std::uniform_real_distribution<double> u(0.1, 10.0);
      std::vector<double> d(nm.n);
      for (double &v : d) v = u(gen);
      xsf_spmat *H = xsf_ldlnp_make_adat(A, d.data(), &err);
      if (H) {
        double dmax = 0.0;
        // The shift is relative to the largest diagonal entry, so it follows the model's scaling:
        // with dmax = 5e4, each stored diagonal entry grows by 5e-4. The maximum must be known
        // before the second pass starts changing values.
        for (int j = 0; j < H->ncols; ++j)
          for (int k = H->col_ptr0[j]; k < H->col_ptr0[j + 1]; ++k)
            if (H->row_ind0[k] == j && H->values[k] > dmax) dmax = H->values[k];
        for (int j = 0; j < H->ncols; ++j)
          for (int k = H->col_ptr0[j]; k < H->col_ptr0[j + 1]; ++k)
            if (H->row_ind0[k] == j) H->values[k] += 1e-8 * dmax;
        p->M = xsf_spmat_new(H->nrows, H->ncols, H->row_ind0, H->col_ptr0, H->values, &err);
        p->ok = p->M != nullptr;
        xsf_spmat_dispose(&H);
      }
      xsf_spmat_dispose(&A);
    }
  }
  Problem *raw = p.get();
  cache[name] = std::move(p);
  return raw;
}

// Leaves the factor without its symbolic step; callers run xsf_ldlnp_symfact next, after the
// amalgamate flag has been set.
xsf_factor *make_factor(Problem *p, int amalgamate, int *err) {
  xsf_factor *f = xsf_ldlnp_new(p->M, 0, p->M->ncols, 0, err);
  if (f) f->amalgamate = amalgamate;
  return f;
}

void supernodal(benchmark::State &state, const char *name, bool numeric_only, int amalgamate) {
  Problem *p = load(name);
  if (!p->ok) {
    state.SkipWithError("model not available");
    return;
  }
  int err = 0;
  xsf_factor *f = make_factor(p, amalgamate, &err);
  if (err || xsf_ldlnp_symfact(f, 512)) {
    state.SkipWithError("symbolic factorisation failed");
    xsf_ldlnp_dispose(&f);
    return;
  }
  for (auto _ : state) {
    // A full run discards the factor and repeats creation and symbolic analysis inside the timed
    // loop. A numeric-only run refactorises the same f, reusing the analysis made during setup.
    if (!numeric_only) {
      xsf_ldlnp_dispose(&f);
      f = make_factor(p, amalgamate, &err);
      xsf_ldlnp_symfact(f, 512);
    }
    if (xsf_ldlnp_numfact(f)) state.SkipWithError("numeric factorisation failed");
    benchmark::DoNotOptimize(f->np->lnz);
  }
  state.counters["n"] = p->M->ncols;
  state.counters["nnzL"] = f->nnzl;
  state.counters["nsuper"] = f->np->nsuper;
  xsf_ldlnp_dispose(&f);
}

void solve(benchmark::State &state, const char *name, int amalgamate) {
  Problem *p = load(name);
  if (!p->ok) {
    state.SkipWithError("model not available");
    return;
  }
  int err = 0;
  xsf_factor *f = make_factor(p, amalgamate, &err);
  // The short-circuit keeps the order: symbolic analysis runs only if creation reported no error,
  // and the numeric step only if the analysis returned zero.
  if (err || xsf_ldlnp_symfact(f, 512) || xsf_ldlnp_numfact(f)) {
    state.SkipWithError("factorisation failed");
    xsf_ldlnp_dispose(&f);
    return;
  }
  const int n = p->M->ncols;
  std::vector<double> b(n), x(n);
  std::mt19937 gen(2);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // The right-hand side is generated once with a fixed seed, outside the timing.
  for (double &v : b) v = u(gen);
  for (auto _ : state) {
    xsf_ldlnp_solve(f, b.data(), x.data());
    benchmark::DoNotOptimize(x.data());
  }
  state.counters["n"] = n;
  state.counters["nnzL"] = f->nnzl;
  state.counters["nsuper"] = f->np->nsuper;
  xsf_ldlnp_dispose(&f);
}

void cholmod(benchmark::State &state, const char *name, bool numeric_only) {
  Problem *p = load(name);
  if (!p->ok) {
    state.SkipWithError("model not available");
    return;
  }
  cholmod_common c;
  cholmod_start(&c);
  // Forces the supernodal method; by default CHOLMOD may choose a simplicial one for sparser
  // factors.
  c.supernodal = CHOLMOD_SUPERNODAL;
  const xsf_spmat *M = p->M;
  // The stype argument of 1 makes CHOLMOD read only the upper triangle, so the full symmetric
  // pattern can be copied unchanged.
  cholmod_sparse *A =
      cholmod_allocate_sparse(M->nrows, M->ncols, M->nnz, 1, 1, 1, CHOLMOD_REAL, &c);
  // The int casts match the cholmod_ interface, whose indices are int, unlike the cholmod_l_ one.
  std::copy(M->col_ptr0, M->col_ptr0 + M->ncols + 1, static_cast<int *>(A->p));
  std::copy(M->row_ind0, M->row_ind0 + M->nnz, static_cast<int *>(A->i));
  std::copy(M->values, M->values + M->nnz, static_cast<double *>(A->x));
  cholmod_factor *L = cholmod_analyze(A, &c);
  for (auto _ : state) {
    if (!numeric_only) {
      cholmod_free_factor(&L, &c);
      L = cholmod_analyze(A, &c);
    }
    cholmod_factorize(A, L, &c);
    if (c.status != CHOLMOD_OK) state.SkipWithError("CHOLMOD failed");
  }
  state.counters["n"] = M->ncols;
  // Set in the common object by cholmod_analyze, so it must be read before cholmod_finish.
  state.counters["nnzL"] = c.lnz;
  cholmod_free_factor(&L, &c);
  cholmod_free_sparse(&A, &c);
  cholmod_finish(&c);
}

// The initialiser must run before main, where the registered benchmarks are looked up. Seven
// registrations for each of 12 models give 84 benchmarks; no matrix is read until a selected one
// runs.
[[maybe_unused]] const bool registered = [] {
  for (const char *m : kModels) {
    benchmark::RegisterBenchmark((std::string("Numeric/supernodal/") + m).c_str(), supernodal, m,
                                 true, 1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Numeric/fundamental/") + m).c_str(), supernodal, m,
                                 true, 0)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Solve/supernodal/") + m).c_str(), solve, m, 1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Solve/fundamental/") + m).c_str(), solve, m, 0)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Numeric/cholmod/") + m).c_str(), cholmod, m, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Full/supernodal/") + m).c_str(), supernodal, m,
                                 false, 1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Full/cholmod/") + m).c_str(), cholmod, m, false)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
