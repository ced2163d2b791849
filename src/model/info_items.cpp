// Information items: the one reader ZQgetInfo answering single numbers and
// short texts by identifier from the model, its parameters and its result
// records; the typed readers and the type query; the dimensions; the cut
// counter; the model class; and the library's version and platform.
#include <omp.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "env/env.h"
#include "mip/mip_state.h"
#include "foundation/byte_hash.h"
#include "model/results.h"
#include "nlp/nlp.h"
#include "platform/msk/msk_api.h"
#include "simplex/glp.h"

namespace {

#include "model/info_items.inc"

// Ids 990 to 993 index this array when no model is given, so 992 answers 5099. ZQgetVersionInfo
// prints the same four numbers as "14.0.5099.149", padding the last one to three digits.
constexpr int kVersion[4] = {14, 0, 5099, 149};
// Stands in for a figure that is missing. Readers multiply it by the objective sense: with sense 1
// a missing objective reads +1e30 and a missing bound -1e30, and with sense -1 the signs swap, so
// a missing value never looks like a good one.
constexpr double kInf = 1e30;
// More than an error code here: model_get_info moves on to its next reader when the stochastic one
// returns it, and ZQI_get_model_type counts a probe that returns it as zero.
constexpr int kNA = ZQERR_INFO_NOT_AVAILABLE;

// Both ends of a pair belong to the range. The number of pairs comes from the array type, so a
// table can grow without a count being kept beside it.
template <size_t N>
bool in_ranges(const int (&ranges)[N][2], int id) {
  for (size_t k = 0; k < N; ++k)
    if (id >= ranges[k][0] && id <= ranges[k][1]) return true;
  return false;
}

// Returns string literals, so the pointer stays valid for the life of the program and is never
// null; a letter outside the list gets the default text. The longest entry has 20 characters,
// which sets the room a caller of ZQgetLibArch must provide.
const char *arch_text(char code) {
  switch (code) {
    case 'B':
      return "Windows 64x86";
    case 'C':
      return "Windows Itanium";
    case 'D':
      return "Linux 64x86";
    case 'E':
      return "Linux Itanium";
    case 'F':
      return "MacOSX 32x86";
    case 'G':
      return "HP Unix 32-bit";
    case 'H':
      return "HP Unix 64-bit";
    case 'I':
      return "Solaris Sparc 64-bit";
    case 'J':
      return "MacOSX 64x86";
    case 'K':
      return "Solaris 32x86";
    case 'L':
      return "Linux 32x86";
    case 'M':
      return "Solaris 64x86";
    case 'Q':
      return "Linux Arm64";
    case 'R':
      return "Linux Arm32";
    case 'S':
      return "Solaris Sparc 32-bit";
    case 'W':
      return "Windows 32x86";
    default:
      return "? (unknown)";
  }
}

// The letter starts at 0, which is not in arch_text's list, so a platform letter that was never
// set ends in the "unknown" text rather than in an arbitrary one.
char arch_code() {
  char c = 0;
  GetProdArch(&c);
  return c;
}

// Writers into the caller's untyped result buffer.
struct Out {
  // Carries no type of its own: the item's id alone decides whether an int, a double or text is
  // written. The method picked for an id must therefore agree with what results_info_type says
  // about it, or the typed readers would hand over a buffer of the wrong size. model_get_info
  // turns away a null pointer before building an Out.
  void *p;
  int i(int v) const {
    *static_cast<int *>(p) = v;
    return 0;
  }
  int d(double v) const {
    *static_cast<double *>(p) = v;
    return 0;
  }
  // Writes the text and its terminator, at most 256 bytes together. A longer text is cut at 255
  // characters and still reported as success.
  int s(const char *v) const {
    std::snprintf(static_cast<char *>(p), 256, "%s", v);
    return 0;
  }
  // A value written before answering "not available".
  int d_na(double v) const {
    // The caller finds a defined number in the buffer even though the return code says there is no
    // answer. Items that return the bare code instead leave the buffer as it was.
    d(v);
    return kNA;
  }
};

// Truncation of a count kept as a double, saturated at the int range.
int sat(double v) {
  // The negated comparison is true for NaN as well, which v != v then separates: NaN gives 0,
  // while 3e9 gives 2147483647. Both limits must be tested before the cast, since converting an
  // out-of-range double to int is undefined.
  if (!(v < static_cast<double>(INT_MAX))) return v != v ? 0 : INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

// The parameter reader's return code is dropped, so a parameter that could not be read shows as 0
// if the reader stored nothing.
int int_param(ZQmodel *m, int id) {
  int v = 0;
  model_get_int_param(m, id, &v);
  return v;
}

// Formats each thread's share of the summed load: loads 3 and 1 sum to 4 and give "|75%|25%|". One
// thread, or no load array, gives "|100%|".
std::string thread_load_text(int nthreads, const double *loads) {
  char buf[64];
  if (nthreads <= 1 || !loads) {
    std::snprintf(buf, sizeof buf, "|%.0f%%|", 100.0);
    return buf;
  }
  double sum = 0.0;
  for (int t = 0; t < nthreads; ++t) sum += loads[t];
  std::string text = "|";
  // The length limit keeps the text inside the 255 characters that Out::s can deliver: a share up
  // to 100% adds at most five characters, so the text ends at 252 or less and is not cut in the
  // middle of a number. Threads beyond that point are left out.
  for (int t = 0; t < nthreads && text.size() < 248; ++t) {
    // When no thread has recorded any load the sum is zero, and each share is shown as 0% instead
    // of dividing by zero.
    std::snprintf(buf, sizeof buf, "%.0f%%|", sum != 0.0 ? loads[t] * 100.0 / sum : 0.0);
    text += buf;
  }
  return text;
}

// Size in bytes of a name buffer, terminators included, worked out from the last name alone. With
// "x1" at offset 0 and "abc" at offset 3 it is 3 + 3 + 1 = 7. This holds only while the last name
// by index is also the last one in the buffer.
int name_length(const char *buf, const int *off, int count) {
  if (!buf || !off || count <= 0) return 0;
  const int last = off[count - 1];
  return last + static_cast<int>(std::strlen(buf + last)) + 1;
}

// True only when the solution record exists, so code that has passed this test may use m->sol
// without checking it again. Quadratic terms or the solver_ipmsol setting are enough by
// themselves; otherwise the interior-point status must have left its unloaded value.
bool has_ipm(const ZQmodel *m) {
  const ZQsol *s = m->sol;
  return s && (m->nqc_nnz > 0 || (m->SplexPam_ && m->SplexPam_->solver_ipmsol != 0) ||
               s->ipm_status != ZQ_STATUS_UNLOADED);
}

// Repeats two of has_ipm's conditions but not its check of the record, so callers ask has_ipm
// first and use this only to choose between the main and the ipm_ fields.
bool ipm_is_solution(const ZQmodel *m) {
  return m->nqc_nnz > 0 || (m->SplexPam_ && m->SplexPam_->solver_ipmsol != 0);
}

// The MIP objective is answerable: override mode needs a usable override
// status; otherwise a usable status or a solution established outside the tree.
bool mip_obj_available(const ZQmodel *m) {
  const ZQmipsol *s = m->mipsol;
  if (!s) return false;
  // In override mode the record's own MIPstatus is not consulted, not even when it is usable.
  if (s->mip_ext) return results_usable_status(s->mip_ext_status);
  return results_usable_status(s->MIPstatus) || m->mip->rs_mip_start_code > 1;
}

// Expects an id that is_stats_item has accepted. The default branch answers for 11070, so a new id
// needs a case here as well as there, or it would be answered with the column figure and as a
// double.
int stats_item(ZQmodel *m, int item, const Out &out) {
  if (!m->stats) return kNA;
  // The statistics are gathered on the first request and kept until the complete flag is cleared,
  // so the first of these items can cost far more than the later ones.
  if (!m->stats->complete) ZQI_LoadAllStats(m);
  const ZQstats &st = *m->stats;
  switch (item) {
    case 11013:
      return out.i(st.nbin);
    case 11014:
      return out.i(st.nint);
    case 11015:
      return out.i(st.ncont);
    case 11008:
      return out.i(st.nrow_bin);
    case 11007:
      return out.i(st.nrow_int);
    case 11006:
      return out.i(st.nrow_cont);
    case 11003:
      return out.i(st.nsets);
    case 11004:
      // The total over the four kinds of sets that 11042 to 11045 report one by one.
      return out.i(st.ncard + st.nsos1 + st.nsos2 + st.nsos3);
    case 11042:
      return out.i(st.ncard);
    case 11043:
      return out.i(st.nsos1);
    case 11044:
      return out.i(st.nsos2);
    case 11045:
      return out.i(st.nsos3);
    // Two ids share this count.
    case 11046:
    case 11002:
      return out.i(st.nsc);
    case 11047:
      return out.i(st.nrow_le);
    case 11048:
      return out.i(st.nrow_eq);
    case 11049:
      return out.i(st.nrow_ge);
    case 11050:
      return out.i(st.nrow_rng);
    case 11051:
      return out.i(st.nrow_ne);
    case 11052:
      return out.i(st.ncol_lb);
    case 11053:
      return out.i(st.ncol_ub);
    case 11054:
      return out.i(st.ncol_bx);
    case 11055:
      return out.i(st.ncol_fr);
    case 11056:
      return out.i(st.ncol_fx);
    case 11067:
      return out.i(st.max_row_nz);
    case 11068:
      return out.i(st.max_col_nz);
    case 11069:
      return out.d(st.geo_row_nz);
    default:
      return out.d(st.geo_col_nz);  // 11070
  }
}

// Gate in front of stats_item, which cannot refuse an id itself. The two switches must list the
// same ids.
bool is_stats_item(int item) {
  switch (item) {
    case 11013:
    case 11014:
    case 11015:
    case 11008:
    case 11007:
    case 11006:
    case 11003:
    case 11004:
    case 11042:
    case 11043:
    case 11044:
    case 11045:
    case 11046:
    case 11002:
    case 11047:
    case 11048:
    case 11049:
    case 11050:
    case 11051:
    case 11052:
    case 11053:
    case 11054:
    case 11055:
    case 11056:
    case 11067:
    case 11068:
    case 11069:
    case 11070:
      return true;
    default:
      return false;
  }
}

// Goes through ZQgetDimensions instead of reading the fields, so these items inherit its refusal
// of an unloaded model. On failure its code is passed on and the buffer stays untouched.
int dims_item(ZQmodel *m, int item, const Out &out) {
  int d[11];
  if (int rc = ZQgetDimensions(m, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7], &d[8],
                               &d[9], &d[10]))
    return rc;
  // The positions in d follow the argument order of ZQgetDimensions, where columns come before
  // rows: 11010, the row count, is therefore d[1] and 11011, the column count, is d[0].
  switch (item) {
    case 11010:
      return out.i(d[1]);
    case 11011:
      return out.i(d[0]);
    case 11012:
      return out.i(d[3]);
    case 11016:
      return out.i(d[4]);
    case 11033:
      return out.i(d[2]);
    case 11034:
      return out.i(d[5]);
    case 11017:
      return out.i(d[6]);
    case 11018:
      return out.i(d[7]);
    case 11023:
      return out.i(d[8]);
    case 11024:
      return out.i(d[9]);
    default:
      return out.i(d[10]);  // 11035
  }
}

// Follows the protocol shared by the readers that take a handled flag: the flag is set first and
// cleared only for an id the reader does not know. While it is cleared the return value of 0 means
// nothing, and model_get_info goes on to the next reader.
int model_size_item(ZQmodel *m, int item, const Out &out, bool *handled) {
  *handled = true;
  switch (item) {
    case 11010:
    case 11011:
    case 11012:
    case 11016:
    case 11033:
    case 11034:
    case 11017:
    case 11018:
    case 11023:
    case 11024:
    case 11035:
      return dims_item(m, item, out);
    case 11005:
      return out.i(m->nqcrows);
    // Counts the distinct columns that occur in quadratic terms, wherever the terms stand. Terms
    // (0,1), (1,1) and (1,2) give 3, because a column is marked when first met and skipped
    // afterwards.
    case 11009: {
      std::vector<char> seen(static_cast<size_t>(m->nvars > 0 ? m->nvars : 1), 0);
      int cnt = 0;
      for (int t = 0; t < m->nqc_nnz; ++t) {
        for (int c : {m->qc_col1[t], m->qc_col2[t]}) {
          // The range test comes first in the condition, so an index outside the columns is
          // ignored and never used to address the marks.
          if (c >= 0 && c < m->nvars && !seen[c]) {
            seen[c] = 1;
            ++cnt;
          }
        }
      }
      return out.i(cnt);
    }
    case 11025:
      return out.i(m->nnonlin_rows);
    case 11026:
      return out.i(m->nnonlin_vars);
    case 11061:
      return out.i(m->nPOSD);
    case 11066:
      return out.i(m->nalldiff);
    case 11225:
      return out.i(0);  // no string list is kept by this model record
    // Counts the columns that take part in the objective. A column counts once if its linear cost
    // exceeds the tiny threshold in size or it carries a nonlinear objective mark, so a column
    // with cost 0 and a mark is still included.
    case 11001: {
      int cnt = 0;
      for (int j = 0; j < m->nvars; ++j) {
        const bool nl = m->nlp_obj_mark && m->nlp_obj_mark[j] > 0;
        if (std::fabs(m->cost[j]) > 2.220446049250313e-16 || nl) ++cnt;
      }
      return out.i(cnt);
    }
    default:
      *handled = false;
      return 0;
  }
}

// Reached only through the id test in model_get_info. That test also sends 11057, 11058 and 11221
// to 11223 here, and they end in the default branch.
int instruction_item(ZQmodel *m, int item, const Out &out) {
  if (!m->has_instructions) return kNA;
  switch (item) {
    case 11036:
      return out.d(m->inst_min_coef);
    case 11037:
      return out.i(m->inst_min_coef_col);
    case 11038:
      return out.i(m->inst_min_coef_row);
    case 11039:
      return out.d(m->inst_max_coef);
    case 11040:
      return out.i(m->inst_max_coef_col);
    case 11041:
      return out.i(m->inst_max_coef_row);
    default:
      return kNA;  // counters of the instruction store are not kept here
  }
}

// Works in stages. The first switch holds items that have something to say without a solution
// record, the second only recognises ids, and the third reads the record after one common null
// check.
int lp_item(ZQmodel *m, int item, const Out &out, bool *handled) {
  *handled = true;
  const ZQsol *s = m->sol;
  const double sense = m->objsense;
  switch (item) {
    case 11205:
      // Before a solution record exists the model's own status is the answer, so this item does
      // not fail for lack of one.
      return out.i(s ? s->model_status : m->status);
    case 11201:
      return s ? out.d(s->pobj) : out.d_na(sense * kInf);
    case 11202:
      // The dual side takes the opposite sign to the primal one: when minimising, a missing dual
      // objective reads -1e30 against +1e30 for the primal.
      return s ? out.d(s->dobj) : out.d_na(-sense * kInf);
    case 11203:
      return s ? out.d(s->pinfeas) : out.d_na(kInf);
    case 11204:
      return s ? out.d(s->dinfeas) : out.d_na(kInf);
    case 11213:
      return s ? out.d(s->msw_pobj) : out.d_na(sense * kInf);
    case 11217:
      // This test also covers a missing record; without it the line below could go through a null
      // pointer.
      if (!has_ipm(m)) return out.d_na(sense * kInf);
      return out.d(ipm_is_solution(m) ? s->pobj : s->ipm_pobj);
    case 11218:
      if (!has_ipm(m)) return out.d_na(-sense * kInf);
      return out.d(ipm_is_solution(m) ? s->ipm_dobj : s->dobj);
    case 11219:
      if (!has_ipm(m)) return out.d_na(kInf);
      return out.d(ipm_is_solution(m) ? s->ipm_pinfeas : s->pinfeas);
    case 11220:
      if (!has_ipm(m)) return out.d_na(kInf);
      return out.d(ipm_is_solution(m) ? s->ipm_dinfeas : s->dinfeas);
    case 11019:
    case 11020:
    case 11021:
    case 11022: {
      // The first two outputs are passed crosswise, rows into d[0] and columns into d[1], so that
      // the id minus 11019 is the index: 11019 rows, 11020 columns, 11021 nonzeros, 11022
      // integers.
      int d[4];
      if (int rc = ZQgetReducedDim(m, &d[1], &d[0], &d[2], &d[3])) return rc;
      return out.i(d[item - 11019]);
    }
    default:
      break;
  }
  // Decides whether the id belongs here before the record is looked at. Were the null check made
  // first, an id meant for a later reader would be answered "not available" whenever the model has
  // no solution. A new id for the last switch must be added here too.
  switch (item) {
    case 11206:
    case 11207:
    case 11208:
    case 11216:
    case 11200:
    case 11212:
    case 11209:
    case 11210:
    case 11211:
    case 11226:
    case 11227:
    case 11228:
    case 11244:
    case 11214:
    case 11215:
    case 11238:
    case 11239:
    case 11240:
    case 11224:
    case 11231:
    case 11229:
    case 11230:
    case 11233:
    case 11234:
    case 11235:
    case 22001:
    case 22002:
    case 22003:
    case 22005:
    case 22006:
    case 22007:
    case 22008:
    case 21500:
    case 21501:
    case 21502:
      break;
    default:
      *handled = false;
      return 0;
  }
  if (!s) return kNA;
  switch (item) {
    case 11206:
      return out.i(s->primal_status);
    case 11207:
      return out.i(s->dual_status);
    case 11208:
      return out.i(s->basic_status);
    case 11216:
      if (!has_ipm(m)) return kNA;
      return out.i(ipm_is_solution(m) ? s->primal_status : s->ipm_status);
    case 11200:
      // The record keeps the method one higher than the item reports it, so a stored 1 is answered
      // as 0.
      return out.i(s->method - 1);
    case 11212:
      return out.i(lt_get_sec(s->solve_time));
    case 11209:
      // Iteration counts are kept as doubles. The int items such as this one stop at the int
      // limit, while 11226 to 11228 give the same counts in full.
      return out.i(sat(s->bar_iter));
    case 11210:
      return out.i(sat(s->sim_iter));
    case 11211:
      return out.i(sat(s->nlp_iter));
    case 11226:
      return out.d(s->bar_iter);
    case 11227:
      return out.d(s->sim_iter);
    case 11228:
      return out.d(s->nlp_iter);
    case 11244:
      return out.d(s->nlp_iter + s->bar_iter + s->sim_iter);
    case 11214:
      return out.i(s->msw_pass);
    case 11215:
      return out.i(s->msw_nsol);
    case 11238:
      return out.i(m->rs_msw_counter);
    case 11239:
      return out.d(m->rs_aux_value[0]);
    case 11240:
      return out.d(m->rs_aux_value[1]);
    case 11224:
      // Three outcomes: zero means there is nothing to report, a negative count is answered as 0
      // with success, and a positive one is given as it is.
      if (m->rs_aux_count == 0) return kNA;
      return out.i(m->rs_aux_count > 0 ? m->rs_aux_count : 0);
    case 11231:
      return out.i(s->sim_threads);
    case 11229:
      return out.i(s->bar_threads);
    case 11230:
      return out.i(s->nlp_threads);
    case 11233:
      // The temporary string lives until the end of the whole return expression, so its characters
      // are still valid while Out::s copies them. The three LP texts read the same load array and
      // differ only in the thread count used.
      return out.s(thread_load_text(s->nlp_threads, s->thread_load).c_str());
    case 11234:
      return out.s(thread_load_text(s->bar_threads, s->thread_load).c_str());
    case 11235:
      return out.s(thread_load_text(s->sim_threads, s->thread_load).c_str());
    case 22001:
      return out.i(sat(m->rs_msw_iter[0]));
    case 22002:
      return out.i(sat(m->rs_msw_iter[1]));
    case 22003:
      return out.i(sat(m->rs_msw_iter[2]));
    case 22005:
      return out.i(s->msw_status);
    case 22006:
      return out.d(m->rs_msw_iter[0]);
    case 22007:
      return out.d(m->rs_msw_iter[1]);
    case 22008:
      return out.d(m->rs_msw_iter[2]);
    case 21500:
      return out.i(s->nfact_ok);
    case 21501:
      return out.i(s->nfact_stb);
    default:
      // Safe as the default only because the recognising switch above admits no other id to this
      // point. An id added there but not here would be answered with this count.
      return out.i(s->nfact);  // 21502
  }
}

// Translates an item id into an index of the cut count array. For an id without a family it gives
// -1, which ZQgetCutCount takes as a request for the total.
int cut_family_of(int item) {
  switch (item) {
    case 11313:
      return RS_CUT_GUB_COVER;
    case 11314:
      return RS_CUT_FLOW_COVER;
    case 11315:
      return RS_CUT_LIFT;
    case 11316:
      return RS_CUT_PLANT_LOC;
    case 11317:
      return RS_CUT_DISAGG;
    case 11318:
      return RS_CUT_KNAPSUR_COVER;
    case 11319:
      return RS_CUT_LATTICE;
    case 11320:
      return RS_CUT_GOMORY;
    case 11321:
      return RS_CUT_COEF_REDC;
    case 11322:
      return RS_CUT_GCD;
    case 11323:
      return RS_CUT_OBJ;
    case 11325:
      return RS_CUT_CARDGUB;
    case 11326:
      return RS_CUT_CLIQUE;
    case 11327:
      return RS_CUT_CONTRA;
    case 11371:
      return RS_CUT_FAMILY_A;
    case 11372:
      return RS_CUT_FAMILY_B;
    case 11373:
      return RS_CUT_FAMILY_C;
    default:
      return -1;
  }
}

// Cut counts come first, then items that answer even without a MIP record, then the row classes,
// and last the items that need the record. As in lp_item, a separate switch recognises the ids
// before the null check.
int mip_item(ZQmodel *m, int item, const Out &out, bool *handled) {
  *handled = true;
  const ZQmipsol *s = m->mipsol;
  const double sense = m->objsense;
  if ((item >= 11312 && item <= 11327) || (item >= 11371 && item <= 11373)) {
    // Cut counts of a sub-MIP are those of the top model of its chain.
    ZQmipsol *own = m->mipsol;
    // ZQgetCutCount reads m->mipsol, so the record is exchanged for the duration of that call. The
    // model's own record must be back in place before any return, which is why the code is kept in
    // rc and looked at only after the restore.
    if (own && own->mip_run_block) m->mipsol = own->mip_run_block;
    int cnt = 0;
    // 11312 asks for all families together and is passed as -1.
    int rc = ZQgetCutCount(m, item == 11312 ? -1 : item, &cnt);
    m->mipsol = own;
    return rc ? rc : out.i(cnt);
  }
  switch (item) {
    case 11300:
      return s ? out.i(results_mip_status(m)) : kNA;
    case 11301:
      // Override mode has its own status and objective. Without a usable status it returns the
      // bare code and leaves the buffer alone, while the ordinary path below writes a signed 1e30
      // first.
      if (s && s->mip_ext)
        return results_usable_status(s->mip_ext_status) ? out.d(s->mip_obj_ext) : kNA;
      return mip_obj_available(m) ? out.d(s->mip_obj) : out.d_na(sense * kInf);
    case 11302:
      return s ? out.d(s->mip_bestbound) : out.d_na(-sense * kInf);
    // Relative gap between objective and bound: 105 against 100 gives 5 / 105, about 0.048. When
    // either is missing the answer is 1e30 with a success code, so a caller has to look at the
    // value and not only at the return code.
    case 11358: {
      // The availability test comes first because it also establishes that s is not null. The
      // bound counts as missing when it is exactly 1e30 in size.
      if (!mip_obj_available(m) || std::fabs(s->mip_bestbound) == kInf) return out.d(kInf);
      const double obj = s->mip_ext ? s->mip_obj_ext : s->mip_obj, bnd = s->mip_bestbound;
      // The floor of 1.0 in the divisor prevents a division by zero when both values are 0 and
      // keeps small values from inflating the gap: 0.2 against 0.1 gives 0.1, not 0.5.
      return out.d(std::fabs(obj - bnd) /
                   std::fmax(1.0, std::fmax(std::fabs(obj), std::fabs(bnd))));
    }
    case 11353:
    case 11354: {
      if (!mip_obj_available(m)) return out.d_na(kInf);
      // Each array holds a pair, with the ordinary solution's figure at 0 and the override
      // solution's at 1.
      const double *v = item == 11353 ? m->mip->rs_mip_pinf : m->mip->rs_mip_intinf;
      return out.d(s->mip_ext ? v[1] : v[0]);
    }
    case 11311:
      // A missing record and a negative stored time are both reported as -1 with success.
      return out.i(s && s->aopt_time_to_stop >= 0 ? sat(s->aopt_time_to_stop) : -1);
    case 11359:
    case 11360:
    case 11366:
      return out.d(s ? lt_get_dsec(m->mip->rs_mip_times[item == 11359   ? 0
                                                   : item == 11360 ? 1
                                                                   : 2])
                     : 0.0);
    case 11361:
      return out.i(s ? m->mip->rs_mip_bnb_count : 0);
    case 11355: {
      // Answered only while the MIP solver is at work on this model. Once it is, a record that
      // does not exist yet gives 6, the same answer as when no phase flag is set.
      if (!model_in_mip(m)) return kNA;
      if (!s) return out.i(6);
      const int *ph = m->mip->rs_mip_phase;
      // The first match wins, so the order of these tests is a ranking: with the heuristic level
      // at 1 and ph[0] set as well, the answer is 2 and not 1.
      if (s->heu_level >= 1) return out.i(2);
      if (ph[0]) return out.i(1);
      if (ph[1]) return out.i(3);
      if (ph[2] == 1) return out.i(4);
      if (ph[2] >= 2) return out.i(5);
      if (ph[3]) return out.i(0);
      return out.i(6);
    }
    case 14000:
      // The comma expression stores 0 in the buffer and then yields the "not available" code, the
      // int counterpart of Out::d_na.
      return s ? out.i(sat(s->sim_iter)) : (out.i(0), kNA);
    case 14001:
      return s ? out.i(s->lp_count) : (out.i(0), kNA);
    case 14002:
      return s ? out.i(m->mip->rs_mip_bnp_count) : (out.i(0), kNA);
    case 14003:
      return s ? out.d(s->mip_bestbound) : out.d_na(-sense * kInf);
    case 14004:
      return s ? out.d(s->mip_obj) : out.d_na(-sense * kInf);
    default:
      break;
  }
  // The nine ids run in step with the array, from 11328 at index 0 to 11336 at index 8.
  if (item >= 11328 && item <= 11336) {
    if (!s) return out.i(0), kNA;
    return out.i(m->mip->rs_mip_row_classes[item - 11328]);
  }
  // Only recognises the ids that need the MIP record; the switch after the null check must cover
  // the same ones, since its default answers for 21512.
  switch (item) {
    case 11303:
    case 11304:
    case 11305:
    case 11362:
    case 11363:
    case 11364:
    case 11375:
    case 11306:
    case 11307:
    case 11308:
    case 11309:
    case 11310:
    case 11347:
    case 11348:
    case 11349:
    case 11350:
    case 11351:
    case 11352:
    case 11374:
    case 11356:
    case 11357:
    case 11365:
    case 11367:
    case 11368:
    case 11369:
    case 11370:
    case 21510:
    case 21511:
    case 21512:
      break;
    default:
      *handled = false;
      return 0;
  }
  if (!s) return kNA;
  switch (item) {
    case 11303:
      return out.i(sat(s->sim_iter));
    case 11304:
      return out.i(sat(s->bar_iter));
    case 11305:
      return out.i(sat(s->nlp_iter));
    case 11362:
      return out.d(s->sim_iter);
    case 11363:
      return out.d(s->bar_iter);
    case 11364:
      return out.d(s->nlp_iter);
    case 11375:
      return out.d(s->sim_iter + s->bar_iter + s->nlp_iter);
    case 11306:
      return out.i(s->branch_count);
    case 11307:
      return out.i(s->new_ipsol);
    case 11308:
      return out.i(s->lp_count);
    case 11309:
      return out.i(s->active_nodes);
    case 11310:
      return out.i(s->ltype);
    case 11347:
      // Dividing by 100.0 rather than 100 keeps the fraction: 250 becomes 2.5.
      return out.d(lt_get_hsec(s->tot_time) / 100.0);
    case 11348:
      return out.d(lt_get_hsec(s->opt_time) / 100.0);
    case 11349:
      return out.d(lt_get_hsec(s->heu_time) / 100.0);
    case 11350:
      // A stored -1 means that no branch result has been recorded.
      return s->last_branch_status != -1 ? out.i(s->last_branch_status) : kNA;
    case 11351: {
      // The branch objective is given only for these three statuses; for others the buffer is left
      // unwritten.
      const int b = s->last_branch_status;
      return (b == 1 || b == 2 || b == 8) ? out.d(s->last_branch_obj) : kNA;
    }
    case 11352:
      return out.i(s->heu_level);
    case 11374:
      return out.i(s->strategy_mask);
    case 11356:
      return out.i(m->mip->rs_mip_fp_count);
    case 11357:
      return out.d(m->mip->rs_mip_fp_value);
    case 11365:
      return out.i(m->mip->rs_mip_node_word);
    case 11367:
      return out.i(s->mip_threads);
    case 11368:
      // Differs from the LP thread texts, which show "|100%|" when there is no load array: here
      // the item is refused.
      if (!s->thread_load) return kNA;
      return out.s(thread_load_text(s->mip_threads, s->thread_load).c_str());
    case 11369:
      return out.d(s->mip_abs_gap);
    case 11370:
      return out.d(s->mip_rel_gap);
    case 21510:
      return out.i(s->nfact_ok);
    case 21511:
      return out.i(s->nfact_stb);
    default:
      return out.i(s->nfact);  // 21512
  }
}

// Objective, bound and the first two measures are settled first because they write a substitute
// value even without a record. For the remaining ids of the two ranges the record must exist.
int gop_item(ZQmodel *m, int item, const Out &out, bool *handled) {
  *handled = true;
  const ZQgopsol *g = m->gopsol;
  const double sense = m->objsense;
  switch (item) {
    case 11600:
      return g && results_usable_status(g->GOPstatus) ? out.d(g->gop_obj) : out.d_na(sense * kInf);
    case 11604:
      return g ? out.d(g->gop_bestbound) : out.d_na(-sense * kInf);
    case 11617:
    case 11618:
      // Both a missing record and an unusable status lead here, since measures taken without a
      // solution would say nothing about one.
      if (!g || !results_usable_status(g->GOPstatus)) return out.d_na(kInf);
      return out.d(g->measures[item - 11617]);
    default:
      break;
  }
  // Whole ranges are claimed at this point, so an id inside them that has no case below ends as
  // "not available" and is not offered to later readers.
  if (!((item >= 11601 && item <= 11635) || (item >= 21520 && item <= 21522))) {
    *handled = false;
    return 0;
  }
  if (!g) return kNA;
  switch (item) {
    case 11605:
      return out.i(g->GOPstatus);
    case 11601:
      return out.i(sat(g->sim_iter));
    case 11602:
      return out.i(sat(g->bar_iter));
    case 11603:
      return out.i(sat(g->nlp_iter));
    case 11619:
      return out.d(g->sim_iter);
    case 11620:
      return out.d(g->bar_iter);
    case 11621:
      return out.d(g->nlp_iter);
    case 11606:
      return out.i(sat(g->lp_count));
    case 11607:
      return out.i(sat(g->nlp_count));
    case 11608:
      return out.i(sat(g->mip_count));
    case 11622:
      return out.d(g->lp_count);
    case 11623:
      return out.d(g->nlp_count);
    case 11624:
      return out.d(g->mip_count);
    case 11609:
      return out.i(g->new_sol);
    case 11610:
      return out.i(g->nbox);
    case 11611:
      return out.i(sat(g->bb_iter));
    case 11625:
      return out.d(g->bb_iter);
    case 11612:
      // The three counts are added as doubles and limited once at the end. Three counts of 1e9
      // give 3e9 and so 2147483647, where adding ints would overflow.
      return out.i(sat(g->sim_iter + g->bar_iter + g->nlp_iter));
    case 11626:
      return out.d(g->sim_iter + g->bar_iter + g->nlp_iter);
    case 11613:
      return out.i(sat(g->mip_branch));
    case 11627:
      return out.d(g->mip_branch);
    case 11614:
      return out.i(g->active_boxes);
    case 11615:
      return out.i(sat(g->tot_time));
    case 11630:
      return out.d(g->tot_time);
    case 11628:
      return out.d(g->first_time);
    case 11629:
      return out.d(g->best_time);
    case 11616:
      return out.i(g->max_depth);
    case 11633:
      return out.d(g->measures[2]);
    case 11634:
      return out.d(g->measures[3]);
    case 11635:
      return out.i(g->further_count);
    case 11631:
      return out.i(g->gop_threads);
    case 11632:
      return out.s(thread_load_text(g->gop_threads, g->thread_load).c_str());
    case 21520:
      return out.i(g->nfact_ok);
    case 21521:
      return out.i(g->nfact_stb);
    case 21522:
      return out.i(g->nfact);
    default:
      return kNA;
  }
}

int iis_item(ZQmodel *m, int item, const Out &out, bool *handled) {
  *handled = true;
  // The two families are recognised by range, but 11861 and 11886 are taken out again below and
  // left for the readers that follow.
  const bool iis = item == 11027 || item == 11028 || item == 11029 || item == 11030 ||
                   item == 11062 || item == 11063 || (item >= 11850 && item <= 11863);
  const bool ius = item == 11031 || item == 11032 || (item >= 11875 && item <= 11888);
  if ((!iis && !ius) || item == 11861 || item == 11886) {
    *handled = false;
    return 0;
  }
  if (iis) {
    // A copied model without a record of its own answers from the model it was copied from. Its
    // own record, if present, takes precedence, and only one step back is made.
    ZQmodel *o =
        m->iisinfo ? m : (m->copied_from && m->copied_from->iisinfo ? m->copied_from : nullptr);
    if (!o) return kNA;
    const ZQiisinfo *r = o->iisinfo;
    switch (item) {
      case 11027:
        return out.i(r->nsuf_rows);
      case 11028:
        return out.i(r->niis_rows);
      case 11029:
        return out.i(r->nsuf_cols);
      case 11030:
        return out.i(r->niis_cols);
      case 11062:
        return out.i(r->nsuf_ints);
      case 11063:
        return out.i(r->niis_ints);
      case 11851:
        // The ids do not follow the array order: 11851 belongs to index 0 and 11850 to index 1,
        // and the double items 11854 and 11853 are crossed in the same way.
        return out.i(sat(r->iter[0]));
      case 11850:
        return out.i(sat(r->iter[1]));
      case 11852:
        return out.i(sat(r->iter[2]));
      case 11854:
        return out.d(r->iter[0]);
      case 11853:
        return out.d(r->iter[1]);
      case 11855:
        return out.d(r->iter[2]);
      case 11856:
        return out.i(lt_get_sec(r->time));
      case 11857:
        // The active node has a meaning only during the analysis, so at other times it is 0. The
        // test looks at the model that was asked, even if the record comes from its source.
        return out.i(model_in_iis(m) ? r->act_node : 0);
      case 11858:
        return out.i(r->lp_count);
      case 11859:
        return out.i(r->nlp_count);
      case 11860:
        return out.i(r->mip_count);
      case 11863:
        return out.i(r->relaxed);
      default:
        return kNA;  // 11862 and the unnamed places
    }
  }
  // Finds the owner just as above, but by its own record: a model may answer the first family
  // itself and this one through its source.
  ZQmodel *o =
      m->iusinfo ? m : (m->copied_from && m->copied_from->iusinfo ? m->copied_from : nullptr);
  if (!o) return kNA;
  const ZQiusinfo *r = o->iusinfo;
  switch (item) {
    case 11031:
      return out.i(r->nsuf_cols);
    case 11032:
      return out.i(r->nius_cols);
    case 11876:
      return out.i(sat(r->sim_iter));
    case 11875:
      return out.i(sat(r->bar_iter));
    case 11877:
      return out.i(sat(r->nlp_iter));
    case 11879:
      return out.d(r->sim_iter);
    case 11878:
      return out.d(r->bar_iter);
    case 11880:
      return out.d(r->nlp_iter);
    case 11881:
      return out.i(lt_get_sec(r->time));
    case 11882:
      return out.i(model_in_iis(m) ? r->act_node : 0);
    case 11883:
      return out.i(r->lp_count);
    case 11884:
      return out.i(r->nlp_count);
    case 11885:
      return out.i(r->mip_count);
    case 11888:
      return out.i(r->further);
    default:
      return kNA;  // 11887 and the unnamed places
  }
}

// Objective pool figures first, then live figures of the simplex object. The pool items answer 0
// with success when there is no pool.
int pool_item(ZQmodel *m, int item, const Out &out, bool *handled) {
  *handled = true;
  // For a copied model the pool of its source is read, whatever pool the copy has; the simplex
  // figures further down come from the copy itself.
  const ZQmodel *o = m->copied_from ? m->copied_from : m;
  const KKT *lp = o->kkt_objpool_lp, *mip = o->kkt_objpool_mip;
  const KKT_objlist *lpl = lp ? lp->objlist : nullptr, *mipl = mip ? mip->objlist : nullptr;
  switch (item) {
    case 11065:
      // The LP pool takes precedence, and the MIP pool is consulted only when there is none.
      return out.i(lp ? lp->count : mip ? mip->count : 0);
    case 11072:
      return out.i(lpl ? lp->cursor : mip ? mip->cursor : 0);
    case 11071:
    case 11714:
      return out.i(lpl ? lpl->word_a : mipl ? mipl->word_a : 0);
    case 11715:
      return out.i(lpl ? lpl->word_c : mipl ? mipl->word_a : 0);
    case 11716:
      return out.i(lpl ? lpl->word_a : mipl ? mipl->word_d : 0);
    case 11064:
      return out.i(lpl ? lpl->word_b : mipl ? mipl->word_b : 0);
    default:
      break;
  }
  if (item < 21001 || item > 21006) {
    *handled = false;
    return 0;
  }
  const glp *g = m->glp_;
  // Without a simplex object the ids from 21003 on store 0.0 before refusing, while the two
  // iteration items leave the buffer untouched.
  if (!g) return item >= 21003 ? out.d_na(0.0) : kNA;
  switch (item) {
    case 21001:
      // The count is split between a base and the current run, and only their sum is the total.
      return out.i(sat(g->iter + g->iterbase));
    case 21002:
      return out.d(g->iter + g->iterbase);
    case 21003:
      return out.d(g->pobj);
    case 21004:
      return out.d(g->dobj);
    case 21005:
      return out.d(g->sumpinf);
    default:
      return out.d(g->sumdinf);  // 21006
  }
}

// Asked first for any model, so an id listed here cannot be answered by a later reader.
int model_wide_item(ZQmodel *m, int item, const Out &out, bool *handled) {
  *handled = true;
  switch (item) {
    case 990:
    case 991:
    case 992:
    case 993:
    case 1022:
      // These ids are also parameter ids and are passed on unchanged. With a model the version
      // numbers thus come from its parameters, without one from kVersion.
      return out.i(int_param(m, item));
    case 11236:
      return out.s(arch_text(arch_code()));
    case 11237:
      // The letter is answered as its character code, so 'D' is given as 68.
      return out.i(arch_code());
    case 11242:
      return out.s(ZQI_model_type_str(m));
    case 11060:
      return out.i(omp_get_num_procs());
    case 11243:
      return out.i(int_param(m, 2515));
    case 11241:
      return out.i(int_param(m, 4080));
    case 11999:
      return out.i(m->err_optim);
    case 12952: {
      int type = 0;
      if (int rc = ZQI_get_model_type(m, &type)) return rc;
      return out.i(type);
    }
    case 12956: {
      // -1 means that no type has been forced; any other value replaces the computed class. Item
      // 12952 above ignores the override.
      if (m->model_type_override != -1) return out.i(m->model_type_override);
      int type = 0;
      if (int rc = ZQI_get_model_type(m, &type)) return rc;
      return out.i(type);
    }
    case 12950: {
      // Starts out zeroed so that the test of its first character is valid even if nothing was
      // stored. The stochastic file's name is preferred, and the model's file name serves when
      // that one is empty or the request fails.
      char stoc[256] = {};
      if (ZQgetStocInfo(m, ZQ_SINFO_STOC_FILENAME, -1, stoc) == 0 && stoc[0]) return out.s(stoc);
      return out.s(m->file_name);
    }
    case 12951:
      return kNA;  // no source text is kept with the model
    case 11059:
    case 13344:
      // The raw buffer is handed on, so here the stochastic reader and not Out decides what type
      // is written.
      return ZQgetStocInfo(m, item, -1, out.p);
    default:
      *handled = false;
      return 0;
  }
}

}  // namespace

// The codes for numbers are their sizes in bytes, 4 for int and 8 for double; 0 stands for text
// and -1 for an unknown id. Being negative, -1 cannot be confused with the code for text.
int results_info_type(int item) {
  if (in_ranges(kIntInfoRanges, item)) return 4;
  if (in_ranges(kDouInfoRanges, item)) return 8;
  if (in_ranges(kStringInfoRanges, item)) return 0;
  return -1;
}

// Offers the id to one reader after another until one claims it. The order matters: wide ranges
// such as that of gop_item refuse ids they cannot answer, so a new id inside such a range must be
// caught earlier.
int model_get_info(ZQmodel *m, int item, void *result) {
  // A null buffer counts as success and comes before the other checks, so neither the id nor the
  // model is examined in that case.
  if (!result) return 0;
  const Out out{result};
  if (!m) {
    // Only version, platform and model type text can be answered without a model.
    if (item >= 990 && item <= 993) return out.i(kVersion[item - 990]);
    if (item == 11236) return out.s(arch_text(arch_code()));
    if (item == 11237) return out.i(arch_code());
    if (item == 11242) return out.s("*?*");
    return ZQERR_ILLEGAL_NULL_POINTER;
  }
  // The one id that stores a pointer, so the buffer must have room for one. The value is null for
  // a model that is not a copy.
  if (item == -99999) {
    *static_cast<ZQmodel **>(result) = m->copied_from;
    return 0;
  }
  // While the global solver runs, its figures are kept on a child model. From here on m is that
  // child, and the readers below see its fields instead of the caller's.
  if (item >= 11600 && item <= 11699 && model_in_gop(m) && m->gop_child) m = m->gop_child;
  bool handled = false;
  int rc = model_wide_item(m, item, out, &handled);
  if (handled) return rc;
  rc = model_size_item(m, item, out, &handled);
  if (handled) return rc;
  // Must be tested before the call, because stats_item has an answer for whatever id it receives.
  if (is_stats_item(item)) return stats_item(m, item, out);
  if ((item >= 11036 && item <= 11041) || item == 11057 || item == 11058 ||
      (item >= 11221 && item <= 11223))
    return instruction_item(m, item, out);
  rc = lp_item(m, item, out, &handled);
  if (handled) return rc;
  rc = mip_item(m, item, out, &handled);
  if (handled) return rc;
  rc = gop_item(m, item, out, &handled);
  if (handled) return rc;
  rc = iis_item(m, item, out, &handled);
  if (handled) return rc;
  rc = pool_item(m, item, out, &handled);
  if (handled) return rc;
  // Progress items are answered by the callback and progress readers.
  if (item >= 11700 && item <= 11713) return kNA;
  rc = ZQgetStocInfo(m, item, -1, result);
  // Success and real errors both end the search here; only "not available" lets the profiler
  // reader have its turn.
  if (rc != kNA) return rc;
  rc = ZQgetProfilerInfo(m, item, nullptr, static_cast<double *>(result));
  // The message is for ids that nobody knows. An id listed in the type tables merely has no value
  // at present, and those from 12000 to 12499 are kept quiet as well.
  if (rc == kNA && results_info_type(item) < 0 && (item < 12000 || item > 12499))
    ZQlogmod(m, 1, "\nUnknown information item %d.", item);
  return rc;
}

// Performs no type check, so the caller must supply a buffer that fits the item: an int, a double,
// or up to 256 characters for text.
extern "C" ZQ_API int ZQgetInfo(ZQmodel *m, int item, void *result) {
  return model_get_info(m, item, result);
}

extern "C" ZQ_API int ZQgetIntInfo(ZQmodel *m, int item, int *result) {
  // Checked before anything is written, so an item that yields a double or text cannot overrun the
  // caller's int. It also comes before the model check, so a wrong type is reported even when the
  // model is null.
  if (results_info_type(item) != 4) return kNA;
  return model_get_info(m, item, result);
}

extern "C" ZQ_API int ZQgetDouInfo(ZQmodel *m, int item, double *result) {
  if (results_info_type(item) != 8) return kNA;
  return model_get_info(m, item, result);
}

// Information ids are looked up before parameter ids, so an id found in both is typed as an
// information item. The model argument is unnamed because the answer depends on the id alone.
extern "C" ZQ_API int ZQgetDataType(void *, int id) {
  const int t = results_info_type(id);
  if (t >= 0) return t;
  if (int_par_ok(id)) return 4;
  if (dou_par_ok(id)) return 8;
  if (int_sp_par_ok(id)) return 4;
  if (dou_sp_par_ok(id)) return 8;
  if (string_sp_par_ok(id)) return 0;
  return -1;
}

// Each output may be null and is then skipped. Nothing is written unless the model is loaded and
// its callback access allows reading.
extern "C" ZQ_API int ZQgetDimensions(ZQmodel *m, int *nvars, int *ncons, int *ncones, int *nnz,
                                      int *nqc_nnz, int *ncone_nnz, int *nnlp_nnz, int *nnlp_obj,
                                      int *len_varnames, int *len_connames, int *len_conenames) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (m->status == ZQ_STATUS_UNLOADED || m->cb_access < 0) return kNA;
  if (nvars) *nvars = m->nvars;
  if (ncons) *ncons = m->ncons;
  if (ncones) *ncones = m->ncones;
  if (nnz) *nnz = m->nnz;
  if (nqc_nnz) *nqc_nnz = m->nqc_nnz;
  if (ncone_nnz) *ncone_nnz = m->ncone_nnz;
  if (nnlp_nnz) *nnlp_nnz = m->nnlp_nnz;
  if (nnlp_obj) *nnlp_obj = m->nnlp_obj_nnz;
  // The name lengths are measured anew on each call and include the terminators, so they can be
  // used directly as buffer sizes.
  if (len_varnames) *len_varnames = name_length(m->colname_buf, m->colname_off, m->nvars);
  if (len_connames) *len_connames = name_length(m->rowname_buf, m->rowname_off, m->ncons);
  if (len_conenames) *len_conenames = name_length(m->conename_buf, m->conename_off, m->ncones);
  return 0;
}

// Reports the sizes after reduction. They come from the MIP arrays as soon as a MIP record exists,
// even if there is an LP solution too.
extern "C" ZQ_API int ZQgetReducedDim(ZQmodel *m, int *nvars, int *ncons, int *nnz, int *nints) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (m->status == ZQ_STATUS_UNLOADED || m->cb_access < 0) return kNA;
  int d[4];
  if (m->mipsol) {
    for (int k = 0; k < 4; ++k) d[k] = m->mip->rs_mip_red_dims[k];
  } else if (m->sol) {
    for (int k = 0; k < 3; ++k) d[k] = m->rs_red_dims[k];
    // The LP array is read for three sizes only, so the integer count is set here; otherwise d[3]
    // would be returned uninitialised.
    d[3] = 0;
  } else {
    return kNA;
  }
  // The stored order is rows, columns, nonzeros, integers, while the argument list has columns
  // first, hence the crossed indices.
  if (ncons) *ncons = d[0];
  if (nvars) *nvars = d[1];
  if (nnz) *nnz = d[2];
  if (nints) *nints = d[3];
  return 0;
}

extern "C" ZQ_API int ZQgetCutCount(ZQmodel *m, int item, int *count) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!m->mipsol || m->status == ZQ_STATUS_UNLOADED) return kNA;
  int c[12];
  if (int rc = ZQgetCurrentMIPSolutionInfo(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6],
                                           &c[7], &c[8], &c[9], &c[10], &c[11]))
    return rc;
  // Tested after the checks above, so a call with a null count still tells whether cut counts can
  // be had.
  if (!count) return 0;
  const int *all = m->mipsol->cut_counts;
  if (item == 11324) {
    *count = 0;
  } else if (int f = cut_family_of(item); f >= 0) {
    *count = all[f];
  } else {
    // Any id without a family ends here, -1 from item 11312 included, so an unknown id gets the
    // sum over the families and not an error.
    int sum = 0;
    for (int k = 0; k < RS_CUT_FAMILIES; ++k) sum += all[k];
    *count = sum;
  }
  return 0;
}

// Derives the class from a handful of information items. Between silencing the log and restoring
// it the function must not return, so errors are collected in rc and returned only afterwards.
int ZQI_get_model_type(ZQmodel *m, int *type) {
  if (!m || !type) return ZQERR_ILLEGAL_NULL_POINTER;
  *type = 0;
  // The probes below may answer "not available"; keep them out of the log.
  ZQ_MODEL_LOG_FUNC log = m->cb_log;
  // The callback, its data and the dispatcher belong together and are saved, cleared and restored
  // as a group.
  void *log_data = m->cb_log_data;
  ZQmodel_log_dispatch dispatch = m->cb_log_dispatch;
  m->cb_log = nullptr;
  m->cb_log_data = nullptr;
  m->cb_log_dispatch = nullptr;
  // The order fixes the meaning of v: 0 and 1 binary and integer columns, 2 quadratic terms, 3 and
  // 4 nonlinear entries in rows and objective, 5 cone entries, 6 semidefinite blocks. These items
  // are all ints, as v requires.
  const int probes[7] = {11013, 11014, 11016, 11017, 11018, 11034, 11061};
  int v[7] = {};
  int rc = 0;
  for (int k = 0; k < 7 && !rc; ++k) {
    // A probe without an answer counts as zero, so a model whose statistics do not exist is
    // classed as continuous; other errors stop the loop.
    int r = model_get_info(m, probes[k], &v[k]);
    if (r == kNA)
      v[k] = 0;
    else
      rc = r;
  }
  int n = 0, mrows = 0;
  // These two requests are not forgiven like the probes: a model that cannot give its dimensions
  // makes the whole call fail.
  if (!rc) rc = model_get_info(m, 11011, &n);
  if (!rc) rc = model_get_info(m, 11010, &mrows);
  m->cb_log = log;
  m->cb_log_data = log_data;
  m->cb_log_dispatch = dispatch;
  if (rc) return rc;
  const bool integer = v[0] + v[1] > 0;
  // Later tests overwrite earlier ones, so nonlinear outranks conic and conic outranks quadratic.
  // A model with quadratic terms and a cone is conic; with an integer column besides, 5 is added
  // to that code.
  int code = ZQ_MODEL_CLASS_LINEAR;
  if (v[2] > 0) code = ZQ_MODEL_CLASS_QUADRATIC;
  if (v[5] + v[6] > 0) code = ZQ_MODEL_CLASS_CONIC;
  if (v[3] + v[4] > 0) code = ZQ_MODEL_CLASS_NONLINEAR;
  *type = integer ? code + 5 : code;
  return 0;
}

const char *ZQI_model_type_str(ZQmodel *m) {
  if (!m) return nullptr;
  int n = 0, ncont = 0;
  model_get_info(m, 11011, &n);
  // Without statistics the continuous count is set equal to the column count, which makes the
  // model continuous in the comparison below.
  if (model_get_info(m, 11015, &ncont) != 0) ncont = n;
  const bool integer = n != ncont;
  const bool nonlinear = m->nnlp_nnz > 0 || m->nnlp_obj_nnz > 0;
  const char *name;
  // The branches rank the features: semidefinite blocks decide first, then nonlinear entries, then
  // cones, and purely quadratic models are told apart last.
  if (!nonlinear && m->nqc_nnz == 0 && m->ncone_nnz == 0) {
    name = m->nPOSD > 0 ? (integer ? "MISDP" : "SDP") : (integer ? "MILP" : "LP");
  } else if (m->nPOSD > 0) {
    name = integer ? "MISDP" : "SDP";
  } else if (nonlinear) {
    name = integer ? "MINLP" : "NLP";
  } else if (m->ncone_nnz > 0) {
    name = integer ? "MICONIC" : "CONIC";
  } else {
    bool obj = false, cons = false;
    // A negative row index marks a block of the objective. Indices -1 and 2 set both flags and
    // give "QCQP", while -1 alone gives "QP".
    for (int b = 0; b < m->nqcrows; ++b) (m->qc_row[b] < 0 ? obj : cons) = true;
    if (obj && cons)
      name = integer ? "MIQCQP" : "QCQP";
    else if (obj)
      name = integer ? "MIQP" : "QP";
    else
      name = integer ? "MIQCP" : "QCP";
  }
  // The name is copied into the model, so the returned pointer lives as long as the model does and
  // the text is rewritten by the next call.
  std::snprintf(m->model_type_str, sizeof m->model_type_str, "%s", name);
  return m->model_type_str;
}

// The return value depends on what was asked: the text's length if text is given, so 11 for "Linux
// 64x86", otherwise the letter's code, or 0 if both pointers are null. The text buffer needs 21
// bytes for the longest name.
extern "C" ZQ_API int ZQgetLibArch(char *text, char *code) {
  const char c = arch_code();
  if (code) *code = c;
  if (text) {
    std::strcpy(text, arch_text(c));
    return static_cast<int>(std::strlen(text));
  }
  return code ? c : 0;
}

// Either output may be null. The returned length is that of the build text if requested, else of
// the version, else of the platform name.
extern "C" ZQ_API int ZQgetVersionInfo(char *version, char *build) {
  char ver[64];
  std::snprintf(ver, sizeof ver, "%d.%d.%d.%03d", kVersion[0], kVersion[1], kVersion[2],
                kVersion[3]);
  if (version) std::strcpy(version, ver);
  if (build) {
    MSKint32t major = 0, minor = 0, revision = 0;
    MSK_getversion(&major, &minor, &revision);
    char barrier[64], nlp[64];
    std::snprintf(barrier, sizeof barrier, "Barrier Solver Version %d.%d.%03d", major, minor,
                  revision);
    float nlp_version = 0.0f;
    char nlp_text[32] = {0};
    zqi_COI3_Version(&nlp_version, nlp_text, sizeof nlp_text);
    std::snprintf(nlp, sizeof nlp, "Nonlinear Solver Version %g%s", nlp_version, nlp_text);
    const char c = arch_code();
    // Date and time are those at which this source was compiled. The caller's buffer must hold the
    // whole text: this stamp, both solver versions and the platform line.
    std::sprintf(build, "%s %s\n%s, %s\nPlatform %s (%c)", __DATE__, __TIME__, barrier, nlp,
                 arch_text(c), c);
    return static_cast<int>(std::strlen(build));
  }
  if (version) return static_cast<int>(std::strlen(version));
  return static_cast<int>(std::strlen(arch_text(arch_code())));
}
