// The run-time-loaded calling form of the local nonlinear solver kit: an
// instance per caller (coiCreate / coiFree), definitions by handle and value,
// callbacks with values by value and NUL-terminated texts. The instance
// holds a control record of the linked form whose callbacks are small
// adapters onto the caller's callbacks, so both forms share one solve; the
// row evaluations of a point are bracketed by the caller's FDEvalIni and
// FDEvalEnd. Every exported name exists; those that set nothing the kit
// uses (threads, heap, option file, discontinuity and debug switches, ...)
// answer 0 on a valid instance. Every call on a null or unknown handle fails.
// Built into libtarvo64 with hidden symbols and on its own as
// libtarvoconopt4 with these names exported.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/coi/coi4_kit.h"
#include "platform/coi/coi_control.h"

#ifdef TARVO_COI4_SHARED_BUILD
#define COI4_API extern "C" __attribute__((visibility("default")))
#else
#define COI4_API extern "C"
#endif

namespace {

constexpr int kCoi4Magic = 0x434f4934;

struct Coi4Instance {
  // The kit's record (first, so that the handle is also the control vector)
  CoiControl core;  // sizes, limits and the adapter callbacks
  // Identity
  int magic;  // kCoi4Magic while the instance lives
  // Caller's callbacks
  void *usr;                         // caller's memory
  coi_readmatrix_fn readmatrix;      // matrix hand-over
  coi4_fdeval_fn fdeval;             // row values and partials
  coi4_fdevalini_fn fdevalini;       // start of a point
  coi4_fdevalend_fn fdevalend;       // end of a point
  coi4_status_fn status;             // statuses
  coi_solution_fn solution;          // solution
  coi_progress_fn progress;          // progress
  coi4_option_fn option;             // options
  coi4_message_fn message;           // message lines
  coi4_2dlagrsize_fn lagrsize;       // Hessian size
  coi4_2dlagrstr_fn lagrstr;         // Hessian structure
  coi4_2dlagrval_fn lagrval;         // Hessian values
};

Coi4Instance *inst_of(coi4_handle h) {
  auto *p = static_cast<Coi4Instance *>(h);
  return p && p->magic == kCoi4Magic ? p : nullptr;
}
Coi4Instance *inst_usr(void *usr) { return static_cast<Coi4Instance *>(usr); }
int *cv(Coi4Instance *p) { return reinterpret_cast<int *>(&p->core); }

// Adapters in the linked form, user memory = the instance.
int a_readmatrix(double *lo, double *cu, double *up, int *vs, int *ty, double *rhs, int *es,
                 int *cs, int *rn, double *val, int *nl, int *n, int *m, int *nz, void *usr) {
  Coi4Instance *p = inst_usr(usr);
  return p->readmatrix(lo, cu, up, vs, ty, rhs, es, cs, rn, val, nl, n, m, nz, p->usr);
}
int a_fdeval(const double *x, double *g, double *jac, int *rowno, int *jcnm, int *mode,
             int *ignerr, int *errcnt, int *, int *n, int *nj, void *usr) {
  Coi4Instance *p = inst_usr(usr);
  return p->fdeval(x, g, jac, *rowno, jcnm, *mode, *ignerr, errcnt, *n, *nj, 0, p->usr);
}
int a_point_begin(void *usr, const double *x, int n) {
  Coi4Instance *p = inst_usr(usr);
  int err = 0;
  return p->fdevalini ? p->fdevalini(x, nullptr, 3, 0, 1, 0, &err, n, p->usr) : 0;
}
int a_point_end(void *usr) {
  Coi4Instance *p = inst_usr(usr);
  int err = 0;
  return p->fdevalend ? p->fdevalend(0, &err, p->usr) : 0;
}
int a_status(int *modsta, int *solsta, int *iter, double *obj, void *usr) {
  Coi4Instance *p = inst_usr(usr);
  return p->status(*modsta, *solsta, *iter, *obj, p->usr);
}
int a_solution(const double *xv, const double *xm, const int *xb, const int *xs, const double *yv,
               const double *ym, const int *yb, const int *ys, int *n, int *m, void *usr) {
  Coi4Instance *p = inst_usr(usr);
  return p->solution(xv, xm, xb, xs, yv, ym, yb, ys, n, m, p->usr);
}
int a_progress(int *li, const int *items, int *lr, const double *reals, const double *x,
               void *usr) {
  Coi4Instance *p = inst_usr(usr);
  return p->progress(li, items, lr, reals, x, p->usr);
}
// The caller names an option with a NUL-terminated text and ends the list
// with a blank one; the kit reads eight blank-padded characters.
int a_option(int *ncall, double *rval, int *ival, int *lval, void *usr, char *name, int len) {
  Coi4Instance *p = inst_usr(usr);
  char text[16] = {0};
  p->option(*ncall, rval, ival, lval, text, p->usr);
  text[sizeof text - 1] = '\0';
  std::memset(name, ' ', static_cast<size_t>(len));
  if (text[0] != ' ' && text[0] != '\0')
    std::memcpy(name, text, std::min(std::strlen(text), static_cast<size_t>(len)));
  return 0;
}
// The kit's lines (fixed stride, given lengths) as NUL-terminated texts:
// the status lines first, the detail lines after them.
int a_message(int *smsg, int *nmsg, int *dmsg, int *llen, void *usr, char *msgv, int stride) {
  Coi4Instance *p = inst_usr(usr);
  constexpr int kMaxLines = 8;
  char lines[kMaxLines][256];
  char *ptrs[kMaxLines];
  const int count = std::min(*nmsg, kMaxLines);
  for (int k = 0; k < count; ++k) {
    const int len = std::max(0, std::min(llen[k], 255));
    std::memcpy(lines[k], msgv + static_cast<size_t>(k) * stride, static_cast<size_t>(len));
    lines[k][len] = '\0';
    ptrs[k] = lines[k];
  }
  return p->message(*smsg, *dmsg, count, ptrs, p->usr);
}

int a_dlagr(const double *x, const double *u, int *hsrw, int *hscl, double *hsvl, int *nodrv,
            int *n, int *m, int *nhess, int *mode, void *usr) {
  Coi4Instance *p = inst_usr(usr);
  if (*mode == 2) return p->lagrstr(hsrw, hscl, nodrv, *n, *m, *nhess, p->usr);
  return p->lagrval(x, u, hsrw, hscl, hsvl, nodrv, *n, *m, *nhess, p->usr);
}

template <typename F>
int store(coi4_handle h, F Coi4Instance::*slot, F f) {
  Coi4Instance *p = inst_of(h);
  if (!p) return 1;
  p->*slot = f;
  return 0;
}
int accept(coi4_handle h) { return inst_of(h) ? 0 : 1; }

// Installs the adapters for the callbacks the caller registered.
int prepare(Coi4Instance *p) {
  CoiControl &c = p->core;
  if (!p->readmatrix || !p->fdeval || !p->status || !p->solution) return 100;
  c.usrmem = p;
  c.readmatrix = a_readmatrix, c.fdeval = a_fdeval, c.status = a_status;
  c.solution = a_solution;
  c.progress = p->progress ? a_progress : nullptr;
  c.option = p->option ? a_option : nullptr;
  c.message = p->message ? a_message : nullptr;
  c.point_begin = a_point_begin, c.point_end = a_point_end;
  c.dlagr = nullptr, c.num2d = 0;
  if (p->lagrsize && p->lagrstr && p->lagrval) {
    int nodrv = 0, nh = 0;
    p->lagrsize(&nodrv, c.n, c.m, &nh, 0, p->usr);
    if (!nodrv && nh > 0) c.num2d = nh, c.dlagr = a_dlagr;
  }
  return 0;
}

}  // namespace

COI4_API int coiCreate(coi4_handle *handle, char *msg, int msglen) {
  if (!handle) return 1;
  *handle = nullptr;
  auto *p = new (std::nothrow) Coi4Instance{};
  if (!p) {
    if (msg && msglen > 0) std::strncpy(msg, "out of memory", static_cast<size_t>(msglen) - 1);
    return 105;
  }
  coidef_ini_(cv(p));
  p->magic = kCoi4Magic;
  *handle = p;
  return 0;
}

COI4_API int coiFree(coi4_handle *handle) {
  if (!handle) return 1;
  Coi4Instance *p = inst_of(*handle);
  if (!p) return 1;
  p->magic = 0;
  delete p;
  *handle = nullptr;
  return 0;
}

COI4_API double C__COIGET_Version(coi4_handle) { return 4.0; }
COI4_API int C__COIGET_MaxThreads(coi4_handle h) { return inst_of(h) ? 1 : 0; }
COI4_API int C__COIGET_MaxHeapUsed(coi4_handle) { return 0; }
COI4_API int C__COIGET_RangeErrors(coi4_handle) { return 0; }

// Sizes and settings the kit uses.
#define COI4_INT_DEF(NAME, SETTER)                                    \
  COI4_API int NAME(coi4_handle h, int v) {                           \
    Coi4Instance *p = inst_of(h);                                     \
    return p ? SETTER(cv(p), &v) : 1;                                 \
  }
COI4_INT_DEF(C__COIDEF_NumVar, coidef_numvar_)
COI4_INT_DEF(C__COIDEF_NumCon, coidef_numcon_)
COI4_INT_DEF(C__COIDEF_NumNz, coidef_numnz_)
COI4_INT_DEF(C__COIDEF_NumNlNz, coidef_numnlnz_)
COI4_INT_DEF(C__COIDEF_Base, coidef_base_)
COI4_INT_DEF(C__COIDEF_OptDir, coidef_optdir_)
COI4_INT_DEF(C__COIDEF_ObjCon, coidef_objcon_)
COI4_INT_DEF(C__COIDEF_ItLim, coidef_itlim_)
COI4_INT_DEF(C__COIDEF_ErrLim, coidef_errlim_)
COI4_INT_DEF(C__COIDEF_FVincLin, coidef_fvinclin_)
COI4_INT_DEF(C__COIDEF_MaxSup, coidef_maxsup_)
#undef COI4_INT_DEF

COI4_API int C__COIDEF_ResLim(coi4_handle h, double v) {
  Coi4Instance *p = inst_of(h);
  return p ? coidef_reslim_(cv(p), &v) : 1;
}
COI4_API int C__COIDEF_UsrMem(coi4_handle h, void *usr) { return store(h, &Coi4Instance::usr, usr); }

// Settings without an effect on this kit.
#define COI4_ACCEPT(NAME, TYPE) \
  COI4_API int NAME(coi4_handle h, TYPE) { return accept(h); }
COI4_ACCEPT(C__COIDEF_NumHess, int)
COI4_ACCEPT(C__COIDEF_Fortran, int)
COI4_ACCEPT(C__COIDEF_C, int)
COI4_ACCEPT(C__COIDEF_ObjVar, int)
COI4_ACCEPT(C__COIDEF_DebugFV, int)
COI4_ACCEPT(C__COIDEF_StdOut, int)
COI4_ACCEPT(C__COIDEF_Square, int)
COI4_ACCEPT(C__COIDEF_IniStat, int)
COI4_ACCEPT(C__COIDEF_FVforAll, int)
COI4_ACCEPT(C__COIDEF_EmptyRow, int)
COI4_ACCEPT(C__COIDEF_EmptyCol, int)
COI4_ACCEPT(C__COIDEF_Debug2D, int)
COI4_ACCEPT(C__COIDEF_DisCont, int)
COI4_ACCEPT(C__COIDEF_ClearM, int)
COI4_ACCEPT(C__COIDEF_MaxHeap, double)
COI4_ACCEPT(C__COIDEF_ThreadS, int)
COI4_ACCEPT(C__COIDEF_ThreadF, int)
COI4_ACCEPT(C__COIDEF_Thread2D, int)
COI4_ACCEPT(C__COIDEF_ThreadC, int)
COI4_ACCEPT(C__COIDEF_Optfile, const char *)
COI4_ACCEPT(C__COIDEF_FDInterval, void *)
COI4_ACCEPT(C__COIDEF_TriOrd, coi4_triord_fn)
COI4_ACCEPT(C__COIDEF_ErrMsg, coi4_errmsg_fn)
COI4_ACCEPT(C__COIDEF_2DDir, coi4_2ddir_fn)
COI4_ACCEPT(C__COIDEF_2DDirIni, coi4_2ddirini_fn)
COI4_ACCEPT(C__COIDEF_2DDirEnd, coi4_2ddirend_fn)
COI4_ACCEPT(C__COIDEF_2DDirLagr, void *)
#undef COI4_ACCEPT

// Callbacks the kit calls.
COI4_API int C__COIDEF_ReadMatrix(coi4_handle h, coi_readmatrix_fn f) {
  return store(h, &Coi4Instance::readmatrix, f);
}
COI4_API int C__COIDEF_FDEval(coi4_handle h, coi4_fdeval_fn f) {
  return store(h, &Coi4Instance::fdeval, f);
}
COI4_API int C__COIDEF_FDEvalIni(coi4_handle h, coi4_fdevalini_fn f) {
  return store(h, &Coi4Instance::fdevalini, f);
}
COI4_API int C__COIDEF_FDEvalEnd(coi4_handle h, coi4_fdevalend_fn f) {
  return store(h, &Coi4Instance::fdevalend, f);
}
COI4_API int C__COIDEF_Status(coi4_handle h, coi4_status_fn f) {
  return store(h, &Coi4Instance::status, f);
}
COI4_API int C__COIDEF_Solution(coi4_handle h, coi_solution_fn f) {
  return store(h, &Coi4Instance::solution, f);
}
COI4_API int C__COIDEF_Progress(coi4_handle h, coi_progress_fn f) {
  return store(h, &Coi4Instance::progress, f);
}
COI4_API int C__COIDEF_Option(coi4_handle h, coi4_option_fn f) {
  return store(h, &Coi4Instance::option, f);
}
COI4_API int C__COIDEF_Message(coi4_handle h, coi4_message_fn f) {
  return store(h, &Coi4Instance::message, f);
}
COI4_API int C__COIDEF_2DLagrSize(coi4_handle h, coi4_2dlagrsize_fn f) {
  return store(h, &Coi4Instance::lagrsize, f);
}
COI4_API int C__COIDEF_2DLagrStr(coi4_handle h, coi4_2dlagrstr_fn f) {
  return store(h, &Coi4Instance::lagrstr, f);
}
COI4_API int C__COIDEF_2DLagrVal(coi4_handle h, coi4_2dlagrval_fn f) {
  return store(h, &Coi4Instance::lagrval, f);
}

COI4_API int C__COI_Solve(coi4_handle h) {
  Coi4Instance *p = inst_of(h);
  if (!p) return 100;
  if (int rc = prepare(p)) return rc;
  return coi_run(p->core);
}
