// Information from inside a progress callback and after a solve. Every
// answer comes from ZQgetInfo, adjusted by the counters of the inner solver
// that is actually running: a MIP search counts the iterations of its LP
// solves apart, multistart its local solves, an IIS analysis its solves.
#include <algorithm>
#include <climits>
#include <cstring>

#include "model/external_solver.h"
#include "model/results.h"
#include "stoch/spdata.h"
#include "stoch/stoc_info.h"
#include "optimize/mosek.h"

namespace {

// Answers information requests by item number, writing an int or a double to an untyped result
// according to the item. ZQgetCallbackInfo takes the model's stored value and lets adjust add or
// substitute what the inner solvers have counted so far. ZQgetQuickbackInfo serves the general
// items 11700 to 11712 by choosing a table for the solver that is running and reading that
// solver's own items. When nothing runs it hands over to ZQgetFinalInfo, which chooses by the
// results the model holds. Adjustments nest: a count may ask for an inner count at the same
// location, which is adjusted in turn.
constexpr int kNA = ZQERR_INFO_NOT_AVAILABLE;

// Run states of the model, read from its parameter copies and markers.
struct Running {
  // The flags are independent and several can hold at once, since one solver runs inside another.
  // Code that needs a single answer must test them from the outermost solver inwards.
  bool mip, bnp, nlp, msw, dual, lp, ipm, gop, iis, ius, presolve, external;
};

bool iis_run_flag(const ZQmodel *m) { return m && model_in_iis(m); }

Running running(const ZQmodel *m) {
  const SplexPam *s = m->SplexPam_;
  // Starts with all flags false, so a model without a parameter block reports only the states read
  // from the model itself.
  Running r{};
  if (s) {
    r.mip = s->inMIP;
    r.bnp = s->inBNP;
    r.nlp = s->inNLPsub;
    r.msw = s->inMultistart;
    r.dual = s->inDual;
    r.lp = s->inLP;
    r.external = m->ext_model && s->splex_use_external;
  }
  r.ipm = m->ipm_running;
  r.gop = model_in_gop(m);
  // A sub-model solved during the analysis has no iisinfo of its own, so the parent is asked too.
  // iis and ius share one run flag and differ only in which record exists; both can therefore be
  // true.
  r.iis = (m->iisinfo && iis_run_flag(m)) ||
          (m->parent && m->parent->iisinfo && iis_run_flag(m->parent));
  r.ius = (m->iusinfo && iis_run_flag(m)) ||
          (m->parent && m->parent->iusinfo && iis_run_flag(m->parent));
  r.presolve = m->presolve_running == 1;
  return r;
}

// This one test decides how results are read and written throughout: type 8 is a double and
// anything else is handled as an int.
bool is_double_item(int item) { return results_info_type(item) == 8; }

// An 8-byte zeroed temporary read as the item's type.
struct Temp {
  // Aligned for a double because the query functions write through this buffer as the item's own
  // type. Starting from zero makes an item that was not written read as 0.
  alignas(double) unsigned char raw[256] = {};
  double value(int item) const {
    if (is_double_item(item)) {
      // Copying the bytes out avoids reading a char array through a pointer of another type.
      double d;
      std::memcpy(&d, raw, sizeof d);
      return d;
    }
    int i;
    std::memcpy(&i, raw, sizeof i);
    return i;
  }
};

// Converting a double outside the int range is undefined in C++, so the limits are tested first:
// 3e9 becomes INT_MAX, 2147483647.
int clamp_int(double v) {
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

void add_to(void *result, int item, double v) {
  if (is_double_item(item)) {
    *static_cast<double *>(result) += v;
  } else {
    // The addition is done in double and clamped, so a long run saturates instead of wrapping:
    // 2147483000 + 1000 gives 2147483647. The fraction of v is dropped first, so 2.9 adds 2.
    int *r = static_cast<int *>(result);
    *r = clamp_int(static_cast<double>(*r) + static_cast<double>(static_cast<long long>(v)));
  }
}

// L(x): the item x as seen from the same location, added to the result.
int add_L(ZQmodel *m, int loc, int item, int x, void *result) {
  // The query goes back through ZQgetCallbackInfo, so x arrives with its own inner counts already
  // added. This recursion ends because the items asked for lead inwards, such as 11303 to 22001 to
  // 11210. On failure result keeps its value.
  Temp t;
  if (int rc = ZQgetCallbackInfo(m, loc, x, t.raw)) return rc;
  add_to(result, item, t.value(x));
  return 0;
}

// Adds the stored value of x without any adjustment; add_outer_iter and adjust use it at
// ZQLOC_MIP.
int add_G(ZQmodel *m, int item, int x, void *result) {
  Temp t;
  if (int rc = model_get_info(m, x, t.raw)) return rc;
  add_to(result, item, t.value(x));
  return 0;
}

// The three arrays are indexed by the same kind, so their order must agree. The plain items are
// not in ascending order: simplex is 11210 and barrier 11209.
constexpr int kPlainIter[3] = {11210, 11209, 11211};  // simplex, barrier, NLP
constexpr int kMipIter[3] = {11362, 11363, 11364};
constexpr int kMswIter[3] = {22001, 22002, 22003};

// Additions of the global-solver iteration counts (kind 0 simplex, 1 barrier,
// 2 NLP); the IIS and branch-and-price counts follow the same rule.
int add_outer_iter(ZQmodel *m, int loc, int item, int kind, const Running &r, void *result) {
  // Adds only the next level inwards, because that item brings the deeper ones with it. With
  // global, MIP and multistart flags set inside a local NLP solve, 11601 gains 11362, which gains
  // 22001, which gains 11210, which gains sol's sim_iter. Adding the levels separately here would
  // count them twice.
  if (loc == ZQLOC_MIP) return r.mip ? add_G(m, item, kMipIter[kind], result) : 0;
  if (r.mip) return add_L(m, loc, item, kMipIter[kind], result);
  if (r.msw) return add_L(m, loc, item, kMswIter[kind], result);
  if (loc == ZQLOC_MULTISTART || loc == ZQLOC_MULTISTART_WORKER) return 0;
  return add_L(m, loc, item, kPlainIter[kind], result);
}

// Expects result to hold the stored value already. A branch either adds to it, replaces it, or
// returns 0 to leave it as it is.
int adjust(ZQmodel *m, int loc, int item, void *result) {
  const Running r = running(m);
  const bool simplex_loc = loc == ZQLOC_PRIMAL_SIMPLEX || loc == ZQLOC_DUAL_SIMPLEX;
  const bool ipm_loc = loc == ZQLOC_BARRIER || loc == ZQLOC_BARRIER_BASIS;
  const bool nlp_loc = loc == ZQLOC_LOCAL_NLP || loc == ZQLOC_FUNC_EVAL;
  const bool msw_loc = loc == ZQLOC_MULTISTART || loc == ZQLOC_MULTISTART_WORKER;
  const ZQsol *s = m->sol;
  ZQxsolver *xs = r.external ? model_xsolver(m) : nullptr;

  if (item >= 11201 && item <= 11204) {
    // The interior-point back end reports its own values unchanged.
    if (!simplex_loc || m->rs_end_of_solve) return 0;
    if (xs && xs->get_info) return xs->get_info(m, m->ext_model, item, result);
    // Replaces the stored value with the running simplex one; the two groups lie in the same
    // order, so 11203 reads 21005. Once the end of the solve is flagged, the stored value stands.
    return model_get_info(m, 21003 + (item - 11201), result);
  }
  // Must come before the next test, which also covers 11210 and would return without the running
  // simplex count. An external solver's count gets the iterations already in sol added; otherwise
  // item 21001 replaces the value.
  if (item == 11210 && simplex_loc) {
    if (m->rs_end_of_solve) return 0;
    if (xs && xs->get_info) {
      if (int rc = xs->get_info(m, m->ext_model, item, result)) return rc;
      add_to(result, item, s ? s->sim_iter : 0.0);
      return 0;
    }
    return model_get_info(m, 21001, result);
  }
  if (item >= 11209 && item <= 11211) {
    // During a local NLP solve the iterations so far are in sol, one field for each kind, and are
    // added to the stored totals.
    if (nlp_loc && r.nlp && s) {
      const double v = item == 11209 ? s->bar_iter : item == 11210 ? s->sim_iter : s->nlp_iter;
      add_to(result, item, v);
    }
    return 0;
  }
  if (item == 11303) {
    int *v = static_cast<int *>(result);
    // With multistart inside the MIP search, 22001 is taken because it brings the inner simplex
    // count along; otherwise 11210 is read directly.
    const int src = r.msw ? 22001 : 11210;
    if (loc == ZQLOC_MIP) return 0;
    if (msw_loc) {
      if (!(r.mip && r.msw)) return 0;
      // At a multistart location the adjustment of 22001 adds nothing more, so just the stored
      // multistart count is added.
      if (int rc = add_L(m, loc, item, 22001, result)) return rc;
    } else if (!r.mip) {
      return 0;
    } else if (ipm_loc) {
      *v = std::max(*v, 0);
      // At the barrier locations a negative starting value is raised to 0 before the addition; the
      // other paths raise the sum at the end.
      return add_L(m, loc, item, src, result);
    } else if (nlp_loc && *v == INT_MAX) {
      // already saturated: nothing to add
    } else if (int rc = add_L(m, loc, item, src, result)) {
      return rc;
    }
    *v = std::max(*v, 0);
    return 0;
  }
  if (item == 11304 || item == 11305 || (item >= 11362 && item <= 11364)) {
    if (loc == ZQLOC_MIP) return 0;
    // Brings both numberings to one kind: 11304 and 11363 give 1 (barrier), 11305 and 11364 give 2
    // (NLP), 11362 gives 0 (simplex).
    const int kind = item == 11304 ? 1 : item == 11305 ? 2 : item - 11362;
    if (msw_loc) return r.mip && r.msw ? add_L(m, loc, item, kMswIter[kind], result) : 0;
    if (!r.mip) return 0;
    if (r.msw) return add_L(m, loc, item, kMswIter[kind], result);
    // With an external solver at a simplex location, 11362 to 11364 stay as stored; 11304 and
    // 11305 still get their addition.
    if (item >= 11362 && simplex_loc && r.external) return 0;
    return add_L(m, loc, item, kPlainIter[kind], result);
  }
  if (item >= 11601 && item <= 11603) {
    if (loc == ZQLOC_MIP) return r.mip ? add_G(m, item, kMipIter[item - 11601], result) : 0;
    return r.gop ? add_outer_iter(m, loc, item, item - 11601, r, result) : 0;
  }
  if (item == 11850 || item == 11851 || item == 11852) {
    // These items do not follow the order of the kinds, so 11601's subtraction cannot be used:
    // 11850 is barrier and 11851 simplex.
    const int kind = item == 11851 ? 0 : item == 11850 ? 1 : 2;
    return r.iis || r.ius ? add_outer_iter(m, loc, item, kind, r, result) : 0;
  }
  if (item == 14000) return r.bnp ? add_outer_iter(m, loc, item, 0, r, result) : 0;
  if (item >= 22001 && item <= 22003) {
    if (loc == ZQLOC_MIP || msw_loc) return 0;
    // Nothing is added at an NLP location unless a local solve is really under way, as only then
    // does sol hold counts that belong to it.
    if (!r.msw || (nlp_loc && !r.nlp)) return 0;
    return add_L(m, loc, item, kPlainIter[item - 22001], result);
  }
  if (item == 11205) {
    if (loc == ZQLOC_MIP || msw_loc || !r.msw) return 0;
    // Inside multistart the status item 11205 is replaced by 22005, not added to.
    return model_get_info(m, 22005, result);
  }
  return 0;
}

// Sum of items read at a location; components that fail count 0 and the
// answer is the smallest of their codes.
int sum_items(ZQmodel *m, int loc, std::initializer_list<int> items, double *sum) {
  // Starting from INT_MAX lets the first code win. Since success is 0, one readable item is enough
  // for success over positive error codes: if the first gives 40 and the second fails, the answer
  // is 40 with code 0.
  int best = INT_MAX;
  *sum = 0.0;
  for (int x : items) {
    Temp t;
    int rc = loc < 0 ? model_get_info(m, x, t.raw) : ZQgetCallbackInfo(m, loc, x, t.raw);
    if (!rc) *sum += t.value(x);
    best = std::min(best, rc);
  }
  return best;
}

// The sum is written in the type of the requested item, not of its components. It is written even
// if they all fail, so result then holds 0 beside the error code.
int put_sum(ZQmodel *m, int loc, int item, std::initializer_list<int> items, void *result,
            bool cap = false) {
  double v = 0.0;
  int rc = sum_items(m, loc, items, &v);
  if (is_double_item(item)) {
    *static_cast<double *>(result) = v;
  } else {
    *static_cast<int *>(result) = cap ? clamp_int(v) : static_cast<int>(clamp_int(v));
  }
  return rc;
}

int put_double(void *result, double v) {
  *static_cast<double *>(result) = v;
  return 0;
}

int put_int(void *result, int v) {
  *static_cast<int *>(result) = v;
  return 0;
}

// The item as seen from location `loc` (negative: after the solve).
int read(ZQmodel *m, int loc, int x, void *result) {
  // Results take the type of x, the item really read, which need not be the one the user asked
  // for; a new mapping should pair items of the same type.
  return loc < 0 ? model_get_info(m, x, result) : ZQgetCallbackInfo(m, loc, x, result);
}

// Local solves still open in a multistart run.
int msw_active(ZQmodel *m, int loc, void *result) {
  int max_local = 0, passes = 0;
  model_get_int_param(m, 2521, &max_local);
  if (int rc = read(m, loc, 11214, &passes)) return rc;
  // With parameter 2521 at 5 and item 11214 at 2, the answer is 3.
  return put_int(result, max_local - passes);
}

// Selects which solver's items answer a general request. kBnp shares most answers with kMIP and is
// chosen only while a solve runs; ZQgetFinalInfo does not use it.
enum class Table { kIIS, kIUS, kGlobal, kMIP, kMultistart, kPlain, kBnp };

}  // namespace

extern "C" ZQ_API int ZQgetCallbackInfo(ZQmodel *m, int loc, int item, void *result) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!result) return ZQERR_ILLEGAL_NULL_POINTER;
  // While a model is being generated only the generator's own figures can be asked for; item 11801
  // reads entry 0 of the counts and 11804 entry 3.
  if (loc == ZQLOC_GEN_START || loc == ZQLOC_GEN_PROCESSING || loc == ZQLOC_GEN_END) {
    if (item == ZQ_DINFO_GEN_PERCENT) return put_double(result, m->rs_gen_percent);
    if (item >= 11801 && item <= 11804) return put_int(result, m->rs_gen_counts[item - 11801]);
    return kNA;
  }
  if (loc == ZQLOC_MIP_PRESOLVE) {
    if (m->presolve_running != 1 || item < 11900 || item > 11905) return kNA;
    return put_int(result, m->rs_presolve_counts[item - 11900]);
  }
  // These locations, and negative ones, have no inner solver count to bring in, so the stored
  // value is returned without adjust.
  if (loc < 0 || loc == ZQLOC_GOP || loc == ZQLOC_END_OF_SOLVE || loc >= ZQLOC_IIS_IUS)
    return model_get_info(m, item, result);
  // At the barrier locations these items come from the interior-point back end. Other items go on
  // to the stored value and adjust, whose nested requests for 11209 or 11210 come back through
  // here.
  if ((loc == ZQLOC_BARRIER || loc == ZQLOC_BARRIER_BASIS) &&
      ((item >= 11201 && item <= 11204) || item == 11209 || item == 11210 || item == 11226 ||
       item == 11227))
    return MOSEKgetCallbackInfo(m, loc, item, result);
  // The stored value must be in result before adjust runs, because adjust mostly adds to it.
  if (int rc = model_get_info(m, item, result)) return rc;
  return adjust(m, loc, item, result);
}

extern "C" ZQ_API int ZQgetQuickbackInfo(ZQmodel *m, int loc, int item, void *result) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!result) return ZQERR_ILLEGAL_NULL_POINTER;
  // A work model of a stochastic solve (or its child) asks the stochastic
  // data, unless the request is being forwarded from there.
  SPData *link = m->sp_link ? m->sp_link : m->parent ? m->parent->sp_link : nullptr;
  if (link && !link->info.quickBackActive) return ZOV_getStocQuickBackInfo(link, m, loc, item, result);
  const Running r = running(m);
  // With no solver running the request concerns a finished solve. Presolve and an external solver
  // do not count as running here.
  if (!(r.gop || r.mip || r.bnp || r.nlp || r.msw || r.dual || r.lp || r.ipm || r.iis || r.ius))
    return ZQgetFinalInfo(m, item, result);
  // The order picks the outermost activity. A global solve that is inside a MIP has gop and mip
  // both set and answers from the global items.
  Table t = r.iis   ? Table::kIIS
            : r.ius ? Table::kIUS
            : r.gop ? Table::kGlobal
            : r.mip ? Table::kMIP
            : r.bnp ? Table::kBnp
            : r.msw ? Table::kMultistart
                    : Table::kPlain;
  switch (item) {
    case 11700:
      // In a dual simplex run the objective is read from 11202, elsewhere from 11201.
      return read(m, loc, loc == ZQLOC_DUAL_SIMPLEX ? 11202 : 11201, result);
    case 11701:
      return read(m, loc, 11203, result);
    case 11702:
      switch (t) {
        case Table::kIIS:
          return put_sum(m, loc, item, {11028, 11030}, result);
        case Table::kGlobal:
          return read(m, loc, 11600, result);
        case Table::kMIP:
        case Table::kBnp:
          return read(m, loc, 11301, result);
        case Table::kMultistart:
          return read(m, loc, 11213, result);
        default:
          return read(m, loc, loc == ZQLOC_DUAL_SIMPLEX ? 11202 : 11201, result);
      }
    case 11703:
    case 11712:
      // Both items give total iterations over the solver kinds. Each component is read at loc, so
      // it already includes the iterations of the inner solve in progress.
      switch (t) {
        case Table::kIIS:
          return put_sum(m, loc, item, {11851, 11850}, result);
        case Table::kIUS:
          return put_sum(m, loc, item, {11876, 11875}, result);
        case Table::kGlobal:
          return put_sum(m, loc, item, {11601, 11602, 11603}, result);
        case Table::kMIP:
        case Table::kBnp:
          return put_sum(m, loc, item, {11362, 11363, 11364}, result, true);
        case Table::kMultistart:
          return put_sum(m, loc, item, {22001, 22002, 22003}, result);
        default:
          return put_sum(m, loc, item, {11210, 11209, 11211}, result);
      }
    case 11704:
      switch (t) {
        case Table::kIIS:
          return put_sum(m, loc, item, {11028, 11030, 11857}, result);
        case Table::kIUS:
          return put_sum(m, loc, item, {11032}, result);
        case Table::kGlobal:
          return read(m, loc, 11604, result);
        case Table::kMIP:
        case Table::kBnp:
          return read(m, loc, 11302, result);
        default:
          return kNA;
      }
    case 11705:
      switch (t) {
        case Table::kIIS:
          return put_int(result, 3);
        case Table::kIUS:
          return put_int(result, 4);
        case Table::kGlobal:
          return read(m, loc, 11605, result);
        case Table::kMIP:
        case Table::kBnp:
          return read(m, loc, 11300, result);
        case Table::kMultistart:
          return read(m, loc, 22005, result);
        default:
          return read(m, loc, 11205, result);
      }
    case 11706:
      switch (t) {
        case Table::kIIS:
          return read(m, loc, 11858, result);
        case Table::kIUS:
          return read(m, loc, 11883, result);
        case Table::kGlobal:
          return read(m, loc, 11606, result);
        case Table::kMIP:
        case Table::kBnp:
          return read(m, loc, 11308, result);
        default:
          return kNA;
      }
    case 11707:
      switch (t) {
        case Table::kIIS:
          return put_sum(m, loc, item, {11858, 11859, 11860}, result);
        case Table::kIUS:
          return put_sum(m, loc, item, {11883, 11884, 11885}, result);
        case Table::kGlobal:
          return read(m, loc, 11611, result);
        case Table::kMIP:
        case Table::kBnp:
          return read(m, loc, 11306, result);
        default:
          return read(m, loc, 11214, result);
      }
    case 11708:
      switch (t) {
        case Table::kIIS:
          return read(m, loc, 11857, result);
        case Table::kIUS:
          return read(m, loc, 11882, result);
        case Table::kGlobal:
          return read(m, loc, 11614, result);
        case Table::kMIP:
        case Table::kBnp:
          return read(m, loc, 11309, result);
        case Table::kMultistart:
          // Here the answer is computed from a parameter and a counter, since the multistart table
          // has no single item for it.
          return msw_active(m, loc, result);
        default:
          return put_int(result, 0);
      }
    case 11709:
      switch (t) {
        case Table::kIIS:
          return read(m, loc, 11859, result);
        case Table::kIUS:
          return read(m, loc, 11884, result);
        case Table::kGlobal:
          return read(m, loc, 11607, result);
        case Table::kMIP:
          // A MIP answers 11709 from the same item as 11706, while branch and price answers only
          // 11706.
          return read(m, loc, 11308, result);
        case Table::kBnp:
          return kNA;
        default:
          return read(m, loc, 11214, result);
      }
    case 11710:
      switch (t) {
        case Table::kIIS:
          return read(m, loc, 11860, result);
        case Table::kIUS:
          return read(m, loc, 11885, result);
        case Table::kGlobal:
          return read(m, loc, 11608, result);
        default:
          return kNA;
      }
    case 11711:
      return t == Table::kMIP ? read(m, loc, 11312, result) : kNA;
    default:
      return kNA;
  }
}

extern "C" ZQ_API int ZQgetProgressInfo(ZQmodel *m, int loc, int item, void *result) {
  return ZQgetQuickbackInfo(m, loc, item, result);
}

extern "C" ZQ_API int ZQgetMIPCallbackInfo(ZQmodel *m, int item, void *result) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  // The item is checked before result, so an unlisted item gives "not available" even with a null
  // result. Listed ones are asked at ZQLOC_MIP, where the MIP counts are returned as stored.
  const bool ok = item == ZQ_DINFO_PINFEAS || (item >= 11300 && item <= 11312) || item == 11350 ||
                  item == 11351 || (item >= 11362 && item <= 11364);
  if (!ok) return kNA;
  return ZQgetCallbackInfo(m, ZQLOC_MIP, item, result);
}

int ZQgetFinalInfo(ZQmodel *m, int item, void *result) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!result) return ZQERR_ILLEGAL_NULL_POINTER;
  {
    int type = 0;
    // Read for its return code: if the model cannot answer this item, that code is returned and no
    // table is chosen.
    if (int rc = model_get_info(m, 12952, &type)) return rc;
  }
  // Chooses by the results present, not by run flags, and the order differs from
  // ZQgetQuickbackInfo: a model with both a MIP solution and an IIS answers from the MIP, where a
  // running IIS would come first.
  const Table t = m->gopsol                           ? Table::kGlobal
                  : m->mipsol                         ? Table::kMIP
                  : (m->sol && m->rs_from_multistart) ? Table::kMultistart
                  : m->iisinfo                        ? Table::kIIS
                  : m->iusinfo                        ? Table::kIUS
                                                      : Table::kPlain;
  constexpr int G = -1;  // read after the solve: plain ZQgetInfo
  // The time items are read as whole seconds and handed out as a double; 12 becomes 12.0. On
  // failure result is not written.
  auto time_of = [&](int x) {
    int secs = 0;
    int rc = model_get_info(m, x, &secs);
    if (!rc) put_double(result, secs);
    return rc;
  };
  switch (item) {
    // After a solve both items share one answer, while during a run 11700 follows the simplex
    // objective and 11702 the table.
    case 11700:
    case 11702:
      switch (t) {
        case Table::kGlobal:
          return read(m, G, 11600, result);
        case Table::kMIP:
          return read(m, G, 11301, result);
        case Table::kMultistart:
          return read(m, G, 11213, result);
        case Table::kIIS:
          return put_sum(m, G, item, {11028, 11030}, result);
        case Table::kIUS:
          return put_sum(m, G, item, {11032}, result);
        default:
          return read(m, G, 11201, result);
      }
    case 11701:
      // For the IIS and IUS tables this is the whole answer; the other tables go on to read their
      // own item into result.
      put_double(result, t == Table::kIUS ? 0.0 : 1.0);
      switch (t) {
        case Table::kGlobal:
          return read(m, G, 11617, result);
        case Table::kMIP:
          return read(m, G, 11353, result);
        case Table::kIIS:
        case Table::kIUS:
          return 0;
        default:
          return read(m, G, 11203, result);
      }
    case 11703:
    case 11712:
      switch (t) {
        case Table::kGlobal:
          return put_sum(m, G, item, {11601, 11602, 11603}, result);
        case Table::kMIP:
          return put_sum(m, G, item, {11362, 11363, 11364}, result, true);
        case Table::kIIS:
          return put_sum(m, G, item, {11851, 11850}, result);
        case Table::kIUS:
          return put_sum(m, G, item, {11876, 11875}, result);
        default:
          return put_sum(m, G, item, {11210, 11209, 11211}, result);
      }
    case 11704:
      switch (t) {
        case Table::kGlobal:
          return read(m, G, 11604, result);
        case Table::kMIP:
          return read(m, G, 11302, result);
        case Table::kMultistart:
          return kNA;
        case Table::kIIS:
          return put_sum(m, G, item, {11028, 11030, 11857}, result);
        case Table::kIUS:
          return put_sum(m, G, item, {11032}, result);
        default:
          // A plain solve has an answer here after the solve, though during the run the same
          // request is not available.
          return read(m, G, 11202, result);
      }
    case 11705:
      switch (t) {
        case Table::kGlobal:
          return read(m, G, 11605, result);
        case Table::kMIP:
          return read(m, G, 11300, result);
        case Table::kMultistart:
          return read(m, G, 22005, result);
        case Table::kIIS:
          return put_int(result, 3);
        case Table::kIUS:
          return put_int(result, 4);
        default:
          return read(m, G, 11205, result);
      }
    case 11706:
      switch (t) {
        case Table::kGlobal:
          return read(m, G, 11606, result);
        case Table::kMIP:
          return read(m, G, 11308, result);
        case Table::kIIS:
          return read(m, G, 11858, result);
        case Table::kIUS:
          return read(m, G, 11883, result);
        default:
          return kNA;
      }
    case 11707:
      switch (t) {
        case Table::kGlobal:
          return read(m, G, 11611, result);
        case Table::kMIP:
          return read(m, G, 11306, result);
        case Table::kIIS:
          return read(m, G, 11858, result);
        case Table::kIUS:
          return read(m, G, 11883, result);
        default:
          return read(m, G, 11214, result);
      }
    case 11708:
      switch (t) {
        case Table::kGlobal:
          return read(m, G, 11614, result);
        case Table::kMIP:
          return read(m, G, 11309, result);
        case Table::kMultistart:
          return msw_active(m, G, result);
        case Table::kIIS:
          return read(m, G, 11857, result);
        case Table::kIUS:
          return read(m, G, 11882, result);
        default:
          return put_int(result, 0);
      }
    case 11709:
      switch (t) {
        case Table::kGlobal:
          return read(m, G, 11607, result);
        case Table::kMIP:
          return read(m, G, 11308, result);
        case Table::kIIS:
          return read(m, G, 11859, result);
        case Table::kIUS:
          return read(m, G, 11884, result);
        default:
          return read(m, G, 11214, result);
      }
    case 11710:
      switch (t) {
        case Table::kGlobal:
          return read(m, G, 11608, result);
        case Table::kIIS:
          return read(m, G, 11860, result);
        case Table::kIUS:
          return read(m, G, 11885, result);
        default:
          // Without a dedicated item the request is passed on under its own number.
          return model_get_info(m, item, result);
      }
    case 11711:
      switch (t) {
        case Table::kGlobal:
          return model_get_info(m, item, result);
        case Table::kMIP:
          return read(m, G, 11312, result);
        default:
          return kNA;
      }
    // Offered only here: ZQgetQuickbackInfo has no case for it and reports it as not available
    // while a solver runs.
    case 11713:
      switch (t) {
        case Table::kGlobal:
          return read(m, G, 11630, result);
        case Table::kMIP:
          return read(m, G, 11347, result);
        case Table::kIIS:
          return time_of(ZQ_IINFO_IIS_TOT_TIME);
        case Table::kIUS:
          return time_of(ZQ_IINFO_IUS_TOT_TIME);
        default:
          return time_of(ZQ_IINFO_ELAPSED_TIME);
      }
    default:
      // Items outside the general group are answered as stored. The same request through
      // ZQgetQuickbackInfo therefore succeeds when the model is idle but gives "not available"
      // during a run.
      return model_get_info(m, item, result);
  }
}
