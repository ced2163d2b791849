// Internal records of the optimizer layer: environment, task, parameters,
// solutions and information items.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/msk/msk_api.h"

struct msk_env_s {
  MSKexitfunc exitfunc = nullptr;
  MSKuserhandle_t exithandle = nullptr;
  MSKstreamfunc streams[4] = {nullptr, nullptr, nullptr, nullptr};
  MSKuserhandle_t stream_handles[4] = {nullptr, nullptr, nullptr, nullptr};
};

namespace tarvo_msk {

struct Solution {
  bool defined = false;
  int prosta = MSK_PRO_STA_UNKNOWN, solsta = MSK_SOL_STA_UNKNOWN;
  std::vector<int> skc, skx, skn;
  std::vector<double> xc, xx, y, slc, suc, slx, sux, snx;
  std::vector<std::vector<double>> barx, bars;  // packed lower triangles, column by column
  double pobj = 0, dobj = 0;

  // A defined solution of m constraints, n variables and k cones with every
  // value zero and every cone key basic (statuses and keys left to the
  // caller).
  static Solution zeros(int m, int n, size_t k) {
    Solution s;
    s.defined = true;
    s.skn.assign(k, MSK_SK_BAS);
    for (std::vector<double> *v : {&s.xc, &s.y, &s.slc, &s.suc}) v->assign(m, 0.0);
    for (std::vector<double> *v : {&s.xx, &s.slx, &s.sux, &s.snx}) v->assign(n, 0.0);
    return s;
  }
};

struct ConeData {
  int type = MSK_CT_QUAD;
  double par = 0;
  std::vector<int> members;
};

struct SymMat {
  int dim = 0;
  std::vector<int> i, j;  // lower triangle: i >= j
  std::vector<double> v;
};

// One weighted sum of stored symmetric matrices.
using SymSum = std::vector<std::pair<int64_t, double>>;

// Parameter catalogue entries.
struct IntParamDef {
  const char *name;
  int index;
  int def, lo, hi;
};
struct DouParamDef {
  const char *name;
  double def, lo, hi;
};
const std::vector<IntParamDef> &int_params();
const std::vector<DouParamDef> &dou_params();
int int_param_slot(const char *name);  // -1 when unknown
int dou_param_slot(const char *name);

}  // namespace tarvo_msk

struct msk_task_s {
  msk_env_s *env = nullptr;
  std::string name;
  int maxnumcon = 0, maxnumvar = 0;
  int numcon = 0, numvar = 0;
  std::vector<double> c;
  double cfix = 0;
  int sense = MSK_OBJECTIVE_SENSE_MINIMIZE;
  std::vector<std::vector<std::pair<int, double>>> acol;  // per column, sorted by row
  std::vector<int> bkc, bkx;
  std::vector<double> blc, buc, blx, bux;
  std::map<std::pair<int, int>, double> qobj;                 // (i, j), i >= j
  std::map<int, std::map<std::pair<int, int>, double>> qcon;  // per constraint
  int64_t maxnumqnz = 0;
  int maxnumcone = 0;
  std::vector<tarvo_msk::ConeData> cones;
  std::vector<int> bardim;
  std::vector<tarvo_msk::SymMat> symmats;
  std::map<int, tarvo_msk::SymSum> barc;
  std::map<std::pair<int, int>, tarvo_msk::SymSum> bara;  // (row, barvar)
  std::vector<int> ipar;
  std::vector<double> dpar;
  MSKcallbackfunc callback = nullptr;
  MSKuserhandle_t callback_handle = nullptr;
  MSKstreamfunc streams[4] = {nullptr, nullptr, nullptr, nullptr};
  MSKuserhandle_t stream_handles[4] = {nullptr, nullptr, nullptr, nullptr};
  tarvo_msk::Solution itr, bas;
  std::map<std::string, double> dinf;
  std::map<std::string, int> iinf;
  int64_t liinf[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  // Basis solves.
  std::vector<int> head;  // basis position -> variable (i < m constraint, m + j column)
  bool basis_ready = false;
  // Sparse factor of the basis set up by MSK_initbasissolve.
  std::shared_ptr<struct msk_basis_factor> basis_factor;
};

namespace tarvo_msk {

int ipar(const msk_task_s *t, const char *name);
double dpar(const msk_task_s *t, const char *name);
void log_line(msk_task_s *t, int stream, const std::string &text);
bool valid_bound_key(int k);
void reset_solutions(msk_task_s *t);

// Crossover from the interior solution to an optimal basis (linear tasks).
// Fills t->bas; returns the number of basis-identification iterations.
int64_t identify_basis(msk_task_s *t);
// Fills the violation information items of a solution.
void solution_violations(msk_task_s *t, const Solution &s, const char *prefix);

}  // namespace tarvo_msk

namespace tarvo_msk {

// A simplex run of a linear task by the host library. libtarvo64 installs a
// runner when it is loaded; the standalone optimizer library has none, and
// then the crossover finishes with its own clean-up and the simplex values
// of MSK_IPAR_OPTIMIZER are unavailable.
struct SimplexRun {
  enum Method { kPrimal = 0, kDual = 1, kFree = 2 };
  enum Outcome { kOptimal = 0, kInfeasible, kUnbounded, kIterLimit, kTimeLimit, kStopped };
  // Input.
  int method = kPrimal;
  std::vector<int> start;  // starting keys over the m + n items (MSK_SK_*); empty: cold start
  double time_limit = -1;  // seconds, negative: none
  double iter_limit = -1;  // negative: none
  // Output.
  int outcome = kStopped;
  std::vector<int> keys;   // final keys over the m + n items (constraints first)
  std::vector<double> xx;  // column values
  int64_t iterations = 0;
  bool used_dual = false;  // the dual simplex made the run (for the iteration items)
  int error = 0;           // the library's error code (0: none)
};
using SimplexRunner = void (*)(const msk_task_s *t, SimplexRun &run);
void set_simplex_runner(SimplexRunner runner);
SimplexRunner simplex_runner();

// Installs the basic solution of a basis given by keys over the m + n items
// (nonbasic items at the bound their key names, or at the given column value
// when the key names none): basic values, duals and statuses from a fresh
// factorisation. False when the keys do not make a regular basis.
bool install_basis_keys(msk_task_s *t, const std::vector<int> &keys, const std::vector<double> &xx,
                        bool optimal);

}  // namespace tarvo_msk

// Installs libtarvo64's simplex runner (done by subsystem_hooks_install at
// the first environment creation; idempotent). Not defined in the standalone optimizer library; code linked
// against the static archive calls it to pull the runner in.
void msk_simplex_hook_install();
