// Parameter records: start values, allocation, copies, the map from a
// parameter identifier to its live field, and the binding of descriptor lists
// to those fields.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>
#include <cstring>
#include <new>

#include "env/env.h"
#include "env/param_items.h"

namespace {

#include "env/param_defaults.inc"

enum EnvRecordKind {
  ENV_REC_SOLVER,
  ENV_REC_SPLEX,
  ENV_REC_BANDB,
  ENV_REC_NLP,
  ENV_REC_GOP,
  ENV_REC_IIS,
  ENV_REC_COMMON
};

struct EnvFieldRow {
  int id;
  EnvRecordKind rec;
  size_t offset;
  int width;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr EnvFieldRow kFields[] = {
#include "env/param_fields.inc"
};
#pragma GCC diagnostic pop

// The catalogue's identifiers by position, read only by the compiler.
constexpr PamItem kCatalogueIds[] = {
#include "env/param_catalogue.inc"
};
constexpr int kCatalogueIdRows = static_cast<int>(sizeof(kCatalogueIds) / sizeof(kCatalogueIds[0]));

// The catalogue's identifiers by position: a list whose rows carry these,
// in this order, is a copy of the catalogue (every environment's and
// model's list) and binds from the tables below with no search.
constexpr std::array<int, kCatalogueIdRows> kCatalogueIdOrder = [] {
  std::array<int, kCatalogueIdRows> ids{};
  for (int i = 0; i < kCatalogueIdRows; i++) ids[static_cast<size_t>(i)] = kCatalogueIds[i].xxx_id;
  return ids;
}();

// A catalogue row with a live field: where the row is and where its field is.
struct CatalogueBinding {
  int pos;        // position of the row in the catalogue
  int rec;        // EnvRecordKind of the field
  size_t offset;  // offset of the field in its record
};

// Rows with a live field of the given width (4 int, 8 double).
constexpr int bound_rows(int width) {
  int n = 0;
  for (int i = 0; i < kCatalogueIdRows; i++)
    for (const EnvFieldRow &r : kFields)
      if (r.id == kCatalogueIds[i].xxx_id && r.width == width) n++;
  return n;
}

template <int Width>
constexpr std::array<CatalogueBinding, bound_rows(Width)> bindings_of_width() {
  std::array<CatalogueBinding, bound_rows(Width)> b{};
  size_t k = 0;
  for (int i = 0; i < kCatalogueIdRows; i++)
    for (const EnvFieldRow &r : kFields)
      if (r.id == kCatalogueIds[i].xxx_id && r.width == Width)
        b[k++] = {i, static_cast<int>(r.rec), r.offset};
  return b;
}

// Integer and double fields apart, so the binding loops need no test of
// the width.
constexpr auto kIntBindings = bindings_of_width<4>();
constexpr auto kDoubleBindings = bindings_of_width<8>();

// The one-pass binding must give what the search gives: identifiers in
// strictly increasing order, and one field row per identifier.
constexpr bool bindings_sound() {
  for (int i = 1; i < kCatalogueIdRows; i++)
    if (kCatalogueIds[i - 1].xxx_id >= kCatalogueIds[i].xxx_id) return false;
  for (const EnvFieldRow &a : kFields) {
    int same = 0;
    for (const EnvFieldRow &b : kFields) same += a.id == b.id;
    if (same != 1) return false;
  }
  for (const EnvFieldRow &a : kFields)
    if (a.width != 4 && a.width != 8) return false;
  return true;
}
static_assert(bindings_sound(), "catalogue identifiers out of order or a field bound twice");

void env_defaults_SPPam(SPPam *p) {
  p->stoc_topopt = 0;
  p->stoc_reopt = 0;
  p->stoc_method = -1;
  p->stoc_deqopt = 0;
  p->stoc_deteq_type = -1;
  p->stoc_print_level = 2;
  p->lp_print_level = 0;
  p->mip_print_level = 0;
  p->stoc_iter_lim = -1;
  p->stoc_bucket_size = -1;
  p->stoc_max_numscens = 40000;
  p->internal_limit = 400000;
  p->stoc_share_begstage = -1;
  p->stoc_nodelp_prelevel = 0;
  p->stoc_nsample_stage = -1;
  p->stoc_nsample_spar = -1;
  p->stoc_rg_seed = 1031;
  p->stoc_calc_evpi = 1;
  p->stoc_debug_mask = 0;
  p->stoc_samp_cont_only = 0;
  p->stoc_varcontrol_method = 1;
  p->stoc_correlation_type = 0;
  p->stoc_wsbas = -1;
  p->stoc_ald_inner_iter_lim = 1000;
  p->stoc_ald_outer_iter_lim = 200;
  p->core_order_by_stage = 1;
  p->stoc_namedata_level = 0;
  p->stoc_map_mpi2lp = 0;
  p->internal_flag = 1;
  p->stoc_autoaggr = 1;
  p->stoc_benchmark_scen = -2;
  p->stoc_add_mpi = 0;
  p->stoc_elim_fxvar = 1;
  p->stoc_sbd_numcandid = -1;
  p->stoc_sbd_objcutflag = 1;
  p->stoc_sbd_maxcuts = -1;
  p->stoc_ds_subform = -1;
  p->stoc_num_threads = 0;
  p->stoc_deteq_nblocks = -1;
  p->internal_count = 4;
  p->stoc_relopttol = 1e-7;
  p->stoc_absopttol = 1e-7;
  p->stoc_time_lim = -1.0;
  p->feastol = 1e-7;
  p->stoc_rel_psteptol = 1e-8;
  p->stoc_rel_dsteptol = 1e-7;
  p->stoc_infbnd = 1e9;
  p->stoc_bigm = 1e8;
  p->stoc_ald_dual_steplen = 0.9;
  p->stoc_ald_primal_steplen = 0.5;
  p->stoc_ald_primal_feastol = 1e-4;
  p->stoc_ald_dual_feastol = 1e-4;
  p->stoc_sbd_objcutval = -1e30;
  std::strcpy(p->stoc_fmt_node_name, "_ND%06d");
  std::strcpy(p->stoc_fmt_scenario_name, "_SC%06d");
}

template <class T>
int alloc_record(T **out, void (*fill)(T *)) {
  *out = static_cast<T *>(std::calloc(1, sizeof(T)));
  if (!*out) return ZQERR_OUT_OF_MEMORY;
  if (fill) fill(*out);
  return 0;
}

template <class T>
int copy_record(const T *src, T **out) {
  *out = nullptr;
  if (!src) return 0;
  *out = static_cast<T *>(std::malloc(sizeof(T)));
  if (!*out) return ZQERR_OUT_OF_MEMORY;
  std::memcpy(*out, src, sizeof(T));
  return 0;
}

// Rows of kFields ordered by identifier, sorted when the library is
// compiled (sorting them at the first lookup cost a small solve's process
// more than binding its parameter lists does).
constexpr int kFieldRows = static_cast<int>(sizeof(kFields) / sizeof(kFields[0]));
constexpr std::array<EnvFieldRow, kFieldRows> kFieldsById = [] {
  std::array<EnvFieldRow, kFieldRows> v{};
  for (int i = 0; i < kFieldRows; i++) v[static_cast<size_t>(i)] = kFields[i];
  std::sort(v.begin(), v.end(),
            [](const EnvFieldRow &a, const EnvFieldRow &b) { return a.id < b.id; });
  return v;
}();

const std::array<EnvFieldRow, kFieldRows> &fields_by_id() { return kFieldsById; }

const EnvFieldRow *find_field(int id) {
  const auto &v = fields_by_id();
  auto it = std::lower_bound(v.begin(), v.end(), id,
                             [](const EnvFieldRow &r, int key) { return r.id < key; });
  return (it != v.end() && it->id == id) ? &*it : nullptr;
}

void *record_base(const EnvParamSet *set, EnvRecordKind rec) {
  switch (rec) {
    case ENV_REC_SOLVER:
      return set->solver;
    case ENV_REC_SPLEX:
      return set->splex;
    case ENV_REC_BANDB:
      return set->bandb;
    case ENV_REC_NLP:
      return set->nlp;
    case ENV_REC_GOP:
      return set->gop;
    case ENV_REC_IIS:
      return set->iis;
    case ENV_REC_COMMON:
      return set->common;
  }
  return nullptr;
}

}  // namespace

// Record allocators under the names the environment's constructor uses.
int ZQloadSolverPam(void *, SolverPam **out) { return alloc_record(out, env_defaults_SolverPam); }
int ZQloadSplexPam(void *, SplexPam **out) { return alloc_record(out, env_defaults_SplexPam); }
int ZQinitBandBPam(BandBPam **out) { return alloc_record(out, env_defaults_BandBPam); }
int ZQloadNLPPam(void *, NLPPam **out) { return alloc_record(out, env_defaults_NLPPam); }
int ZQinitGOPPam(GOPPam **out) { return alloc_record(out, env_defaults_GOPPam); }
int ZQinitIISPam(IISPam **out) { return alloc_record(out, env_defaults_IISPam); }
int ZQinitCommonPam(CommonPam **out) { return alloc_record(out, env_defaults_CommonPam); }
int ZQinitSPPam(SPPam **out) { return alloc_record(out, env_defaults_SPPam); }

// The interior-point part of SplexPam: built-in values, then the tolerances
// the interior-point layer reports as its own defaults when the environment
// has one (the adapter reads them by name).
int ZQloadIPMPam(ZQenv *env, SplexPam *p) {
  if (!p) return 0;
  p->ipm_tol_infeas = 1e-10;
  p->ipm_co_tol_infeas = 1e-10;
  p->ipm_tol_path = 1e-8;
  p->ipm_co_tol_pfeas = 1e-8;
  p->ipm_tol_pfeas = 1e-8;
  p->ipm_tol_rel_step = 0.9999;
  p->ipm_tol_psafe = 1.0;
  p->ipm_tol_dfeas = 1e-8;
  p->ipm_co_tol_dfeas = 1e-8;
  p->ipm_tol_dsafe = 1.0;
  p->ipm_tol_mu_red = 1e-16;
  p->ipm_co_tol_mu_red = 1e-8;
  p->ipm_basis_rel_tol_s = 1e-12;
  p->ipm_basis_tol_s = 1e-7;
  p->ipm_basis_tol_x = 1e-7;
  p->ipm_bi_lu_tol_rel_piv = 0.01;
  p->ipm_off_col_trh = 40;
  p->ipm_max_iterations = 1000;
  p->ipm_check_convexity = 1;
  if (env) ZQI_mosek_defpar(env, p);
  return 0;
}

EnvParamSet env_param_set(ZQenv *env) {
  EnvParamSet s{};
  if (!env) return s;
  s.solver = env->solverPam;
  s.splex = env->splexPam;
  s.bandb = env->bandbPam;
  s.nlp = env->nlpPam;
  s.gop = env->gopPam;
  s.iis = env->iisPam;
  s.common = env->commonPam;
  s.sp = env->spPam;
  return s;
}

void env_param_set_free(EnvParamSet *set) {
  if (!set) return;
  std::free(set->splex);
  std::free(set->bandb);
  std::free(set->nlp);
  std::free(set->gop);
  std::free(set->iis);
  std::free(set->solver);
  std::free(set->common);
  std::free(set->sp);
  *set = EnvParamSet{};
}

int env_param_set_alloc(EnvParamSet *out) {
  EnvParamSet s{};
  int rc = 0;
  if (!rc) rc = ZQloadSolverPam(nullptr, &s.solver);
  if (!rc) rc = ZQloadSplexPam(nullptr, &s.splex);
  if (!rc) rc = ZQinitBandBPam(&s.bandb);
  if (!rc) rc = ZQloadNLPPam(nullptr, &s.nlp);
  if (!rc) rc = ZQinitGOPPam(&s.gop);
  if (!rc) rc = ZQinitIISPam(&s.iis);
  if (!rc) rc = ZQinitCommonPam(&s.common);
  if (!rc) rc = ZQinitSPPam(&s.sp);
  if (rc) {
    env_param_set_free(&s);
    return rc;
  }
  ZQloadIPMPam(nullptr, s.splex);
  *out = s;
  return 0;
}

int env_param_set_copy(const EnvParamSet *src, EnvParamSet *dst) {
  EnvParamSet s{};
  int rc = 0;
  if (!rc) rc = copy_record(src->solver, &s.solver);
  if (!rc) rc = copy_record(src->splex, &s.splex);
  if (!rc) rc = copy_record(src->bandb, &s.bandb);
  if (!rc) rc = copy_record(src->nlp, &s.nlp);
  if (!rc) rc = copy_record(src->gop, &s.gop);
  if (!rc) rc = copy_record(src->iis, &s.iis);
  if (!rc) rc = copy_record(src->sp, &s.sp);
  if (rc) {
    env_param_set_free(&s);
    return rc;
  }
  *dst = s;
  return 0;
}

int env_param_storage(const EnvParamSet *set, int id, void **field, int *width) {
  if (!set) return ZQERR_ILLEGAL_NULL_POINTER;
  const EnvFieldRow *row = find_field(id);
  if (!row) {
    // The two fields with a branch but without a binding.
    if (id == ZQ_IPARAM_FIND_SYMMETRY_PRINT_LEVEL && set->bandb) {
      if (field) *field = &set->bandb->find_symmetry_print_level;
      if (width) *width = 4;
      return 0;
    }
    if (id == ZQ_DPARAM_LP_INFINITY && set->splex) {
      if (field) *field = &set->splex->lp_infinity;
      if (width) *width = 8;
      return 0;
    }
    return ZQERR_INFO_NOT_AVAILABLE;
  }
  char *base = static_cast<char *>(record_base(set, row->rec));
  if (!base) return ZQERR_INFO_NOT_AVAILABLE;
  if (field) *field = base + row->offset;
  if (width) *width = row->width;
  return 0;
}

namespace {
// Both the field rows (through fields_by_id) and a counted descriptor list
// are in identifier order, so one forward walk over the two binds every row:
// environment and model creation bind a few hundred rows each, and a search
// per row was a visible share of a small model's whole solve. An uncounted
// list is searched row by row.
int bind_by_walk(PamItem *items, int count, const EnvParamSet *set, bool withCommon) {
  int n = 0;
  int pos = 0;
  for (const EnvFieldRow &row : fields_by_id()) {
    const EnvFieldRow *r = &row;
    if (r->rec == ENV_REC_COMMON && !withCommon) continue;
    char *base = static_cast<char *>(record_base(set, r->rec));
    if (!base) continue;
    if (count <= 0) {
      if (ZQI_SetLocalPtrW(items, count, r->id, base + r->offset, r->width) == 0) n++;
      continue;
    }
    while (pos < count && items[pos].xxx_id < r->id) pos++;
    if (pos < count && items[pos].xxx_id == r->id) {
      env_item_bind(&items[pos], base + r->offset, r->width);
      n++;
    }
  }
  return n;
}

template <class T, size_t N>
int bind_rows(PamItem *items, const std::array<CatalogueBinding, N> &rows, char *const *bases) {
  int n = 0;
  for (const CatalogueBinding &b : rows) {
    char *base = bases[b.rec];
    if (!base) continue;
    // As env_item_bind does: the item takes the field's value.
    T *field = reinterpret_cast<T *>(base + b.offset);
    PamItem &it = items[b.pos];
    it.xxx_local = field;
    it.xxx_width = sizeof(T);
    it.xxx_val = *field;
    n++;
  }
  return n;
}

// A list with the catalogue's rows in the catalogue's order binds from the
// tables of bound rows; any other list by the walk above.
int bind_set(PamItem *items, int count, const EnvParamSet *set, bool withCommon) {
  if (count != kCatalogueIdRows) return bind_by_walk(items, count, set, withCommon);
  for (int i = 0; i < count; i++)
    if (items[i].xxx_id != kCatalogueIdOrder[static_cast<size_t>(i)])
      return bind_by_walk(items, count, set, withCommon);
  char *bases[ENV_REC_COMMON + 1];
  for (int k = 0; k <= ENV_REC_COMMON; k++)
    bases[k] = static_cast<char *>(record_base(set, static_cast<EnvRecordKind>(k)));
  if (!withCommon) bases[ENV_REC_COMMON] = nullptr;
  return bind_rows<int>(items, kIntBindings, bases) +
         bind_rows<double>(items, kDoubleBindings, bases);
}
}  // namespace

int ZQI_SetParEnvRef(ZQenv *env) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  EnvParamSet set = env_param_set(env);
  bind_set(env->AllPamItems, static_cast<int>(env->nPamItems), &set, true);
  return 0;
}

int env_bind_model_items(PamItem *items, int count, const EnvParamSet *set,
                         const EnvModelParamFields *mf) {
  if (!items || !set) return 0;
  int n = bind_set(items, count, set, false);
  if (mf) {
    struct {
      int id;
      void *p;
      int w;
    } rows[] = {{ZQ_IPARAM_OBJSENSE, mf->objSense, 4},
                {ZQ_DPARAM_OBJPRINTMUL, mf->objPrintMul, 8},
                {ZQ_IPARAM_SOL_REPORT_STYLE, mf->solReportStyle, 4},
                {ZQ_IPARAM_INSTRUCT_LOADTYPE, mf->instructLoadType, 4},
                {ZQ_IPARAM_STRING_LENLMT, mf->stringLenLimit, 4},
                {ZQ_IPARAM_USE_NAMEDATA, mf->useNameData, 4}};
    for (auto &r : rows)
      if (r.p && ZQI_SetLocalPtrW(items, count, r.id, r.p, r.w) == 0) n++;
  }
  return n;
}
