// Sifting solve of an LP given as an MPS file too large to load whole. The
// empty host model takes the file's rows and one or two artificial columns
// per row, so the first sub-LP is feasible at once. Each pass reads the
// whole COLUMNS section again, prices every column with the last sub-LP's
// row duals, adds the most promising ones to the columns taken so far,
// solves the sub-LP and removes the file columns again. Phase 1 drives the
// artificials to zero (its first passes price a blend of the artificial and
// the true costs), phase 2 optimises the true costs with the artificials
// fixed at zero until a pass finds no promising column. Infeasibility is
// declared only when a pass priced with pure phase-1 duals finds nothing.
// The final solution goes to a binary file read back by
// ZQreadSolutionFileLP.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "decomp/sift.h"
#include "model/model.h"
#include "simplex/glp.h"

namespace {

constexpr int kPrimalSimplex = 1;
constexpr int kStatusOptimal = 1, kStatusBasicOptimal = 2, kStatusInfeasible = 3;
constexpr int kStatusError = 14, kSolverCode = 14;
constexpr int kBlendPasses = 3;           // passes that price with the blended costs
constexpr double kBlendWeight = 0.125;    // share of the true costs in those passes
constexpr double kPhase1Weight = 0.0, kPhase2Weight = 1.0;
constexpr double kArtificialScale = 100.0;  // artificial cost per largest file cost
constexpr double kArtificialZero = 1e-13;
constexpr double kInfinity = 1e30;
constexpr int kUnread = -99;
constexpr int kPrintLowering = 2;
constexpr double kPerSetBudget = 75000.0;  // columns a pass adds at most, about
constexpr double kMaxSets = 200.0;

// Print levels lowered for the run and put back on every exit.
struct print_levels {
  ZQmodel *m;
  int lp = kUnread, mip = kUnread, nlp = kUnread;
  explicit print_levels(ZQmodel *model) : m(model) {
    model_get_int_param(m, ZQ_IPARAM_LP_PRINTLEVEL, &lp);
    model_get_int_param(m, ZQ_IPARAM_MIP_PRINTLEVEL, &mip);
    model_get_int_param(m, ZQ_IPARAM_NLP_PRINTLEVEL, &nlp);
    if (lp != kUnread) ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, std::max(lp - kPrintLowering, 0));
    if (mip != kUnread) ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    if (nlp != kUnread) ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
  }
  ~print_levels() {
    if (lp != kUnread) ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, lp);
    if (mip != kUnread) ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRINTLEVEL, mip);
    if (nlp != kUnread) ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_PRINTLEVEL, nlp);
  }
};

struct sift_run {
  ZQmodel *model = nullptr;
  const char *mps_file = nullptr;
  int64_t *error_line = nullptr;
  int log = 0;
  std::time_t start = 0;
  sift_rows rows;
  std::vector<double> rhs;
  double objconst = 0.0;
  int bounds_flag = 0;
  std::unordered_map<std::string, sift_bound> bounds;
  int64_t n = 0, nnz = 0;
  double max_cost = 0.0;
  int nart = 0;
  int set_size = 0, kept = 0;
  ColInfo model_list;
  std::vector<int64_t> model_ids;  // file indices of model_list
  SolInfo sol;
  bool have_sol = false;
  int pass = 0;
  bool cont = true, done = false;
  bool last_pure = false;          // the last solve priced pure phase 1 (file costs 0)

  double elapsed() const { return std::difftime(std::time(nullptr), start); }
};

#define SIFT_TRY(call)           \
  do {                           \
    if (int rc_ = (call)) return rc_; \
  } while (0)

int read_file(sift_run &r) {
  SIFT_TRY(ZQIcheckForMandatoryTags(r.mps_file));
  DataBlock rd;
  rd.file = std::fopen(r.mps_file, "r");
  if (!rd.file) return ZQERR_CANNOT_OPEN_FILE;
  rd.log_model = r.model;
  int rc = ZQIgetConstraintInfoFromMpsFile(&rd, &r.rows, r.error_line);
  if (!rc)
    ZQlogmod(r.model, r.log, "\nSuccessfully read the constraint info (%.2f secs).", r.elapsed());
  if (!rc) rc = ZQIgetNoOfColumns(&rd, r.rows, &r.n, &r.nnz, &r.max_cost, r.error_line);
  if (!rc)
    ZQlogmod(r.model, r.log, "\nRows:%lld, Cols:%lld, Nonzeros:%lld (%.2f secs)",
             static_cast<long long>(r.rows.names.size()), static_cast<long long>(r.n),
             static_cast<long long>(r.nnz), r.elapsed());
  if (!rc) rc = ZQIgetRhsInfoFromMpsFile(&rd, r.rows, &r.rhs, &r.objconst, &r.bounds_flag, r.error_line);
  if (!rc) ZQlogmod(r.model, r.log, "\nSuccessfully read the RHS (%.2f secs).", r.elapsed());
  if (!rc && r.bounds_flag) rc = sift_read_bounds(&rd, &r.bounds, r.error_line);
  std::fclose(rd.file);
  return rc;
}

// Automatic column-set sizes: about min(n, 75000) columns a pass over at
// most about 200 sets.
int determine_sizes(int64_t n, int64_t nnz, int64_t m, int *set_size, int *kept) {
  if (n < 1 || nnz < 1 || m < 1) return ZQERR_ERROR_IN_INPUT;
  const double a = std::ceil(static_cast<double>(nnz) / static_cast<double>(m));
  const double q = static_cast<double>(n) / a;
  const double b = std::ceil(kPerSetBudget / q);
  double k = std::min(a, b), s = a;
  if (q > kMaxSets) {
    s = std::ceil(static_cast<double>(n) / kMaxSets);
    k = std::ceil(k / a * s);
  }
  if (!(s >= 1.0) || s > 2147483647.0 || k > 2147483647.0) return ZQERR_ERROR_IN_INPUT;
  *set_size = static_cast<int>(s);
  *kept = static_cast<int>(k);
  return 0;
}

int load_artificials(sift_run &r) {
  const int m = static_cast<int>(r.rows.names.size());
  const double cost = r.max_cost > 0.0 ? kArtificialScale * r.max_cost : 1.0;
  std::vector<int> beg{0}, rows;
  std::vector<double> vals;
  // L rows take a -1 column, G rows a +1 column, every other row both.
  auto add = [&](int i, double v) {
    rows.push_back(i);
    vals.push_back(v);
    beg.push_back(static_cast<int>(rows.size()));
  };
  for (int i = 0; i < m; ++i) {
    const char t = r.rows.types[static_cast<size_t>(i)];
    if (t != 'L') add(i, 1.0);
    if (t != 'G') add(i, -1.0);
  }
  r.nart = static_cast<int>(beg.size()) - 1;
  std::vector<double> c(static_cast<size_t>(r.nart), cost), lb(static_cast<size_t>(r.nart), 0.0),
      ub(static_cast<size_t>(r.nart), kInfinity);
  SIFT_TRY(ZQloadLPData(r.model, m, r.nart, 1, r.objconst, c.data(), r.rhs.data(),
                        r.rows.types.c_str(), static_cast<int>(rows.size()), beg.data(), nullptr,
                        vals.data(), rows.data(), lb.data(), ub.data()));
  std::vector<std::string> names;
  std::vector<char *> ptr;
  for (int j = 0; j < r.nart; ++j) {
    names.emplace_back("W");  // appended in place: "W" + to_string trips a false -Wrestrict in GCC 12
    names.back() += std::to_string(j);
  }
  for (auto &s : names) ptr.push_back(s.data());
  return ZQloadNameData(r.model, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ptr.data(),
                        nullptr);
}

bool artificials_zero(const SolInfo &s) {
  for (int j = 0; j < s.nArtificial; ++j)
    if (std::fabs(s.primal[static_cast<size_t>(j)]) > kArtificialZero) return false;
  return true;
}

int extract_solution(sift_run &r, int status) {
  SolInfo &s = r.sol;
  SIFT_TRY(model_get_info(r.model, ZQ_IINFO_NUM_CONS, &s.nRows));
  SIFT_TRY(model_get_info(r.model, ZQ_IINFO_NUM_VARS, &s.nVars));
  SIFT_TRY(model_get_info(r.model, ZQ_DINFO_POBJ, &s.objective));
  s.primal.assign(static_cast<size_t>(s.nVars), 0.0);
  s.dual.assign(static_cast<size_t>(s.nRows), 0.0);
  SIFT_TRY(ZQgetPrimalSolution(r.model, s.primal.data()));
  SIFT_TRY(ZQgetDualSolution(r.model, s.dual.data()));
  s.nArtificial = r.nart;
  s.colIds.clear();
  for (int j = 0; j < r.nart; ++j) s.colIds.push_back(j);
  for (const sift_col &c : r.model_list.cols) s.colIds.push_back(c.index);
  s.status = status;
  r.have_sol = true;
  return 0;
}

int solve_sub(sift_run &r, int method) {
  int status = 0;
  SIFT_TRY(ZQoptimize(r.model, method, &status));
  // Every sub-LP is feasible (the artificials) and bounded; a solve that
  // says otherwise is repeated once by the primal simplex.
  if (status != kStatusOptimal && status != kStatusBasicOptimal && method != kPrimalSimplex)
    SIFT_TRY(ZQoptimize(r.model, kPrimalSimplex, &status));
  if (status != kStatusOptimal && status != kStatusBasicOptimal) return ZQERR_SUBPROBLEM_NOT_SOLVED;
  return extract_solution(r, status);
}

int sub_method(const sift_run &r) {
  int method = 0;
  model_get_int_param(r.model, ZQ_IPARAM_LP_SPRINT_SUB, &method);
  return method;
}

// Adds every column of the model list after the artificials, costs weighted.
int add_model_columns(sift_run &r, double weight) {
  const auto &cols = r.model_list.cols;
  const int k = static_cast<int>(cols.size());
  std::vector<int> beg{0}, rows;
  std::vector<double> vals, cost, lb, ub;
  std::vector<char *> names;
  std::string types(static_cast<size_t>(k), 'C');
  for (const sift_col &c : cols) {
    rows.insert(rows.end(), c.rows.begin(), c.rows.end());
    vals.insert(vals.end(), c.values.begin(), c.values.end());
    beg.push_back(static_cast<int>(rows.size()));
    cost.push_back(weight * c.cost);
    lb.push_back(c.lower);
    ub.push_back(c.upper);
    names.push_back(const_cast<char *>(c.name.c_str()));
  }
  rows.push_back(0), vals.push_back(0.0);
  return ZQaddVariables(r.model, k, types.c_str(), names.data(), beg.data(), nullptr, vals.data(),
                        rows.data(), cost.data(), lb.data(), ub.data());
}

int set_file_costs(sift_run &r, double weight) {
  const int k = static_cast<int>(r.model_list.cols.size());
  std::vector<int> idx;
  std::vector<double> c;
  for (int j = 0; j < k; ++j) idx.push_back(r.nart + j), c.push_back(weight * r.model_list.cols[j].cost);
  return ZQmodifyObjective(r.model, k, idx.data(), c.data());
}

int delete_file_columns(sift_run &r) {
  const int k = static_cast<int>(r.model_list.cols.size());
  std::vector<int> idx;
  for (int j = 0; j < k; ++j) idx.push_back(r.nart + j);
  return ZQdeleteVariables(r.model, k, idx.data());
}

int fix_artificials(sift_run &r) {
  std::vector<int> idx;
  for (int j = 0; j < r.nart; ++j) idx.push_back(j);
  std::vector<double> zero(static_cast<size_t>(r.nart), 0.0);
  return ZQmodifyUpperBounds(r.model, r.nart, idx.data(), zero.data());
}

// The promising columns of a pass merged into the model list; false when
// the pass found none.
int take_columns(sift_run &r, double weight, bool *found) {
  ColInfo pass_list;
  sift_pass_input in{r.mps_file, &r.rows, r.bounds_flag ? &r.bounds : nullptr, &r.sol.dual,
                     &r.model_ids, weight, r.set_size, r.kept, r.n};
  SIFT_TRY(ZQIgetListOfGoodColumns(in, &pass_list));
  *found = !pass_list.cols.empty();
  if (!*found) return 0;
  ZQImergeCols(&r.model_list, pass_list);
  r.model_ids.clear();
  for (const sift_col &c : r.model_list.cols) r.model_ids.push_back(c.index);
  return 0;
}

int nfile(const sift_run &r) { return r.sol.nVars - r.sol.nArtificial; }

// Phase 1 ends: artificials fixed at zero, the sub-LP solved with its true
// costs so that phase 2 prices with the duals of the true objective.
int finish_phase1(sift_run &r, int method) {
  r.done = true;
  SIFT_TRY(fix_artificials(r));
  SIFT_TRY(set_file_costs(r, kPhase2Weight));
  SIFT_TRY(solve_sub(r, method));
  r.last_pure = false;
  return 0;
}

int phase1_pass(sift_run &r, double weight, bool modified) {
  const int method = sub_method(r);
  bool found = false;
  SIFT_TRY(take_columns(r, weight, &found));
  if (!found) {
    r.cont = false;
    return 0;
  }
  SIFT_TRY(add_model_columns(r, weight));
  SIFT_TRY(solve_sub(r, method));
  r.last_pure = weight == kPhase1Weight;
  ZQlogmod(r.model, r.log, "Phase I objective : %f (nartcols:%d)\n", r.sol.objective, nfile(r));
  if (artificials_zero(r.sol)) {
    SIFT_TRY(finish_phase1(r, method));
    ZQlogmod(r.model, r.log, "Phase I over\n");
    ZQlogmod(r.model, r.log, "Actual objective : %f (nartcols:%d)\n", r.sol.objective, nfile(r));
  } else if (modified) {
    SIFT_TRY(set_file_costs(r, kPhase1Weight));
    SIFT_TRY(solve_sub(r, method));
    r.last_pure = true;
    if (artificials_zero(r.sol)) {
      SIFT_TRY(finish_phase1(r, method));
      ZQlogmod(r.model, r.log, "Phase I over\n\n\n");
      ZQlogmod(r.model, r.log, "Actual objective : %f (nartcols:%d)\n", r.sol.objective, nfile(r));
    } else {
      ZQlogmod(r.model, r.log, "Phase I continued\n\n\n");
      ZQlogmod(r.model, r.log, "Phase I objective (modified): %f (nartcols:%d)\n",
               r.sol.objective, nfile(r));
    }
  }
  return delete_file_columns(r);
}

// The columns taken so far solved with file costs 0, so the next pass
// prices with pure phase-1 duals.
int pure_phase1_resolve(sift_run &r) {
  const int method = sub_method(r);
  SIFT_TRY(add_model_columns(r, kPhase1Weight));
  SIFT_TRY(solve_sub(r, method));
  r.last_pure = true;
  if (artificials_zero(r.sol)) SIFT_TRY(finish_phase1(r, method));
  return delete_file_columns(r);
}

int phase2_pass(sift_run &r) {
  const int method = sub_method(r);
  bool found = false;
  SIFT_TRY(take_columns(r, kPhase2Weight, &found));
  if (!found) {
    ZQlogmod(r.model, r.log, "Could not find any more promising columns\n\n");
    ZQlogmod(r.model, r.log, "Final objective : %f (nartcols:%d)\n", r.sol.objective, nfile(r));
    r.cont = false;
    return 0;
  }
  SIFT_TRY(add_model_columns(r, kPhase2Weight));
  SIFT_TRY(solve_sub(r, method));
  ZQlogmod(r.model, r.log, "Current objective : %f (nartcols:%d)\n", r.sol.objective, nfile(r));
  return delete_file_columns(r);
}

int run_phase1(sift_run &r) {
  r.pass = 1;
  for (; !r.done && r.cont && r.pass <= kBlendPasses; ++r.pass) {
    ZQlogmod(r.model, r.log, "%sPass #%d through the MPS file\n", "\n", r.pass);
    SIFT_TRY(phase1_pass(r, kBlendWeight, r.pass == kBlendPasses));
  }
  --r.pass;
  if (r.done) return 0;
  // Nothing promising under the blended costs says nothing about
  // feasibility: price once more with the duals of pure phase 1.
  if (!r.last_pure) {
    SIFT_TRY(pure_phase1_resolve(r));
    r.cont = true;
  }
  while (r.cont && !r.done) {
    ++r.pass;
    ZQlogmod(r.model, r.log, "%sPass #%d through the mps file\n", "\n", r.pass);
    SIFT_TRY(phase1_pass(r, kPhase1Weight, false));
  }
  return 0;
}

int run_phase2(sift_run &r) {
  ZQlogmod(r.model, r.log, "\nStarting Phase II\n");
  r.cont = true;
  while (r.cont) {
    ++r.pass;
    ZQlogmod(r.model, r.log, "%sPass #%d through the MPS file\n", "\n", r.pass);
    SIFT_TRY(phase2_pass(r));
  }
  return 0;
}

struct sift_outputs {
  int *status, *n_rows;
  long long *n_cols;
};

int check_arguments(ZQmodel *model, int set_size, int kept_per_set) {
  if (model->ncons > 0 || model->nvars > 0) {
    ZQlogmod(model, 1, "\nSifting solve: the model must be empty");
    return ZQERR_MODEL_ALREADY_LOADED;
  }
  if (set_size < 0 || (set_size > 0 && kept_per_set < 0)) {
    ZQlogmod(model, 1, "\nSifting solve: set size %d and kept count %d are not valid", set_size,
             kept_per_set);
    return ZQERR_ERROR_IN_INPUT;
  }
  return 0;
}

// Initial sub-LP of artificials; phase 1 is done at once when it needs no
// column of the file.
int initial_solve(sift_run &r, int *status0) {
  ZQlogmod(r.model, r.log, "\n\nSolving the initial problem (with artificial variables)");
  SIFT_TRY(ZQoptimize(r.model, kPrimalSimplex, status0));
  ZQlogmod(r.model, r.log, "\n\nStarting Phase I\n");
  if (*status0 != kStatusOptimal && *status0 != kStatusBasicOptimal)
    return ZQERR_SUBPROBLEM_NOT_SOLVED;
  SIFT_TRY(extract_solution(r, *status0));
  // Without columns that must enter (non-zero lower bounds), zero
  // artificials are a feasible point of the whole file already.
  bool mandatory = false;
  for (const auto &b : r.bounds) mandatory |= b.second.nonzero_lower;
  if (!mandatory && artificials_zero(r.sol)) SIFT_TRY(finish_phase1(r, kPrimalSimplex));
  return 0;
}

// Steps from reading the file to the solution file; *infeasible is set
// when phase 1 cannot reach zero.
int run_solve(sift_run &r, int set_size, int kept, const char *sol_file, int *status0,
              bool *infeasible) {
  SIFT_TRY(read_file(r));
  if (set_size > 0) r.set_size = set_size, r.kept = kept;
  else SIFT_TRY(determine_sizes(r.n, r.nnz, static_cast<int64_t>(r.rows.names.size()), &r.set_size, &r.kept));
  ZQlogmod(r.model, r.log, "\nSelected %d cols from a basket of %d columns (%.2f secs)..", r.kept,
           r.set_size, r.elapsed());
  SIFT_TRY(load_artificials(r));
  SIFT_TRY(initial_solve(r, status0));
  SIFT_TRY(run_phase1(r));
  if (!r.done) {
    ZQlogmod(r.model, r.log, "\nModel is infeasible.");
    r.sol.nPasses = r.pass;
    *infeasible = true;
    return 0;
  }
  SIFT_TRY(run_phase2(r));
  r.sol.nPasses = r.pass;
  r.sol.seconds = r.elapsed();
  return ZQIwriteSolutionToSolFile(sol_file, 0, r.n, r.sol);
}

void record_outcome(sift_run &r, int status) {
  const int seconds = static_cast<int>(r.elapsed());
  const double none = -1.0;
  if (!r.have_sol) {
    ZQloadSolutionInfo(r.model, &kSolverCode, &seconds, nullptr, nullptr, nullptr, &status,
                       &status, &status, nullptr, nullptr, nullptr, nullptr);
    return;
  }
  const int passes = r.pass;
  ZQloadSolutionInfo(r.model, &kSolverCode, &seconds, &passes, nullptr, nullptr, &status, &status,
                     &status, &r.sol.objective, &r.sol.objective, &none, &none);
}

}  // namespace

extern "C" ZQ_API int ZQsolveFileLP(ZQmodel *model, const char *mps_file, const char *sol_file,
                                    int set_size, int kept_per_set, int spare, int *status,
                                    int *n_rows, long long *n_cols, long long *error_line) {
  (void)spare;
  if (!model || !mps_file || !sol_file || !status || !n_rows || !n_cols || !error_line)
    return ZQERR_ILLEGAL_NULL_POINTER;
  *error_line = -1;
  if (int rc = check_arguments(model, set_size, kept_per_set)) return model_fail(model, rc);
  int rc = 0;
  try {
    print_levels levels(model);
    int64_t eline = -1;
    sift_run r;
    r.model = model;
    r.mps_file = mps_file;
    r.error_line = &eline;
    r.start = std::time(nullptr);
    r.log = ZQI_max_printlevel(model);
    ZQlogmod(model, r.log, "\n\nStarted sprint solver (%.2f secs).", 0.0);
    int status0 = 0;
    bool infeasible = false;
    rc = run_solve(r, set_size, kept_per_set, sol_file, &status0, &infeasible);
    *error_line = eline;
    int outcome = infeasible ? kStatusInfeasible : status0;
    if (rc) outcome = kStatusError;
    *status = outcome;
    if (!rc) {
      *n_rows = static_cast<int>(r.rows.names.size());
      *n_cols = r.n;
    }
    ZQlogmod(model, r.log, "\nTotal elapsed time : %.2lf seconds\n", r.elapsed());
    record_outcome(r, outcome);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return rc ? model_fail(model, rc) : 0;
}
