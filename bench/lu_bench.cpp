// Basis factorisation benchmarks on the larger netlib models: factorising a
// basis, sparse and dense solves, and a stream of column replacements with
// refactorisation on advice, for the slu and the native engine.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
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
  // A factorisation record of this basis for the engine `core`.
  void point(glp_lu &g, int core) {
    g.m = cs.m;
    g.n = cs.n;
    g.nnz = cs.nnz();
    g.col = cs.col.data();
    g.rbas = basis.data();
    g.lucore = core;
  }
};

// Loads a model once and finds a random basis the engine factorises.
Instance *instance(const std::string &name) {
  static std::map<std::string, std::unique_ptr<Instance>> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second.get();
  auto inst = std::make_unique<Instance>();
  std::string path = data_dir() + "/netlib/" + name + ".mps.gz";
  ColMatrix A;
  if (std::filesystem::exists(path) && read_mps_columns(path, &A)) {
    inst->cs.build(A);
    // A random basis, repaired as the simplex does (the unpivoted positions
    // of a singular factorisation take the slacks of the unpivoted rows),
    // kept when both engines factorise it.
    for (unsigned seed = 1; seed < 20 && !inst->ok; ++seed) {
      inst->basis = random_basis(inst->cs, inst->cs.m / 2, seed);
      glp_lu g;
      inst->point(g, LU_CORE_SLU);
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

// The optimal basis of a large LP from a solution report of tarvo_solve
// (structurals then constraints, each line ending in its basis status), as
// bench/transport_deteq.sh leaves the transport equivalent: the model and
// its report in the folder TARVO_LU_BENCH_DETEQ (deteq.mps.gz, deteq.sol).
// Its forward solves fill in through the few first-stage columns, which
// spread a solve into every scenario.
const char *deteq_dir() { return std::getenv("TARVO_LU_BENCH_DETEQ"); }

bool read_report_basis(const std::string &path, const ColumnSource &cs, std::vector<int> *basis) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  int section = 0, k = 0;  // 1 structurals, 2 constraints
  basis->clear();
  while (std::getline(in, line)) {
    if (line.find("* VARIABLES") == 0) {
      section = 1, k = 0;
      continue;
    }
    if (line.find("* CONSTRAINTS") == 0) {
      section = 2, k = 0;
      continue;
    }
    if (section == 0 || line.size() < 3 || line[0] != ' ') continue;
    std::istringstream ss(line);
    std::string name, status;
    double value = 0, dual = 0;
    if (!(ss >> name >> value >> dual >> status)) continue;
    if (status == "ZQ_BASTYPE_BAS") basis->push_back(section == 1 ? k : cs.n + k);
    ++k;
  }
  return static_cast<int>(basis->size()) == cs.m;
}

Instance *deteq_instance() {
  static std::unique_ptr<Instance> inst;
  if (inst) return inst.get();
  inst = std::make_unique<Instance>();
  const char *dir = deteq_dir();
  ColMatrix A;
  if (dir && read_mps_columns(std::string(dir) + "/deteq.mps.gz", &A)) {
    inst->cs.build(A);
    if (read_report_basis(std::string(dir) + "/deteq.sol", inst->cs, &inst->basis)) {
      glp_lu g;
      inst->point(g, LU_CORE_SLU);
      inst->ok = ZQI_lu_create(&g) == 0 && ZQI_lu_fact(&g) == 0;
      ZQI_lu_delete(&g);
    }
  }
  return inst.get();
}

Instance *find_instance(const std::string &name) {
  return name == "transport" ? deteq_instance() : instance(name);
}

struct Work {
  glp_lu g;
  std::unique_ptr<Vec> m1;
  explicit Work(Instance *in, int mode) {
    in->point(g, mode);
    g.refactfrq = 100;
    g.refactmin = 50;
    m1 = std::make_unique<Vec>(in->cs.m);
    g.svec_m1 = &m1->v;
    ZQI_lu_create(&g);
  }
  ~Work() { ZQI_lu_delete(&g); }
};

// The instance of a benchmark, or none (the run skipped) when its model or
// a nonsingular basis of it is not available.
Instance *usable_instance(benchmark::State &state, const char *model) {
  Instance *in = find_instance(model);
  if (in->ok) return in;
  state.SkipWithError("model or nonsingular basis not available");
  return nullptr;
}

void BM_Factorise(benchmark::State &state, const char *model, int mode) {
  Instance *in = usable_instance(state, model);
  if (!in) return;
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
  Instance *in = usable_instance(state, model);
  if (!in) return;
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

// The solves of a dual simplex step on the factorised basis: the row of a
// random basic position (BTRAN of a unit vector) and the FTRAN of that row,
// as the dual steepest-edge update makes it. On the transport equivalent
// these are the solves that fill in.
void BM_RowSolves(benchmark::State &state, const char *model, int mode) {
  Instance *in = usable_instance(state, model);
  if (!in) return;
  Work w(in, mode);
  ZQI_lu_fact(&w.g);
  const int m = in->cs.m;
  std::mt19937 rng(3);
  Vec unit(m), rho(m), res(m);
  long long filled = 0, solves = 0;
  for (auto _ : state) {
    const int p = static_cast<int>(rng() % m);
    unit.ind[0] = p;
    unit.val[0] = 1.0;
    unit.v.nnz = 1;
    ZQI_lu_btran(&w.g, &unit.v, &rho.v);
    state.PauseTiming();
    rho.set_sparse(rho.dense(m));
    state.ResumeTiming();
    ZQI_lu_ftran(&w.g, &rho.v, &res.v, 0);
    filled += res.v.nnz < 0 ? m : res.v.nnz;
    ++solves;
  }
  state.counters["ftran_nnz"] = solves ? static_cast<double>(filled) / solves : 0.0;
}

void BM_UpdateStream(benchmark::State &state, const char *model, int mode) {
  Instance *in = usable_instance(state, model);
  if (!in) return;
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

// Small bases of the shape a branch-and-bound search on a model of a few
// dense knapsack rows gives: dense_rows structural columns over dense rows
// (about 90% filled) and cut rows (sparser), and the basic slacks of the cut
// rows. The fixed and bookkeeping costs of a factorisation dominate there,
// not the arithmetic. A set of such bases is factorised in turn through the
// slu engine, one engine per order as the simplex keeps them.
struct SmallSet {
  int n = 0;
  std::vector<std::vector<std::vector<int>>> ind;     // per basis, per column
  std::vector<std::vector<std::vector<double>>> val;  // per basis, per column
  const std::vector<std::vector<int>> *cur_ind = nullptr;
  const std::vector<std::vector<double>> *cur_val = nullptr;
};

int small_colfn(void *owner, int col, int **ind, double **val, const int *) {
  SmallSet *s = static_cast<SmallSet *>(owner);
  *ind = const_cast<int *>((*s->cur_ind)[col].data());
  *val = const_cast<double *>((*s->cur_val)[col].data());
  return static_cast<int>((*s->cur_ind)[col].size());
}

void BM_FactoriseSmall(benchmark::State &state, int dense_rows, int cut_rows) {
  SmallSet set;
  set.n = dense_rows + cut_rows;
  const int n = set.n;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_int_distribution<int> coef(1, 99);
  for (int b = 0; b < 64; ++b) {
    std::vector<std::vector<int>> ci(n);
    std::vector<std::vector<double>> cv(n);
    std::vector<int> order(n);
    for (int j = 0; j < n; ++j) order[j] = j;
    std::shuffle(order.begin(), order.end(), rng);
    for (int j = 0; j < n; ++j) {
      const int slot = order[j];
      if (j < dense_rows) {
        for (int i = 0; i < n; ++i)
          if (u(rng) < (i < dense_rows ? 0.9 : 0.45)) {
            ci[slot].push_back(i);
            cv[slot].push_back(coef(rng));
          }
      } else {
        ci[slot].push_back(dense_rows + (j - dense_rows));
        cv[slot].push_back(1.0);
      }
    }
    set.ind.push_back(std::move(ci));
    set.val.push_back(std::move(cv));
  }
  int err = 0;
  slu *s = slu_create(n, &set, small_colfn, &err);
  if (!s || err) {
    state.SkipWithError("engine not created");
    return;
  }
  std::vector<int> header(n);
  for (int j = 0; j < n; ++j) header[j] = j;
  size_t k = 0;
  long long factorised = 0, regular = 0;
  for (auto _ : state) {
    set.cur_ind = &set.ind[k];
    set.cur_val = &set.val[k];
    k = (k + 1) % set.ind.size();
    const int rc = slu_do_factor(s, header.data());
    regular += rc == 0;
    ++factorised;
    benchmark::DoNotOptimize(rc);
  }
  state.counters["n"] = n;
  state.counters["regular"] = factorised ? static_cast<double>(regular) / factorised : 0.0;
  slu_delete(&s);
}

// Bases met by a search on mas74 (lu_bench_bases.inc): 17 to 25 rows, the
// structural columns about 87% dense, many basic slacks. Each order gets
// its own engine, as the simplex keeps them; the bases are factorised in
// turn, so every factorisation starts from another basis's leftovers.
struct Captured {
  int n = 0;
  std::vector<std::vector<int>> ind;
  std::vector<std::vector<double>> val;
};

const std::vector<Captured> &captured_bases() {
  static const std::vector<Captured> bases = [] {
    static const char kText[] =
#include "lu_bench_bases.inc"
        ;
    std::vector<Captured> out;
    std::istringstream in(kText);
    std::string tag;
    while (in >> tag) {
      if (tag != "B") break;
      Captured b;
      in >> b.n;
      b.ind.resize(b.n);
      b.val.resize(b.n);
      for (int j = 0; j < b.n; ++j) {
        int len = 0;
        in >> len;
        for (int k = 0; k < len; ++k) {
          int i = 0;
          double v = 0;
          in >> i >> v;
          b.ind[j].push_back(i);
          b.val[j].push_back(v);
        }
      }
      out.push_back(std::move(b));
    }
    return out;
  }();
  return bases;
}

int captured_colfn(void *owner, int col, int **ind, double **val, const int *) {
  const Captured *b = *static_cast<const Captured **>(owner);
  *ind = const_cast<int *>(b->ind[col].data());
  *val = const_cast<double *>(b->val[col].data());
  return static_cast<int>(b->ind[col].size());
}

struct CapturedEngines {
  const Captured *cur = nullptr;
  std::map<int, slu *> by_order;
  std::vector<int> header;
  CapturedEngines() {
    for (const Captured &b : captured_bases()) {
      if (by_order.count(b.n)) continue;
      int err = 0;
      by_order[b.n] = slu_create(b.n, &cur, captured_colfn, &err);
    }
    header.resize(128);
    for (int j = 0; j < 128; ++j) header[j] = j;
  }
  ~CapturedEngines() {
    for (auto &e : by_order) slu_delete(&e.second);
  }
  slu *factorise(const Captured &b, int *rc) {
    cur = &b;
    slu *s = by_order[b.n];
    *rc = slu_do_factor(s, header.data());
    return s;
  }
};

void BM_FactoriseCaptured(benchmark::State &state) {
  const std::vector<Captured> &bases = captured_bases();
  if (bases.empty()) {
    state.SkipWithError("no captured bases");
    return;
  }
  CapturedEngines eng;
  size_t k = 0;
  long long regular = 0, done = 0;
  for (auto _ : state) {
    int rc = 0;
    eng.factorise(bases[k], &rc);
    k = (k + 1) % bases.size();
    regular += rc == 0;
    ++done;
  }
  state.counters["regular"] = done ? static_cast<double>(regular) / done : 0.0;
}

// A factorisation of each captured basis, then a sparse ftran of each of its
// basis columns and a btran of each unit vector: the solves the dual
// iteration makes between two factorisations.
void BM_SolvesCaptured(benchmark::State &state) {
  const std::vector<Captured> &bases = captured_bases();
  if (bases.empty()) {
    state.SkipWithError("no captured bases");
    return;
  }
  CapturedEngines eng;
  std::vector<slu *> engines;
  for (const Captured &b : bases) {
    int rc = 0;
    engines.push_back(eng.factorise(b, &rc));
  }
  Vec rhs(128), res(128);
  long long solves = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < bases.size(); ++k) {
      state.PauseTiming();
      int rc = 0;
      slu *s = eng.factorise(bases[k], &rc);
      state.ResumeTiming();
      if (rc != 0) continue;
      const Captured &b = bases[k];
      for (int j = 0; j < b.n; ++j) {
        const int len = static_cast<int>(b.ind[j].size());
        for (int e = 0; e < len; ++e) {
          rhs.ind[e] = b.ind[j][e];
          rhs.val[e] = b.val[j][e];
        }
        rhs.v.nnz = len;
        slu_do_ftran_ss(s, &rhs.v, &res.v, 0);
        rhs.ind[0] = j;
        rhs.val[0] = 1.0;
        rhs.v.nnz = 1;
        slu_do_btran_ss(s, &rhs.v, &res.v);
        solves += 2;
      }
    }
  }
  state.counters["solves"] =
      benchmark::Counter(static_cast<double>(solves), benchmark::Counter::kIsRate);
}

// A basis of the chain LP at scale: structural j has entries in rows j and
// j + 1, and the basis takes about three fifths of the structurals, each in
// the place of the slack of row j + 1, so that it is triangular, mostly
// slacks and bidiagonal chains, with each position holding the column of
// its row as a simplex started from the slack basis keeps it: the bases
// refactorised on the chain model of bench/scale_bench.
Instance *chain_instance(int m) {
  static std::map<int, std::unique_ptr<Instance>> cache;
  auto it = cache.find(m);
  if (it != cache.end()) return it->second.get();
  auto inst = std::make_unique<Instance>();
  ColMatrix A;
  A.m = m;
  A.n = m - 1;
  A.ind.resize(A.n);
  A.val.resize(A.n);
  for (int j = 0; j < A.n; ++j) {
    A.ind[j] = {j, j + 1};
    A.val[j] = {1.0, -1.0 - 0.5 * (j % 3)};
  }
  inst->cs.build(A);
  std::mt19937 rng(1);
  inst->basis.resize(m);
  inst->basis[0] = A.n;
  for (int i = 1; i < m; ++i) inst->basis[i] = rng() % 5 < 3 ? i - 1 : A.n + i;
  glp_lu g;
  inst->point(g, LU_CORE_SLU);
  inst->ok = ZQI_lu_create(&g) == 0 && ZQI_lu_fact(&g) == 0;
  ZQI_lu_delete(&g);
  Instance *q = inst.get();
  cache.emplace(m, std::move(inst));
  return q;
}

void BM_FactoriseChain(benchmark::State &state, int m) {
  Instance *in = chain_instance(m);
  if (!in->ok) {
    state.SkipWithError("chain basis not factorised");
    return;
  }
  Work w(in, LU_CORE_SLU);
  for (auto _ : state) {
    int rc = ZQI_lu_fact(&w.g);
    benchmark::DoNotOptimize(rc);
  }
  state.counters["m"] = m;
  state.counters["L+U"] = ZQI_lu_num_lnonz(&w.g) + ZQI_lu_num_unonz(&w.g);
}

void register_all() {
  for (int m : {100000, 1000000})
    benchmark::RegisterBenchmark(("factorise_chain/slu/" + std::to_string(m)).c_str(),
                                 BM_FactoriseChain, m)
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("factorise_captured/slu/mas74", BM_FactoriseCaptured)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("solves_captured/slu/mas74", BM_SolvesCaptured)
      ->Unit(benchmark::kMicrosecond);
  const int small_shapes[][2] = {{13, 6}, {13, 17}, {13, 27}};
  for (const auto &sh : small_shapes)
    benchmark::RegisterBenchmark(
        ("factorise_small/slu/" + std::to_string(sh[0]) + "+" + std::to_string(sh[1])).c_str(),
        BM_FactoriseSmall, sh[0], sh[1])
        ->Unit(benchmark::kMicrosecond);
  std::vector<const char *> models(std::begin(kModels), std::end(kModels));
  if (deteq_dir()) models.push_back("transport");
  for (const char *model : models) {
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
      benchmark::RegisterBenchmark(("solve_row/" + eng + "/" + model).c_str(), BM_RowSolves, model,
                                   mode)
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
