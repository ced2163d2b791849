// What every class path of the global entry shares: the integer-model and
// nonlinear-model tests, the bounded log messages, the trace file (opened
// without following a link, written only under its print-level bits), the
// parameter scopes that restore a path's overrides, and the installation of
// a solved block into the model's global block.
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>

#include "model/model_access.h"
#include "global/bnb/gop.h"
#include "global/entry/entry.h"
#include "mip/data/ipdata.h"
#include "tarvo.h"

bool gop_integer_model(ZQmodel *model) {
  // A model with no integer columns still counts as integer when it has one set or one
  // semicontinuous column; callers then run the MIP solver and read mipsol instead of sol.
  return ipdata_count_ints(model) > 0 || model->nsets > 0 || model->nsc > 0;
}

bool gop_nonlinear_model(const ZQmodel *model) {
  // One nonzero count is enough, so a model with linear rows and a single quadratic term is
  // already nonlinear, and ZQsolveGOP_NLP does not hand it to the LP path.
  return model->nnonlin_rows > 0 || model->nnlp_obj_nnz > 0 || model->nqc_nnz > 0 ||
         model->nnlp_nnz > 0;
}

void gop_say(const gop_call &c, const char *fmt, ...) {
  if (!(c.print & kGopPrintLog) || !c.model->cb_log) return;
  char line[256];
  va_list ap;
  va_start(ap, fmt);
  // Text beyond 255 characters is cut off, and the callback still gets a terminated string. The
  // buffer lives on this stack frame, so the pointer is valid only during the callback.
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  c.model->cb_log(c.model, line, c.model->cb_log_data);
}

// The line argument is an event number picked by the caller, such as 111 for the start of a convex
// MINLP solve.
void gop_trace(const gop_call &c, int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  gop_vtrace_line(c.trace, line, true, fmt, ap);
  va_end(ap);
}

void gop_trace_result(const gop_call &c, const char *fmt) {
  if (!c.trace) return;
  const ZQgopsol *g = c.model->gopsol;
  if (g) {
    char line[256];
    // The format comes from the caller and must consume a double and then an int, in that order.
    std::snprintf(line, sizeof line, fmt, g->gop_obj, g->GOPstatus);
    std::fputs(line, c.trace);
  } else {
    std::fputs("\t\t Fail to find solution\n", c.trace);
  }
  std::fflush(c.trace);
}

FILE *gop_open_trace(int print) {
  // The no-trace bit wins: a print word of 0x14000 has both bits set and opens nothing.
  if (!(print & kGopPrintTrace) || (print & kGopPrintNoTrace)) return nullptr;
  // Truncated on creation; a link in its place is refused rather than followed.
  const int fd = ::open("gopopt.log", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE *f = ::fdopen(fd, "w");
  // A failed fdopen leaves the descriptor with this function, so it is closed here; after success,
  // fclose on the stream releases it.
  if (!f) ::close(fd);
  return f;
}

gop_int_scope::gop_int_scope(ZQmodel *model, int pid, int value) : m(model), id(pid) {
  // The old value is read before the override. If either call fails, set stays false and the
  // destructor leaves the parameter alone; the caller finds the error in rc.
  rc = model_get_int_param(m, id, &old);
  if (!rc) rc = ZQsetModelIntParameter(m, id, value);
  set = rc == 0;
}
gop_int_scope::~gop_int_scope() {
  if (set) ZQsetModelIntParameter(m, id, old);
}
gop_dou_scope::gop_dou_scope(ZQmodel *model, int pid, double value) : m(model), id(pid) {
  rc = model_get_dou_param(m, id, &old);
  if (!rc) rc = ZQsetModelDouParameter(m, id, value);
  set = rc == 0;
}
gop_dou_scope::~gop_dou_scope() {
  if (set) ZQsetModelDouParameter(m, id, old);
}

namespace {

// Relays a new MIP solution to the global-solver callback held in the record.
int gop_callback_as_mip(ZQmodel *model, void *data, double objective, double *x) {
  const auto *t = static_cast<const gop_mip_callback_scope::target *>(data);
  const auto cb = reinterpret_cast<ZQ_MIP_CALLBACK_FUNC>(t->cb);
  return cb ? cb(model, t->data, objective, x) : 0;
}

}  // namespace

gop_mip_callback_scope::gop_mip_callback_scope(ZQmodel *model)
    : m(model), old_cb(model->cb_mip), old_data(model->cb_mip_data),
      t{model->cb_gop, model->cb_gop_data} {
  if (!t.cb) return;
  m->cb_mip = reinterpret_cast<void *>(&gop_callback_as_mip);
  // The model now points into this scope object, so the object must stay at its address and
  // outlive every solve that may call back.
  m->cb_mip_data = &t;
}
gop_mip_callback_scope::~gop_mip_callback_scope() {
  m->cb_mip = old_cb, m->cb_mip_data = old_data;
}

int gop_install_result(ZQmodel *model, ZQmodel *from, bool integer, bool add_counters) {
  // The old global block goes first, so a return of 0 can leave the model without one and callers
  // test gopsol before reading it. Only that block is dropped, which lets model and from be the
  // same model, as on the convex path.
  ZQgopdeleteSolution(&model->gopsol);
  if (integer ? !from->mipsol : !from->sol) return 0;
  if (int rc = ZQgopallocateSolution(model)) return rc;
  int rc = integer ? load_mipsol2gop(from->mipsol, model->gopsol, from->nvars)
                   : load_sol2gop(from->sol, model->gopsol, from->nvars);
  if (rc) return rc;
  if (add_counters)
    rc = integer ? accum_mipsol2gopsol(from->mipsol, model->gopsol)
                 : accum_sol2gopsol(from->sol, model->gopsol);
  return rc;
}

void gop_drop_solutions(ZQmodel *model) {
  ZQgopdeleteSolution(&model->gopsol);
  ZQfreeMIPSolutionMemory(model);
  ZQfreeSolutionMemory(model);
}

int gop_mark_infeasible(const gop_call &c, bool integer) {
  ZQmodel *m = c.model;
  // The status is stored before anything is allocated, so the caller sees it even if a later
  // allocation fails.
  if (c.status) *c.status = ZQ_STATUS_INFEASIBLE;
  ZQgopdeleteSolution(&m->gopsol);
  if (int rc = ZQgopallocateSolution(m)) return rc;
  m->gopsol->GOPstatus = ZQ_STATUS_INFEASIBLE;
  if (integer) {
    ZQfreeMIPSolutionMemory(m);
    if (int rc = ZQmipallocateSolution(m)) return rc;
    m->mipsol->MIPstatus = ZQ_STATUS_INFEASIBLE;
  } else {
    ZQfreeSolutionMemory(m);
    if (int rc = ZQallocateSolution(m)) return rc;
    m->sol->model_status = m->sol->primal_status = ZQ_STATUS_INFEASIBLE;
  }
  gop_say(c, "\nFound model is infeasible\n");
  gop_trace(c, 21, "Found model is infeasible");
  return 0;
}

namespace {

// The model's own block (mipsol for an integer model, else sol) from the
// child's block, then a fresh global block from the child's block with its
// counters, copied back into the model's block.
int copy_from_mipsol(ZQmodel *m, const ZQmipsol *from, int from_n, bool integer) {
  // The flag describes the receiving model, not the child, so a MIP result can also land in a
  // continuous block.
  if (integer) {
    if (int rc = ZQmipallocateSolution(m)) return rc;
    if (int rc = load_mipsol2mipsol(from, m->mipsol, from_n, m->nvars)) return rc;
  } else {
    if (int rc = ZQallocateSolution(m)) return rc;
    if (int rc = load_mipsol2sol(from, m->sol, from_n, m->nvars, m->ncons)) return rc;
  }
  if (int rc = ZQgopallocateSolution(m)) return rc;
  if (int rc = load_mipsol2gop(from, m->gopsol, m->nvars)) return rc;
  if (int rc = accum_mipsol2gopsol(from, m->gopsol)) return rc;
  // This runs last because the counters must already be accumulated in the global block.
  return integer ? reset_stat_gop2mip(m->gopsol, m->mipsol) : reset_stat_gop2sol(m->gopsol, m->sol);
}

int copy_from_sol(ZQmodel *m, const ZQsol *from, int from_n, int from_m, bool integer) {
  if (integer) {
    if (int rc = ZQmipallocateSolution(m)) return rc;
    if (int rc = load_sol2mipsol(from, m->mipsol, from_n, m->nvars)) return rc;
  } else {
    if (int rc = ZQallocateSolution(m)) return rc;
    if (int rc = load_sol2sol(from, m->sol, from_n, m->nvars, from_m, m->ncons)) return rc;
  }
  if (int rc = ZQgopallocateSolution(m)) return rc;
  if (int rc = load_sol2gop(from, m->gopsol, m->nvars)) return rc;
  if (int rc = accum_sol2gopsol(from, m->gopsol)) return rc;
  return integer ? reset_stat_gop2mip(m->gopsol, m->mipsol) : reset_stat_gop2sol(m->gopsol, m->sol);
}

}  // namespace

int gop_copy_back(ZQmodel *model, ZQmodel *from, bool model_integer, bool *copied) {
  *copied = false;
  // The blocks are dropped before the child is read, so from must be a different model.
  gop_drop_solutions(model);
  if (gop_integer_model(from) && from->mipsol) {
    *copied = true;
    return copy_from_mipsol(model, from->mipsol, from->nvars, model_integer);
  }
  // An integer child without a MIP block also ends up here and may still supply its continuous
  // block.
  if (from->sol) {
    *copied = true;
    return copy_from_sol(model, from->sol, from->nvars, from->ncons, model_integer);
  }
  // With nothing copied, the model has no solution blocks left, so a return of 0 must be read
  // together with copied.
  return 0;
}
