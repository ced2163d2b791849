// Basis factorisation benchmarks on the larger netlib models: factorising a
// basis, sparse and dense solves, and a stream of column replacements with
// refactorisation on advice, for the slu and the native engine.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "lu_fixture.h"

namespace {

using namespace lutest;

const char *const kModels[] = {"25fv47", "sctap3", "d2q06c",  "ship12l", "pilot87", "greenbea",
                               "degen3", "fit2p",  "80bau3b", "dfl001",  "pilot"};

struct Instance {
  ColumnSource cs;
  std::vector<int> basis;
  bool ok = false;
};

// Loads a model once and finds a random basis the engine factorises.
Instance *instance(const std::string &name) {
  static std::map<std::string, std::unique_ptr<Instance>> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second.get();
  auto inst = std::make_unique<Instance>();
  std::string path = shared_data() + "/netlib/" + name + ".mps.gz";
  ColMatrix A;
  if (std::filesystem::exists(path) && read_mps_columns(path, &A)) {
    inst->cs.build(A);
    // A random basis, repaired as the simplex does (the unpivoted positions
    // of a singular factorisation take the slacks of the unpivoted rows),
    // kept when both engines factorise it.
    for (unsigned seed = 1; seed < 20 && !inst->ok; ++seed) {
      inst->basis = random_basis(inst->cs, inst->cs.m / 2, seed);
      glp_lu g;
      g.m = inst->cs.m;
      g.n = inst->cs.n;
      g.nnz = inst->cs.nnz();
      g.col = inst->cs.col.data();
      g.rbas = inst->basis.data();
      g.lucore = LU_CORE_SLU;
      bool slu_ok = false;
      if (ZQI_lu_create(&g) == 0) {
        for (int round = 0; round < 10 && !slu_ok; ++round) {
          if (ZQI_lu_fact(&g) == 0) {
            slu_ok = true;
            break;
          }
          int cnt = 0;
          ZQI_lu_sing_num(&g, &cnt);
          for (int k = 0; k < cnt; ++k) {
            int row = -1, col = -1;
            ZQI_lu_sing_idx(&g, &row, &col, k);
            if (row >= 0 && col >= 0) inst->basis[col] = inst->cs.n + row;
          }
        }
      }
      ZQI_lu_delete(&g);
      if (!slu_ok) continue;
      g.lucore = LU_CORE_CLU;
      inst->ok = ZQI_lu_create(&g) == 0 && ZQI_lu_fact(&g) == 0;
      ZQI_lu_delete(&g);
    }
  }
  Instance *p = inst.get();
  cache.emplace(name, std::move(inst));
  return p;
}

struct Work {
  glp_lu g;
  std::unique_ptr<Vec> m1;
  explicit Work(Instance *in, int mode) {
    g.m = in->cs.m;
    g.n = in->cs.n;
    g.nnz = in->cs.nnz();
    g.col = in->cs.col.data();
    g.rbas = in->basis.data();
    g.lucore = mode;
    g.refactfrq = 100;
    g.refactmin = 50;
    m1 = std::make_unique<Vec>(in->cs.m);
    g.svec_m1 = &m1->v;
    ZQI_lu_create(&g);
  }
  ~Work() { ZQI_lu_delete(&g); }
};

void BM_Factorise(benchmark::State &state, const char *model, int mode) {
  Instance *in = instance(model);
  if (!in->ok) {
    state.SkipWithError("model or nonsingular basis not available");
    return;
  }
  Work w(in, mode);
  for (auto _ : state) {
    int rc = ZQI_lu_fact(&w.g);
    benchmark::DoNotOptimize(rc);
  }
  state.counters["m"] = in->cs.m;
  state.counters["L+U"] = ZQI_lu_num_lnonz(&w.g) + ZQI_lu_num_unonz(&w.g);
  if (mode == LU_CORE_SLU && w.g.slu && w.g.slu->inv) {
    // Order of the dense finish, and whether the solves use its L.
    state.counters["dense"] = w.g.slu->inv->dense_dim;
    state.counters["dense_l"] = w.g.slu->inv->dense_l;
  }
}

void BM_Solves(benchmark::State &state, const char *model, int mode, bool dense) {
  Instance *in = instance(model);
  if (!in->ok) {
    state.SkipWithError("model or nonsingular basis not available");
    return;
  }
  Work w(in, mode);
  ZQI_lu_fact(&w.g);
  int m = in->cs.m;
  std::mt19937 rng(1);
  Vec rhs(m), res(m);
  std::vector<double> b(m, 0.0);
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(b.begin(), b.end(), 0.0);
    if (dense) {
      for (double &v : b) v = 1.0;
      rhs.set_dense(b);
    } else {
      int j = rng() % in->cs.n;
      for (int e = 0; e < in->cs.col[j].len; ++e) b[in->cs.col[j].ind[e]] = in->cs.col[j].val[e];
      rhs.set_sparse(b);
    }
    state.ResumeTiming();
    ZQI_lu_ftran(&w.g, &rhs.v, &res.v, 0);
    state.PauseTiming();
    if (dense) {
      rhs.set_dense(b);
    } else {
      rhs.set_sparse(b);
    }
    state.ResumeTiming();
    ZQI_lu_btran(&w.g, &rhs.v, &res.v);
  }
}

void BM_UpdateStream(benchmark::State &state, const char *model, int mode) {
  Instance *in = instance(model);
  if (!in->ok) {
    state.SkipWithError("model or nonsingular basis not available");
    return;
  }
  std::vector<int> basis = in->basis;
  Work w(in, mode);
  w.g.rbas = basis.data();
  ZQI_lu_fact(&w.g);
  int m = in->cs.m;
  std::mt19937 rng(2);
  Vec a(m);
  std::vector<double> b(m, 0.0);
  int64_t updates = 0;
  for (auto _ : state) {
    int j = rng() % in->cs.n;
    const lu_spcol &c = in->cs.col[j];
    if (c.len == 0) continue;
    for (int e = 0; e < c.len; ++e) {
      a.ind[e] = c.ind[e];
      a.val[e] = c.val[e];
    }
    a.v.nnz = c.len;
    ZQI_lu_ftran(&w.g, &a.v, &w.m1->v, 1);
    int p = -1;
    double best = 1e-2;
    const svec &al = w.m1->v;
    if (al.nnz < 0) {
      for (int i = 0; i < m; ++i)
        if (std::fabs(al.val[i]) > best) best = std::fabs(al.val[p = i]);
    } else {
      for (int k = 0; k < al.nnz; ++k)
        if (std::fabs(al.val[k]) > best) best = std::fabs(al.val[k]), p = al.ind[k];
    }
    if (p < 0) continue;
    w.g.pivi = p;
    w.g.pivcoe = al.nnz < 0 ? al.val[p] : 0;
    if (al.nnz >= 0)
      for (int k = 0; k < al.nnz; ++k)
        if (al.ind[k] == p) w.g.pivcoe = al.val[k];
    w.g.pivnz = al.nnz < 0 ? m : al.nnz;
    int rc = ZQI_lu_update(&w.g);
    basis[p] = j;
    ++w.g.nupd;
    ++updates;
    if (rc != 0 || ZQI_lu_get_wfact(&w.g) != 0) {
      if (ZQI_lu_fact(&w.g) != 0) {
        basis = in->basis;
        ZQI_lu_fact(&w.g);
      }
      w.g.nupd = 0;
    }
  }
  state.counters["updates"] =
      benchmark::Counter(static_cast<double>(updates), benchmark::Counter::kIsRate);
}

void register_all() {
  for (const char *model : kModels) {
    for (int mode : {LU_CORE_SLU, LU_CORE_CLU}) {
      std::string eng = mode == LU_CORE_SLU ? "slu" : "clu";
      benchmark::RegisterBenchmark(("factorise/" + eng + "/" + model).c_str(), BM_Factorise, model,
                                   mode)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("solve_sparse/" + eng + "/" + model).c_str(), BM_Solves, model,
                                   mode, false)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("solve_dense/" + eng + "/" + model).c_str(), BM_Solves, model,
                                   mode, true)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("update_stream/" + eng + "/" + model).c_str(), BM_UpdateStream,
                                   model, mode)
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
