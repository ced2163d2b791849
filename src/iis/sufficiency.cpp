// The sufficiency tests: after the necessary passes and with the model put
// back, each member of the set is removed alone from the whole model; a
// member whose removal makes the whole model feasible is sufficient and moves
// to the front of its list. One procedure serves rows, bounds, integrality
// restrictions and sets; each kind says how a member is removed and put back.
#include <utility>

#include "iis/iis.h"

using namespace iis;

namespace {

// How one kind of member is tested.
struct member_kind {
  int phase;
  int *count;      // members in the list
  int *nsuf;       // sufficient members at its front
  int *list;       // member indices
  int *types;      // bound types moved with the list, or null
  int (*remove)(ZQmodel *, IISWork *, int k);   // 0 or 2015
  int (*restore)(ZQmodel *, IISWork *, int k);  // the model change's error
  bool (*skip)(IISWork *, int member);          // counts as necessary without a solve
  const char *msg_suf, *msg_nec;
  bool names_rows, names_cols;
  bool restore_error_ends;
};

int remove_row(ZQmodel *m, IISWork *w, int k) {
  return iis_drop_row(m, w, m->iisinfo->rows[k]) ? ZQERR_INTERNAL_ERROR : 0;
}
int restore_row(ZQmodel *m, IISWork *w, int k) { return iis_restore_row(m, w, m->iisinfo->rows[k]); }

int remove_bound(ZQmodel *m, IISWork *, int k) {
  int j = m->iisinfo->bnd_cols[k];
  double inf = m->iisinfo->bnd_types[k] <= 0 ? -kInf : kInf;
  int rc = m->iisinfo->bnd_types[k] <= 0 ? ZQmodifyLowerBounds(m, 1, &j, &inf)
                                         : ZQmodifyUpperBounds(m, 1, &j, &inf);
  return rc ? ZQERR_INTERNAL_ERROR : 0;
}
int restore_bound(ZQmodel *m, IISWork *w, int k) {
  int j = m->iisinfo->bnd_cols[k];
  return m->iisinfo->bnd_types[k] <= 0 ? ZQmodifyLowerBounds(m, 1, &j, &w->lower0[j])
                                       : ZQmodifyUpperBounds(m, 1, &j, &w->upper0[j]);
}

int remove_int(ZQmodel *m, IISWork *, int k) {
  int j = m->iisinfo->int_cols[k];
  const char cont[2] = {'C', 0};
  return ZQmodifyVariableType(m, 1, &j, cont) ? ZQERR_INTERNAL_ERROR : 0;
}
int restore_int(ZQmodel *m, IISWork *w, int k) {
  int j = m->iisinfo->int_cols[k];
  const char t[2] = {w->col_type0[j] == 'B' ? 'I' : w->col_type0[j], 0};
  return ZQmodifyVariableType(m, 1, &j, t);
}
bool continuous_saved(IISWork *w, int j) { return w->col_type0[j] == 'C'; }

int remove_set(ZQmodel *m, IISWork *, int k) {
  return ZQsetSETSStatei(m, m->iisinfo->sets[k], 0) ? ZQERR_INTERNAL_ERROR : 0;
}
int restore_set(ZQmodel *m, IISWork *, int k) { return ZQsetSETSStatei(m, m->iisinfo->sets[k], 1); }

void log_member(ZQmodel *model, IISWork *w, const member_kind &kind, const char *fmt, int member) {
  char name[512];
  if (kind.names_rows)
    iis_com_logger(w, 3, fmt, member, iis_row_name(model, member, name));
  else if (kind.names_cols)
    iis_com_logger(w, 3, fmt, member, iis_col_name(model, member, name));
  else
    iis_com_logger(w, 3, fmt, member);
}

int run_kind(ZQmodel *model, IISWork *w, const member_kind &kind, int *cursor) {
  ZQiisinfo &r = *model->iisinfo;
  *kind.nsuf = 0;
  if (w->print_level >= 1) w->nlines = 0;
  w->phase = kind.phase;
  iis_kernel_progress(model, w, "-", 1);
  if (int rc = iis_time_check(model, w)) return rc;
  int last = 0;
  for (*cursor = 0; *cursor < *kind.count; ++*cursor) {
    iis_kernel_progress(model, w, "-", 0);
    if (int rc = iis_time_check(model, w)) return rc;
    const int k = *cursor, member = kind.list[k];
    if (kind.remove(model, w, k)) return ZQERR_INTERNAL_ERROR;
    int verdict = kInfeasible;
    if (!(kind.skip && kind.skip(w, member)))
      if (int rc = iis_solve_model(model, w, &verdict)) return rc;
    if (verdict == kFeasible) {
      const int s = (*kind.nsuf)++;
      std::swap(kind.list[s], kind.list[k]);
      if (kind.types) std::swap(kind.types[s], kind.types[k]);
      log_member(model, w, kind, kind.msg_suf, member);
    } else if (verdict == kInfeasible) {
      log_member(model, w, kind, kind.msg_nec, member);
    } else {
      // The member stays removed for the caller's restoration; the tests
      // after it are not made, so the result is partial.
      return ZQERR_NUMERIC_INSTABILITY;
    }
    // A swap moved the member: put back the one at its new place.
    const int at = verdict == kFeasible ? *kind.nsuf - 1 : k;
    last = kind.restore(model, w, at);
    if (last && kind.restore_error_ends) return last;
    --r.act_node;
  }
  iis_kernel_progress(model, w, "-", 1);
  if (int rc = iis_time_check(model, w)) return rc;
  return last;
}

}  // namespace

int iis_xdelef_find_suf_rows(ZQmodel *model, IISWork *w) {
  ZQiisinfo &r = *model->iisinfo;
  w->row_cursor = w->col_cursor = w->int_cursor = 0;
  member_kind k{kPhaseSufRows, &r.niis_rows, &r.nsuf_rows, r.rows, nullptr, remove_row,
                restore_row, nullptr, "\nDF determined row %d (%s) to be sufficient",
                "\nDF determined row %d (%s) to be necessary", true, false, false};
  return run_kind(model, w, k, &w->row_cursor);
}

int iis_xdelef_find_suf_cols(ZQmodel *model, IISWork *w) {
  ZQiisinfo &r = *model->iisinfo;
  member_kind k{kPhaseSufCols, &r.niis_cols, &r.nsuf_cols, r.bnd_cols, r.bnd_types, remove_bound,
                restore_bound, nullptr, "\nDF determined variable %d (%s) to be sufficient",
                "\nDF determined variable %d (%s) to be necessary", false, true, true};
  return run_kind(model, w, k, &w->col_cursor);
}

int iis_xdelef_find_suf_ints(ZQmodel *model, IISWork *w) {
  if (!w->is_mip) {
    iis_com_logger(w, 1, "\nWARNING: Model is continuous, skipping IIS analysis on integrality");
    return 0;
  }
  ZQiisinfo &r = *model->iisinfo;
  member_kind k{kPhaseSufInts, &r.niis_ints, &r.nsuf_ints, r.int_cols, nullptr, remove_int,
                restore_int, continuous_saved, "\nDF determined variable %d (%s) to be sufficient",
                "\nDF determined variable %d (%s) to be necessary", false, true, true};
  return run_kind(model, w, k, &w->int_cursor);
}

int iis_xdelef_find_suf_sets(ZQmodel *model, IISWork *w) {
  if (!w->is_mip) {
    iis_com_logger(w, 1, "\nWARNING: Model is continuous, skipping IIS analysis on integrality");
    return 0;
  }
  ZQiisinfo &r = *model->iisinfo;
  member_kind k{kPhaseSufSets, &r.niis_sets, &r.nsuf_sets, r.sets, nullptr, remove_set,
                restore_set, nullptr, "\nDF determined SET %d to be sufficient",
                "\nDF determined SET %d to be necessary", false, false, true};
  return run_kind(model, w, k, &w->set_cursor);
}
