// The objective pool: further objectives of a linear or mixed-integer model
// with their rank, sense, tolerances and weight, and the solutions filed
// under each of them in the model's LP or MIP objective pool.
//
// Each objective is one entry of the pool's objective list: the entry's
// solution slots are the objective's solutions, its first auxiliary block is
// the attribute record below and its second the cost copy, so that the list
// is released with the pool.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "mip/pool/cutpool.h"
#include "model/objective_pool.h"
#include "model/results.h"
#include "model/structured_data.h"
#include "simplex/glp.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;  // 2^-52
// Placeholder rank that open_pool passes for the model's own objective before overwriting it with
// -1. The log line in ZQaddObjPool prints this value as -1.
constexpr int kNoRank = INT_MAX;
constexpr int kNameTooLong = 2061;

enum {
  kKeyRank = 11073,
  kKeyWeight = 11074,
  kKeySense = 11075,
  kKeyRelTol = 11076,
  kKeyAbsTol = 11077,
  kKeyTarget = 11078,
  kKeyPObj = 11201,
  // Shares one field, objval, with kKeyPObj in both the setter and the getter, so writing either
  // key changes what the other reads.
  kKeyMipObj = 11301,
};

// Attribute record of one objective. It comes from calloc and is released with free, without
// constructor or destructor, so its members must stay plain data for which zero bytes are a valid
// start.
struct objpool_obj {
  int sense;
  int rank;
  char name[33];
  // After append_objective, objval and weight are 0 until set by key. The fields abstol and target
  // also stay 0 for an LP pool, while a MIP pool starts with the absolute tolerance parameter and
  // a target of -1.
  double objval, weight, abstol, scale, reltol, target;
  int word1, word2;  // kept for the pool solve
  double constant;   // minus the objective's constant, signed like the costs
};

// The cast holds for entries built by append_objective, which puts the record in aux1 and the
// costs in aux2. The index is not checked here; callers get a valid k from pick_pool or from the
// entry count.
objpool_obj *obj_at(KKT_objlist *l, int k) {
  return static_cast<objpool_obj *>(l->entries[k].aux1);
}
double *cost_at(KKT_objlist *l, int k) { return static_cast<double *>(l->entries[k].aux2); }
int nobjs(const KKT_objlist *l) { return l ? l->nentries : 0; }

// Returns the default itself on failure instead of v, so the result does not depend on what the
// failed call left in v.
double dparam(ZQmodel *m, int id, double dflt) {
  double v = dflt;
  if (model_get_dou_param(m, id, &v) != 0) return dflt;
  return v;
}

// The relative-tolerance rule: -1 takes the MIP parameter, tiny values
// become 2^-52; 0 or 2024 when the result is not inside (0, 1).
int fix_reltol(ZQmodel *m, double &tol) {
  // Examples: -1 with a parameter of 1e-4 gives 1e-4, 0 gives 2^-52, and both 1 and -0.5 are
  // refused. The order matters: a parameter of 0 taken here is still raised to 2^-52 by the next
  // step. A NaN fails both final comparisons and is refused.
  if (std::fabs(tol + 1.0) <= kEps) tol = dparam(m, ZQ_DPARAM_MIP_RELOPTTOL, kEps);
  if (std::fabs(tol) < kEps) tol = kEps;
  return tol > 0.0 && tol < 1.0 ? 0 : ZQERR_PARAMETER_OUT_OF_RANGE;
}

// The pool used by the attribute operations: LP first, else MIP.
int pick_pool(ZQmodel *m, int k, KKT **out) {
  // The choice rests on the pool's existence, not its content: an LP pool without objectives
  // yields the empty-pool error even when a MIP pool has some. On success the list is non-null and
  // k is a valid entry, so callers index without further checks; on failure *out is untouched.
  KKT *p = m->kkt_objpool_lp ? m->kkt_objpool_lp : m->kkt_objpool_mip;
  if (!p) return ZQERR_INFO_NOT_AVAILABLE;
  if (nobjs(p->objlist) == 0) return ZQERR_SOLPOOL_EMPTY;
  if (k < 0 || k >= p->objlist->nentries) return ZQERR_INDEX_OUT_OF_RANGE;
  *out = p;
  return 0;
}

// Files a copy of cost as the last entry of the list. The caller must have set up p->objlist, and
// cost must hold nvars values. On failure the entry count is unchanged, so a half-built objective
// is never visible.
int append_objective(ZQmodel *m, KKT *p, const double *cost, int sense, int rank, double reltol,
                     bool mip) {
  KKT_objlist *l = p->objlist;
  const int n = m->nvars;
  // Room grows by 10 entries: it is the entry count rounded up to tens.
  if (l->nentries % 10 == 0) {
    // With 10 entries the array grows to 20 and the ten new slots are zeroed. If removals bring
    // the count back to 10, the same branch runs again and the entries in use are kept by realloc.
    const int ncap = l->nentries + 10;
    void *q = std::realloc(l->entries, sizeof(KKT_objlist_entry) * static_cast<size_t>(ncap));
    if (!q) return ZQERR_OUT_OF_MEMORY;
    l->entries = static_cast<KKT_objlist_entry *>(q);
    std::memset(l->entries + l->nentries, 0, sizeof(KKT_objlist_entry) * 10);
  }
  objpool_obj *o = static_cast<objpool_obj *>(std::calloc(1, sizeof(objpool_obj)));
  double *c = struct_alloc<double>(n);
  if (!o || !c) {
    std::free(o), std::free(c);
    return ZQERR_OUT_OF_MEMORY;
  }
  // Costs are stored in the model's sense so that every level can be evaluated the same way. In a
  // model of sense 1, an objective of sense -1 with cost 3 is stored as -3.
  const double sign = sense == m->objsense ? 1.0 : -1.0;
  double logsum = 0;
  int cnt = 0;
  for (int j = 0; j < n; ++j) {
    c[j] = sign * cost[j];
    if (std::fabs(cost[j]) > kEps) {
      logsum += std::log(std::fabs(cost[j]));
      ++cnt;
    }
  }
  o->sense = sense;
  o->rank = rank;
  // Geometric mean of the cost magnitudes above 2^-52: costs 1, 0 and 100 give exp((ln 1 + ln 100)
  // / 2) = 10. An objective without such a cost gets 1, which avoids dividing by zero. Re-signing
  // the costs later leaves this value correct.
  o->scale = cnt ? std::exp(logsum / cnt) : 1.0;
  o->reltol = reltol;
  if (mip) {
    o->abstol = dparam(m, ZQ_DPARAM_MIP_ABSOPTTOL, 0.0);
    o->target = -1;
  }
  // From here the list owns both blocks. Clearing the entry first gives it no solutions and null
  // refs and slots.
  KKT_objlist_entry &e = l->entries[l->nentries];
  e = KKT_objlist_entry{};
  e.aux1 = o;
  e.aux2 = c;
  ++l->nentries;
  // This word mirrors the entry count; ZQremObjPool updates it too, and other code that changes
  // nentries has to do the same.
  l->word_b = l->nentries;
  return 0;
}

// A pool without objectives (also one that other code created to hold
// solutions) first takes the model's own objective as entry 0.
int open_pool(ZQmodel *model, KKT *&slot, bool mip, double reltol) {
  if (slot && slot->objlist && slot->objlist->nentries > 0) return 0;
  int rc = 0;
  KKT *p = slot ? slot : KKT_create_pool(model, mip ? 5 : 1, &rc);
  if (!p || rc) {
    // A pool created here is still private to this call and must be deleted on failure. One that
    // came in through slot belongs to the model and is left alone.
    if (p && p != slot) KKT_delete(p, -1);
    return rc ? rc : ZQERR_OUT_OF_MEMORY;
  }
  if (!p->objlist) p->objlist = static_cast<KKT_objlist *>(std::calloc(1, sizeof(KKT_objlist)));
  if (!p->objlist) {
    if (p != slot) KKT_delete(p, -1);
    return ZQERR_OUT_OF_MEMORY;
  }
  p->sol_cb = mip ? cbObjPoolLoadMipSol : cbObjPoolLoadSol;
  const size_t n2 = 2 * static_cast<size_t>(std::max(model->nvars, 1));
  // The null checks keep buffers that an existing pool already has, including those left by an
  // earlier opening that failed partway.
  if (!p->objlist->aux[0]) p->objlist->aux[0] = struct_alloc<int>(n2, true);  // cut terms
  if (!p->objlist->aux[1]) p->objlist->aux[1] = struct_alloc<double>(n2, true);
  if (!p->objlist->cutpool) p->objlist->cutpool = cp_create();
  if (!p->objlist->aux[0] || !p->objlist->aux[1] || !p->objlist->cutpool ||
      (rc = append_objective(model, p, model->cost, model->objsense, kNoRank, reltol, mip))) {
    if (p != slot) KKT_delete(p, -1);
    return rc ? rc : ZQERR_OUT_OF_MEMORY;
  }
  p->objlist->ncols = model->nvars;
  objpool_obj *own = obj_at(p->objlist, 0);
  // Explicitly added ranks must be positive, so -1 keeps the model's own objective apart from
  // them.
  own->rank = -1;
  if (mip) {
    own->abstol = dparam(model, ZQ_DPARAM_MIP_ABSOPTTOL, 0.0);
    // The reltol argument belongs to the objective being added. Entry 0 of a MIP pool takes the
    // model's parameter instead, with the argument as fallback.
    own->reltol = dparam(model, ZQ_DPARAM_MIP_RELOPTTOL, reltol);
  }
  // Stored last, so a failed opening never leaves the model pointing at a deleted pool.
  slot = p;
  return 0;
}

}  // namespace

// Adds one objective, creating the pool on first use. On a fresh pool the model's own objective
// becomes entry 0 and this one entry 1. Models with nonlinear, quadratic-constraint, cone or
// semidefinite parts are refused.
extern "C" ZQ_API int ZQaddObjPool(ZQmodel *model, const double *cost, int sense, int rank,
                                   double reltol) {
  if (!model || !cost) return ZQERR_ILLEGAL_NULL_POINTER;
  if (rank <= 0) return model_fail(model, ZQERR_PARAMETER_OUT_OF_RANGE);
  if (model->nnlp_nnz > 0 || model->nnlp_obj_nnz > 0 || model->nqc_nnz > 0 || model->ncones > 0 ||
      model->nPOSD > 0)
    return model_fail(model, ZQERR_NOT_SUPPORTED);
  if (sense != 1 && sense != -1) return model_fail(model, ZQERR_PARAMETER_OUT_OF_RANGE);
  if (int rc = fix_reltol(model, reltol)) return model_fail(model, rc);
  int ints = 0;
  // A null vartype ends the loop at once and the model counts as continuous. One column of another
  // type than 'C' is enough to select the MIP pool.
  for (int j = 0; j < model->nvars && model->vartype; ++j) ints += model->vartype[j] != 'C';
  const bool mip = ints > 0;
  KKT *&slot = mip ? model->kkt_objpool_mip : model->kkt_objpool_lp;
  // The function has C linkage, so an allocation failure is turned into an error code instead of
  // leaving as an exception.
  try {
    if (slot && (slot->flags & KKT_FLAG_FULL)) return model_fail(model, ZQERR_SOLPOOL_FULL);
    if (int rc = open_pool(model, slot, mip, reltol)) return model_fail(model, rc);
    // The filed cost vectors have one entry per column of that time.
    if (slot->objlist->ncols != model->nvars) return model_fail(model, ZQERR_BAD_MODEL);
    if (int rc = append_objective(model, slot, cost, sense, rank, reltol, mip))
      return model_fail(model, rc);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  int level = 0;
  ZQI_get_base_printlevel(model, &level);
  if (level >= 3) {
    const int k = slot->objlist->nentries - 1;
    const objpool_obj *o = obj_at(slot->objlist, k);
    ZQlogmod(model, 1, "\nAdded obj %d, rank:%d, wgt:%g, abstol:%g, reltol:%g, sense:%d", k,
             o->rank == kNoRank ? -1 : o->rank, o->weight, o->abstol, o->reltol, o->sense);
  }
  return 0;
}

// Files objectives 1 to nobjs - 1 with their index as rank. The costs are nobjs rows of nvars
// values, but row 0 is not read: entry 0 copies the model's own cost vector. Fewer than two
// objectives is a success that creates no pool.
int objpool_load_objectives(ZQmodel *model, int nobjs, const double *costs,
                             const double *constants, const int *senses) {
  if (!model || nobjs < 2) return 0;
  if (!costs || !constants || !senses) return ZQERR_ILLEGAL_NULL_POINTER;
  const int n = model->nvars;
  int ints = 0;
  for (int j = 0; j < n && model->vartype; ++j) ints += model->vartype[j] != 'C';
  const bool mip = ints > 0;
  KKT *&slot = mip ? model->kkt_objpool_mip : model->kkt_objpool_lp;
  // The pool is filed fresh with the model: one left from other data would
  // mix objectives of another column set.
  if (slot && slot->objlist && slot->objlist->nentries > 0) return ZQERR_INTERNAL_ERROR;
  // The value -1 makes fix_reltol take the MIP parameter, since this interface carries no
  // tolerance of its own.
  double reltol = -1;
  if (int rc = fix_reltol(model, reltol)) return rc;
  try {
    if (int rc = open_pool(model, slot, mip, reltol)) return rc;
    for (int k = 1; k < nobjs; ++k)
      if (int rc = append_objective(model, slot, costs + static_cast<size_t>(k) * n, senses[k], k,
                                    reltol, mip))
        return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int k = 0; k < nobjs; ++k) {
    objpool_obj *o = obj_at(slot->objlist, k);
    // A constant of 5 is kept as -5 when the objective has the model's sense, and as 5 when it has
    // the opposite one. Entry 0 is included, using constants[0] and senses[0].
    o->constant = (senses[k] == model->objsense ? 1.0 : -1.0) * -constants[k];
  }
  return 0;
}

// Null outputs are skipped. The cost pointer refers to the pool's own array, signed in the model's
// sense, and is valid until the objective is removed or the pool freed.
int objpool_get_objective(ZQmodel *model, int k, int *sense, double *constant, double *scale,
                          const double **cost) {
  KKT *p = nullptr;
  if (int rc = pick_pool(model, k, &p)) return rc;
  const objpool_obj *o = obj_at(p->objlist, k);
  if (sense) *sense = o->sense;
  if (constant) *constant = o->constant;
  if (scale) *scale = o->scale;
  if (cost) *cost = cost_at(p->objlist, k);
  return 0;
}

extern "C" ZQ_API int ZQremObjPool(ZQmodel *model, int k) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  KKT *p = nullptr;
  if (int rc = pick_pool(model, k, &p)) return model_fail(model, rc);
  KKT_objlist *l = p->objlist;
  KKT_objlist_entry &e = l->entries[k];
  // The entry owns these four blocks, and they must go before the move below overwrites the
  // pointers to them.
  std::free(e.refs), std::free(e.slots), std::free(e.aux1), std::free(e.aux2);
  // Later objectives move down by one: removing entry 1 of 4 moves two entries, and the former
  // entry 2 is then addressed as 1.
  std::memmove(l->entries + k, l->entries + k + 1,
               sizeof(KKT_objlist_entry) * static_cast<size_t>(l->nentries - k - 1));
  --l->nentries;
  // After the move the last slot still holds the same pointers as its neighbour; clearing it
  // prevents a second release.
  l->entries[l->nentries] = KKT_objlist_entry{};
  l->word_b = l->nentries;
  return 0;
}

extern "C" ZQ_API int ZQfreeObjPool(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // Binds to the model's field itself, so the assignment below clears it. One call releases one
  // pool, the LP pool when both exist.
  KKT *&slot = model->kkt_objpool_lp ? model->kkt_objpool_lp : model->kkt_objpool_mip;
  if (slot) {
    KKT_delete(slot, -1);
    slot = nullptr;
  }
  return 0;
}

extern "C" ZQ_API int ZQsetObjPoolName(ZQmodel *model, int k, const char *name) {
  if (!model || !name) return ZQERR_ILLEGAL_NULL_POINTER;
  if (std::strlen(name) > 32) return model_fail(model, kNameTooLong);
  KKT *p = nullptr;
  if (int rc = pick_pool(model, k, &p)) return model_fail(model, rc);
  objpool_obj *o = obj_at(p->objlist, k);
  // A name of exactly 32 characters gets no terminator from strncpy; the zeroed 33rd byte supplies
  // it.
  std::memset(o->name, 0, sizeof o->name);
  std::strncpy(o->name, name, 32);
  return 0;
}

// Writes one attribute of objective k. The value arrives as a double, and the integer attributes
// are truncated toward zero, so a rank of 2.7 becomes 2.
extern "C" ZQ_API int ZQsetObjPoolParam(ZQmodel *model, int k, int key, double value) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  KKT *p = nullptr;
  if (int rc = pick_pool(model, k, &p)) return model_fail(model, rc);
  objpool_obj *o = obj_at(p->objlist, k);
  switch (key) {
    case kKeyRank:
      o->rank = static_cast<int>(value);
      return 0;
    case kKeyWeight:
      o->weight = value;
      return 0;
    case kKeyTarget:
      o->target = value;
      return 0;
    case kKeyPObj:
    case kKeyMipObj:
      o->objval = value;
      return 0;
    case kKeySense: {
      const int s = static_cast<int>(value);
      if (s != 1 && s != -1) return model_fail(model, ZQERR_PARAMETER_OUT_OF_RANGE);
      // The costs are stored in the model's sense: a new sense re-signs them.
      if (s != o->sense) {
        double *c = cost_at(p->objlist, k);
        for (int j = 0; j < model->nvars; ++j) c[j] = -c[j];
      }
      o->sense = s;
      return 0;
    }
    case kKeyRelTol: {
      double tol = value;
      if (int rc = fix_reltol(model, tol)) return model_fail(model, rc);
      o->reltol = tol;
      // Entry 0 is filed as the model's own objective, so its tolerances are passed on to the
      // model's MIP parameters as well.
      if (k == 0) ZQsetModelDouParameter(model, ZQ_DPARAM_MIP_RELOPTTOL, tol);
      return 0;
    }
    case kKeyAbsTol:
      if (value < 0) return model_fail(model, ZQERR_PARAMETER_OUT_OF_RANGE);
      o->abstol = value;
      if (k == 0) ZQsetModelDouParameter(model, ZQ_DPARAM_MIP_ABSOPTTOL, value);
      return 0;
    default:
      return model_fail(model, ZQERR_PARAMETER_OUT_OF_RANGE);
  }
}

extern "C" ZQ_API int ZQsetObjPoolInfo(ZQmodel *model, int k, int key, double value) {
  return ZQsetObjPoolParam(model, k, key, value);
}

// Errors are returned directly here, without the model_fail call that the setter makes.
extern "C" ZQ_API int ZQgetObjPoolParam(ZQmodel *model, int k, int key, double *value) {
  if (!model || !value) return ZQERR_ILLEGAL_NULL_POINTER;
  KKT *p = nullptr;
  if (int rc = pick_pool(model, k, &p)) return rc;
  const objpool_obj *o = obj_at(p->objlist, k);
  switch (key) {
    case kKeyRank:
      *value = o->rank;
      return 0;
    case kKeySense:
      *value = o->sense;
      return 0;
    case kKeyWeight:
      *value = o->weight;
      return 0;
    case kKeyRelTol:
      *value = o->reltol;
      return 0;
    case kKeyAbsTol:
      *value = o->abstol;
      return 0;
    case kKeyPObj:
    case kKeyMipObj:
      *value = o->objval;
      return 0;
    default:
      return ZQERR_PARAMETER_OUT_OF_RANGE;
  }
}

extern "C" ZQ_API int ZQgetObjPoolInfo(ZQmodel *model, int k, int key, double *value) {
  return ZQgetObjPoolParam(model, k, key, value);
}

extern "C" ZQ_API int ZQgetObjPoolNumSol(ZQmodel *model, int k, int *count) {
  if (!model || !count) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->kkt_objpool_lp && !model->kkt_objpool_mip) return ZQERR_INFO_NOT_AVAILABLE;
  int rc = 0;
  // With both pools present the MIP pool is read last and decides the return code. A negative k
  // asks for the total of the pool, while k from 0 up asks for one objective.
  for (KKT *p : {model->kkt_objpool_lp, model->kkt_objpool_mip}) {
    if (!p) continue;
    rc = 0;
    const int nobj = nobjs(p->objlist);
    if (nobj == 0)
      rc = ZQERR_SOLPOOL_EMPTY;
    else if (k >= nobj)
      rc = ZQERR_INDEX_OUT_OF_RANGE;
    else
      *count = k < 0 ? p->count : p->objlist->entries[k].count;
  }
  return rc;
}

namespace {

// Makes the LP block's basis square: m basics over columns and rows.
void square_basis(ZQmodel *m) {
  ZQsol *s = m->sol;
  if (!s || !s->cbas || !s->rbas) return;
  int lp_level = 0;
  model_get_int_param(m, ZQ_IPARAM_LP_PRINTLEVEL, &lp_level);
  const bool say = lp_level > 3;
  const int n = m->nvars, rows = m->ncons;
  int nb = 0;
  for (int j = 0; j < n; ++j) nb += s->cbas[j] >= 0;
  for (int i = 0; i < rows; ++i) nb += s->rbas[i] >= 0;
  if (nb < rows) {
    if (say)
      ZQlogmod(m, 1, "\nWarning: Adding %d artificial variables to resident basis.", rows - nb);
    // This always reaches the target, because the nonbasic rows number at least rows - nb. With 5
    // rows and 3 basics, two nonbasic rows become basic.
    for (int i = 0; i < rows && nb < rows; ++i)
      if (s->rbas[i] < 0) s->rbas[i] = i, ++nb;
    return;
  }
  if (nb == rows) return;
  if (say) ZQlogmod(m, 1, "\nWarning: Removing %d extra basics from resident basis.", nb - rows);
  const double feas = dparam(m, ZQ_DPARAM_SOLVER_FEASTOL, 1e-7);
  // Columns resting on a bound go first, since calling them nonbasic there agrees with their
  // value. The lower bound is tested first, so a fixed column ends up at its lower bound.
  for (int j = 0; j < n && nb > rows; ++j) {
    if (s->cbas[j] < 0) continue;
    if (std::fabs(s->x[j] - m->lb[j]) <= feas) {
      s->cbas[j] = ZQ_BASTYPE_ATLO, --nb;
    } else if (std::fabs(s->x[j] - m->ub[j]) <= feas) {
      s->cbas[j] = ZQ_BASTYPE_ATUP, --nb;
    }
  }
  if (nb <= rows) return;
  if (say)
    ZQlogmod(m, 1, "\nCritical: Failed to remove %d extra basics from resident basis.", nb - rows);
  const double opt = dparam(m, ZQ_DPARAM_SOLVER_OPTTOL, 1e-7);
  // The second pass also takes columns away from their bounds: those with a reduced cost near zero
  // first qualify, and other columns with a finite bound become superbasic.
  for (int j = 0; j < n && nb > rows; ++j) {
    if (s->cbas[j] < 0) continue;
    const bool free_col = m->lb[j] <= -ZQ_INFINITY && m->ub[j] >= ZQ_INFINITY;
    if (std::fabs(s->dj[j]) < opt) {
      s->cbas[j] = free_col ? ZQ_BASTYPE_FNUL : ZQ_BASTYPE_ATLO, --nb;
    } else if (!free_col) {
      s->cbas[j] = ZQ_BASTYPE_SBAS, --nb;
    }
  }
}

}  // namespace

// With objectives in the pool, j counts the solutions of objective k and is translated to a pool
// slot. Without them k is ignored and j is the pool slot itself.
extern "C" ZQ_API int ZQloadSolutionAt(ZQmodel *model, int k, int j) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  KKT *p = model->kkt_objpool_lp ? model->kkt_objpool_lp : model->kkt_objpool_mip;
  if (!p) return ZQERR_INFO_NOT_AVAILABLE;
  const bool lp = p == model->kkt_objpool_lp;
  KKT_objlist *l = p->objlist;
  int slot = j;
  ZQsol *filed = nullptr;
  if (nobjs(l) > 0) {
    // Passing this check also means the objective has at least one solution, which the count - 1
    // index below depends on.
    if (k < 0 || k >= l->nentries || j < 0 || j >= l->entries[k].count)
      return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
    slot = l->entries[k].slots[j];
    if (lp) filed = static_cast<ZQsol *>(l->entries[k].refs[l->entries[k].count - 1]);
  } else {
    if (j < 0 || j >= p->count) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
    if (lp && p->lp_blocks) filed = p->lp_blocks[p->count - 1];
  }
  if (!lp) return KKT_load_kkt2mipsol(model, p, slot);
  if (int rc = KKT_load_kkt2sol(model, p, slot)) return rc;
  if (filed && model->sol) {
    model->sol->model_status = filed->model_status;
    model->sol->primal_status = filed->primal_status;
    model->sol->pobj = filed->pobj;
    model->sol->dobj = filed->dobj;
  }
  // Has to follow the load, because it corrects the basis now held in the model's solution block.
  if (nobjs(l) > 0) square_basis(model);
  return 0;
}

// Installed by open_pool on MIP pools. It files nothing and reports 0 additions.
int cbObjPoolLoadMipSol(ZQmodel *, int, double, int *added) {
  if (added) *added = 0;
  return 0;
}

namespace {

// Makes room for n + m + 1 values in each of the callback's three buffers.
bool grow_sol_work(KKT_objlist *l, int need) {
  if (l->sol_work_alloc >= need) return true;
  for (int b = 2; b <= 4; ++b) {
    void *q = std::realloc(l->aux[b], sizeof(double) * static_cast<size_t>(need));
    if (!q) return false;
    l->aux[b] = q;
  }
  // Recorded after all three buffers have grown. If one realloc fails, the old size stands and the
  // next call asks for the full size again.
  l->sol_work_alloc = need;
  return true;
}

// Puts the work record's current point into the LP block: primal values,
// slacks, statuses (a fixed column of the record sits at its lower bound)
// and the objective value of `cost` (plus `constant`). Duals are left as
// the simplex installed them.
void install_point(ZQmodel *m, const glp *g, const double *full, const double *cost,
                   double constant, bool optimal) {
  ZQsol *s = m->sol;
  const int n = m->nvars, rows = m->ncons;
  double obj = constant;
  for (int j = 0; j < n; ++j) {
    s->x[j] = full[j];
    obj += cost[j] * full[j];
    if (s->cbas) s->cbas[j] = g->cbas[j] == -4 ? ZQ_BASTYPE_ATLO : g->cbas[j];
  }
  // Reads the primal values just written, so it must come after the column loop.
  results_eval_slacks(m, s->x, s->slack);
  for (int i = 0; i < rows && s->rbas; ++i) {
    // The record keeps column statuses first and row statuses after them, so row i is at n + i.
    const int st = g->cbas[n + i];
    s->rbas[i] = st == -4 ? ZQ_BASTYPE_ATLO : st;
  }
  // Both objective fields get the value of this cost vector at the point. A stored cost of -3 with
  // x = 2 and constant 0 gives -6, the value in the model's sense.
  s->pobj = s->dobj = obj;
  s->primal_status = s->model_status = optimal ? ZQ_STATUS_BASIC_OPTIMAL : ZQ_STATUS_FEASIBLE;
  s->basic_status = ZQ_STATUS_LOADED;
}

}  // namespace

// Files the simplex record's current point, once per active objective level or once for the
// model's own objective when the list is empty. A missing or mismatched record or an unusable
// point returns 0 with nothing added, so the caller sees no error.
int cbObjPoolLoadSol(ZQmodel *model, int, double, int *added) {
  if (added) *added = 0;
  if (!model || !model->glp_) return 0;
  glp *g = model->glp_;
  KKT *p = model->kkt_objpool_lp;
  const int n = model->nvars, rows = model->ncons;
  // A record built for other dimensions does not describe this model.
  if (!p || !p->objlist || g->n != n || g->m != rows) return 0;
  KKT_objlist *l = p->objlist;
  if (l->nentries > 0 && l->ncols != n) return 0;  // objectives of another column set
  if (!grow_sol_work(l, n + rows + 1)) return ZQERR_OUT_OF_MEMORY;
  double *full = static_cast<double *>(l->aux[2]);
  int npinf = 0;
  zqi_calc_primal(g, full, 0, &npinf);
  // Checked before the solution block is touched, so a point with an infinite or NaN value leaves
  // the model's solution as it was.
  for (int j = 0; j < n + rows; ++j)
    if (!std::isfinite(full[j])) return 0;
  if (!model->sol || model->sol->ncols_alloc < n || model->sol->nrows_alloc < rows ||
      !model->sol->x || (rows > 0 && !model->sol->slack)) {
    if (ZQallocateSolution(model) != 0 || !model->sol->x) return 0;
  }
  ZQsol *s = model->sol;
  const bool optimal = (p->flags & KKT_FLAG_OPTIMAL) != 0;
  const double iters = g->iterbase + g->iter;
  if (l->nentries == 0) {
    install_point(model, g, full, model->cost, model->objconst, optimal);
    int got = 0;
    if (int rc = KKT_add_sol2pool(model, 0, s, l, &got)) return rc;
    if (added) *added = got;
    if (got) {
      s->sim_iter = iters;
      ZQlogmod(model, 1,
               "\nPoolSize:%d,  Obj.Level:%d, SolId:%3d, ObjVal=%16.7f, iter=%g, nfrac=%d ",
               p->count, 0, p->count - 1, s->pobj, s->sim_iter, zqi_count_frac(g));
    }
    return 0;
  }
  // Bounded by both counts, so a level setting larger than the list cannot index past the filed
  // objectives.
  const int levels = std::min(l->nlevels, l->nentries);
  for (int k = 0; k < levels; ++k) {
    // The point is the same at each level; what changes is the cost vector, and with it the
    // objective value handed to the pool. The model's constant applies at level 0, where open_pool
    // files the model's own objective.
    install_point(model, g, full, cost_at(l, k), k == 0 ? model->objconst : 0.0, optimal);
    int got = 0;
    if (int rc = KKT_add_sol2pool(model, k, s, l, &got)) return rc;
    if (added) *added = got;
    if (got) {
      s->sim_iter = iters;
      ZQlogmod(model, 1,
               "\ncbObjPoolLoad| Size:%d,  Obj.Level:%d, SolId:%3d, ObjVal=%16.7f, iter=%g ",
               p->count, k, l->entries[k].count, s->pobj, s->sim_iter);
    }
  }
  return 0;
}
