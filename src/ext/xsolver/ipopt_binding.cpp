// Ipopt opened by name at run time: the candidate search and unload, the
// nine lazily bound entry points, and the sparsity set-up of one solve (the
// Jacobian sizes and the Hessian of the Lagrangian, whose entries from the
// objective and from every constraint are merged into one sorted list with
// a map from each model entry to its merged entry).
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "ext/dyn_binding.h"
#include "env/runtime_libs.h"
#include "ext/xsolver/ipopt.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace tarvo_ipopt {
namespace {

const DynModule kModule = {"LAZYLPSOLVERLIBS_DEBUG", "%s: ", 1};
const DynSearchTexts kSearch = {
    "zqi_ipopt_load_library", "Looking for a suitable library.\n", "Trying to load %s...\n",
    "Success!\n", "Library lookup failed! Check the manual to customize the lookup.\n"};

int zqi_ipopt_default_failure_callback(const char *symbol) {
  dyn_print_err(kModule, "Fatal Error: ", "the symbol %s could not be found!\n", symbol);
  return 1;
}

void *module = nullptr;

// The cached entry points, in binding order.
enum Slot {
  kCreate, kFree, kStrOption, kNumOption, kIntOption, kOutputFile, kScaling, kIntermediate,
  kSolve, kSlotCount
};
const char *const kSymbols[kSlotCount] = {
    "CreateIpoptProblem", "FreeIpoptProblem",    "AddIpoptStrOption",
    "AddIpoptNumOption",  "AddIpoptIntOption",   "OpenIpoptOutputFile",
    "SetIpoptProblemScaling", "SetIntermediateCallback", "IpoptSolve"};
std::atomic<void *> native[kSlotCount];

// A stub's entry point: the cached address, else a lookup that is cached
// when the library is open. A miss is reported and not cached.
template <class F>
F resolve(Slot s) {
  void *p = native[s].load(std::memory_order_acquire);
  if (p) return reinterpret_cast<F>(p);
  if (module) {
    p = dlsym(module, kSymbols[s]);
    native[s].store(p, std::memory_order_release);
  }
  if (p) {
    dyn_print_debug(kModule, "load_symbol_or_err", "successfully imported the symbol %s.\n",
                    kSymbols[s]);
    return reinterpret_cast<F>(p);
  }
  zqi_ipopt_default_failure_callback(kSymbols[s]);
  return nullptr;
}

}  // namespace

bool loaded() { return module != nullptr; }

bool model_is_linear(const ZQmodel *m) {
  return m->nnlp_nnz == 0 && m->nnlp_obj_nnz == 0 && m->nqc_nnz == 0 && m->ncone_nnz == 0 &&
         m->nPOSD == 0;
}

int verbose(const ZQmodel *m) {
  return std::max(m->SplexPam_->lp_printlevel, m->NLPPam_->nlp_printlevel) > 0 ? 1 : 0;
}

// Ipopt's interface takes non-const keyword texts it never writes.
Problem CreateIpoptProblem(Index n, Number *x_L, Number *x_U, Index m, Number *g_L, Number *g_U,
                           Index nele_jac, Index nele_hess, Index index_style, EvalF f, EvalG g,
                           EvalGradF grad_f, EvalJacG jac_g, EvalH h) {
  using Fn = Problem (*)(Index, Number *, Number *, Index, Number *, Number *, Index, Index, Index,
                         EvalF, EvalG, EvalGradF, EvalJacG, EvalH);
  Fn fn = resolve<Fn>(kCreate);
  return fn ? fn(n, x_L, x_U, m, g_L, g_U, nele_jac, nele_hess, index_style, f, g, grad_f, jac_g, h)
            : nullptr;
}

void FreeIpoptProblem(Problem p) {
  if (auto fn = resolve<void (*)(Problem)>(kFree)) fn(p);
}

Bool AddIpoptStrOption(Problem p, const char *keyword, const char *value) {
  auto fn = resolve<Bool (*)(Problem, char *, char *)>(kStrOption);
  return fn ? fn(p, const_cast<char *>(keyword), const_cast<char *>(value)) : 0;
}

Bool AddIpoptNumOption(Problem p, const char *keyword, Number value) {
  auto fn = resolve<Bool (*)(Problem, char *, Number)>(kNumOption);
  return fn ? fn(p, const_cast<char *>(keyword), value) : 0;
}

Bool AddIpoptIntOption(Problem p, const char *keyword, Index value) {
  auto fn = resolve<Bool (*)(Problem, char *, Index)>(kIntOption);
  return fn ? fn(p, const_cast<char *>(keyword), value) : 0;
}

Bool OpenIpoptOutputFile(Problem p, const char *file, Index print_level) {
  auto fn = resolve<Bool (*)(Problem, char *, Index)>(kOutputFile);
  return fn ? fn(p, const_cast<char *>(file), print_level) : 0;
}

Bool SetIpoptProblemScaling(Problem p, Number obj_scaling, Number *x_scaling, Number *g_scaling) {
  auto fn = resolve<Bool (*)(Problem, Number, Number *, Number *)>(kScaling);
  return fn ? fn(p, obj_scaling, x_scaling, g_scaling) : 0;
}

Bool SetIntermediateCallback(Problem p, Intermediate cb) {
  auto fn = resolve<Bool (*)(Problem, Intermediate)>(kIntermediate);
  return fn ? fn(p, cb) : 0;
}

int IpoptSolve(Problem p, Number *x, Number *g, Number *obj, Number *mult_g, Number *mult_x_L,
               Number *mult_x_U, UserData ud) {
  using Fn = int (*)(Problem, Number *, Number *, Number *, Number *, Number *, Number *, UserData);
  Fn fn = resolve<Fn>(kSolve);
  return fn ? fn(p, x, g, obj, mult_g, mult_x_L, mult_x_U, ud) : kMissingSolveCode;
}

}  // namespace tarvo_ipopt

using namespace tarvo_ipopt;

int zqi_ipopt_loadlib(ZQmodel *model) {
  const char *var = std::getenv("TARVOAPI_IPOPT_LIB");
  if (module) return 0;
  // The host's own choice comes before the fixed names.
  const char *const candidates[] = {var ? var : "",     "/usr/lib/libipopt.so", "libipopt311.so",
                                    "libipopt309.so",   "libipopt305.so",       nullptr};
  dyn_search(kModule, kSearch, candidates, &module);
  const int v = model ? verbose(model) : 0;
  ZQlogmod(model, v, "ZQX| \n");
  if (module) {
    // Deleting an environment closes the library; the next solve opens it again.
    env_register_unload_hook([](ZQenv *) { zqi_ipopt_unloadlib(); }, 0);
    ZQlogmod(model, v, "ZQX| Loaded IPOPT libraries\n");
    return 0;
  }
  ZQlogmod(model, v, "ZQX| Error: failed to load IPOPT libraries\n");
  return ZQERR_EXTSOLVER_LOAD;
}

int zqi_ipopt_unloadlib() {
  if (!module) return 0;
  for (auto &slot : native) slot.store(nullptr, std::memory_order_release);
  if (dlclose(module) == 0) module = nullptr;
  dyn_print_err(kModule, "zqi_ipopt_unload_library", "library is unloaded. module=%lx\n",
                reinterpret_cast<unsigned long>(module));
  if (module) {
    std::fputs("\nError: Failed to unload IPOPT libraries\n", stdout);
    std::fflush(stdout);
    return ZQERR_INTERNAL_ERROR;
  }
  std::fputs("\nUnloaded IPOPT libraries\n", stdout);
  std::fflush(stdout);
  return 0;
}

// ---- Jacobian sizes ----

int zqi_ipopt_setup_jac(ZQmodel *model, IpoptUserData *rec) {
  if (model_is_linear(model)) {
    int n = 0;
    if (int rc = model_get_info(model, ZQ_IINFO_NUM_VARS, &n)) return rc;
    // The entries the column walk of the Jacobian callback lists.
    int nnz = 0;
    for (int j = 0; j < n; ++j) nnz += model->acol_len[j];
    rec->n_info[0] = nnz;
    rec->n_info[2] = n;
    rec->grad_cb = eval_grad_f_lp;
    rec->jac_cb = eval_jac_g_lp;
  } else {
    int total = 0, obj = 0;
    if (int rc = ZQgetJac(model, &total, &obj, nullptr, nullptr, nullptr, nullptr)) return rc;
    rec->n_info[0] = total - obj;
    rec->n_info[2] = obj;
    rec->grad_cb = eval_grad_f_nlp;
    rec->jac_cb = eval_jac_g_nlp;
  }
  const int size = rec->n_info[2] + rec->n_info[0];
  rec->jac_values = static_cast<double *>(std::calloc(std::max(size, 1), sizeof(double)));
  if (!rec->jac_values && size > 0) return ZQERR_OUT_OF_MEMORY;
  return 0;
}

// ---- Hessian of the Lagrangian ----

int zqi_ipopt_qcomp_coor(const int *a, const int *b, const IpoptUserData *rec) {
  const int ra = rec->entry_rows[*a], rb = rec->entry_rows[*b];
  if (ra != rb) return ra < rb ? -1 : 1;
  const int ca = rec->entry_cols[*a], cb = rec->entry_cols[*b];
  if (ca != cb) return ca < cb ? -1 : 1;
  return 0;
}

namespace {

// Carves the integer block into the record's arrays (N entries, m rows).
void carve_block(IpoptUserData *rec, int N, int m) {
  int *p = rec->hess_block;
  rec->entry_map = p, p += N;
  rec->hess_rows = p, p += N;
  rec->hess_cols = p, p += N;
  p += 2 * N;  // sort index
  rec->entry_rows = p, p += N;
  rec->entry_cols = p, p += N;
  rec->row_starts = p, p += m + 2;
  rec->row_lengths = p, p += m + 1;
  rec->row_order = p;
}

// Rows by decreasing entry count.
void order_rows(IpoptUserData *rec, int m) {
  for (int r = 0; r <= m; ++r) rec->row_lengths[r] = rec->row_starts[r + 1] - rec->row_starts[r];
  std::iota(rec->row_order, rec->row_order + m + 1, 0);
  std::stable_sort(rec->row_order, rec->row_order + m + 1,
                   [rec](int a, int b) { return rec->row_lengths[a] > rec->row_lengths[b]; });
}

// Merges equal coordinates into one Ipopt entry, sorted by (row, column).
int merge_entries(IpoptUserData *rec, int N) {
  int *index = rec->hess_cols + N;  // the sort index of the block
  std::iota(index, index + N, 0);
  std::sort(index, index + N,
            [rec](int a, int b) { return zqi_ipopt_qcomp_coor(&a, &b, rec) < 0; });
  int unique = 0;
  for (int k = 0; k < N; ++k) {
    const int e = index[k];
    if (k == 0 || zqi_ipopt_qcomp_coor(&index[k - 1], &e, rec) != 0) {
      rec->hess_rows[unique] = rec->entry_rows[e];
      rec->hess_cols[unique] = rec->entry_cols[e];
      ++unique;
    }
    rec->entry_map[e] = unique - 1;
  }
  return unique;
}

}  // namespace

int zqi_ipopt_setup2_hessian(ZQmodel *model, IpoptUserData *rec) {
  const int v = verbose(model);
  if (model_is_linear(model)) {
    ZQlogmod(model, v, "ZQX| Warning: Model is an LP. Hessian computations are turned off.\n");
    return 0;
  }
  constexpr int kExactHessianBit = 2;
  if (!(rec->n_info[5] & kExactHessianBit)) {
    ZQlogmod(model, v,
             "ZQX| Warning: Hessian computations are turned off. Solver will use "
             "approximations.\n");
    return 0;
  }
  int N = 0;
  if (int rc = ZQgetHess(model, &N, nullptr, nullptr, nullptr, nullptr, nullptr)) return rc;
  if (N == 0) {
    ZQlogmod(model, v, "ZQX| H(*) are all zero.\n");
    return 0;
  }
  ZQlogmod(model, v, "ZQX| Scanning the structure of H(*). (%d nonzeros)\n", N);
  const double start = ZQgetTic();
  const int m = rec->n_info[4];
  const size_t ints = 7 * static_cast<size_t>(N) + 3 * static_cast<size_t>(m) + 4;
  rec->hess_block = static_cast<int *>(std::calloc(ints, sizeof(int)));
  rec->hess_values = static_cast<double *>(std::calloc(N, sizeof(double)));
  if (!rec->hess_block || !rec->hess_values) return ZQERR_OUT_OF_MEMORY;
  carve_block(rec, N, m);
  if (int rc = ZQgetHess(model, nullptr, rec->row_starts, rec->entry_rows, rec->entry_cols,
                         nullptr, nullptr))
    return rc;
  order_rows(rec, m);
  rec->model_entries = N;
  rec->unique_count = rec->n_info[1] = merge_entries(rec, N);
  ZQlogmod(model, v,
           "ZQX| Computed the structure and inverse map of H(L). (%d nonzeros) (%.2f secs)\n",
           rec->n_info[1], ZQgetTic() - start);
  return 0;
}
