// The callbacks of the run-time-loaded kit (version 4) and the definition of
// a model through the library's entry points. The matrix hand-over, the
// progress report and the solution install are those of the linked kit;
// the others take their values by value and their texts NUL-terminated,
// and the row evaluations of a point start with a new-point mark that the
// first evaluation consumes. The instance lives in the pass's kit state and
// is released by the pass.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "nlp/conopt4.h"
#include "nlp/kit_state.h"
#include "nlp/nlp.h"
#include "tarvo.h"

namespace {

// Drives one solve through the entry points looked up in the run-time-loaded library.
// coitar_init_conopt4 creates the instance, hands over sizes and settings by slot name, then
// registers the callbacks; COITAR_Solve4 starts the solve, during which the library calls back
// into this code. Callbacks reach the model through the NlpKitState registered as user memory.
// Most only adapt the argument style and pass the work to the COITAR_ and kit_ functions, so both
// kit versions give the same answers. The two new-point marks are kept in the same state.
NlpKitState *state_of(void *usr) { return static_cast<NlpKitState *>(usr); }

int C4_FDEvalIni(const double *, const int *, int, int, int, int, int *, int, void *usr) {
  state_of(usr)->fd_newpt = 1;
  return 0;
}

// Kit row 0 is the objective, so rowno - 1 yields -1 for it and model row 2 for kit row 3. Without
// an evaluation callback the failure is reported through errcnt, not through the return value.
int C4_FDEval(const double *x, double *g, double *jac, int rowno, const int *jcnm, int mode, int,
              int *errcnt, int, int nj, int, void *usr) {
  NlpKitState *st = state_of(usr);
  ZQmodel *m = st->model;
  auto fde = reinterpret_cast<ZQ_FDE_FUNC>(m->cb_fde);
  if (!fde) {
    ++*errcnt;
    return 0;
  }
  const int newpt = st->fd_newpt;
  // Cleared before the evaluation, so even a failing first row uses up the mark. The mark is an
  // unlocked field of the state, so row evaluations of one instance must not overlap.
  st->fd_newpt = 0;
  fde(m, m->cb_fde_data, 0, rowno - 1, mode, const_cast<double *>(x), newpt,
      const_cast<int *>(jcnm), nj, g, jac, errcnt);
  return 0;
}

int C4_FDEvalEnd(int, int *, void *) { return 0; }

int C4_Status(int modsta, int solsta, int iter, double objval, void *usr) {
  return COITAR_Status(&modsta, &solsta, &iter, &objval, usr);
}

// On success the copy takes six letters and their NUL; the end of the list is told by a name of
// two blanks.
int C4_Option(int, double *rval, int *ival, int *lval, char *name, void *usr) {
  char six[7];
  if (kit_next_option(state_of(usr), six, rval, ival, lval))
    std::memcpy(name, six, 7);
  else
    std::memcpy(name, "  ", 3);
  return 0;
}

// The first-count (status) lines at print level above 5, and above 10 the
// second-count (detail) lines that follow them in the array.
int C4_Message(int smsg, int dmsg, int nmsg, char *msgv[], void *usr) {
  ZQmodel *m = state_of(usr)->model;
  const int level = m->NLPPam_->nlp_printlevel;
  if (!m->cb_log_dispatch || level <= 5) return 0;
  auto log_lines = [&](int from, int count) {
    // The bound on nmsg stops counts that promise more lines than the array has: with smsg 3, dmsg
    // 4 and nmsg 5, the status lines are 0 to 2 and the detail lines only 3 and 4.
    for (int k = from; k < from + count && k < nmsg; ++k) {
      char line[255];
      std::snprintf(line, sizeof line, "%s", msgv[k] ? msgv[k] : "");
      ZQlogmod(m, 1, "\n%s", line);
    }
  };
  log_lines(0, smsg);
  if (level > 10) log_lines(smsg, dmsg);
  return 0;
}

int C4_ErrMsg(int rowno, int colno, int, const char *msg, void *usr) {
  kit_log_errmsg(state_of(usr)->model, rowno, colno, msg ? msg : "",
                 msg ? static_cast<int>(std::strlen(msg)) : 0);
  return 0;
}

int C4_2DDirIni(const double *, const double *, const int *, int, int, int, int *, int,
                void *usr) {
  state_of(usr)->dd_newpt = 1;
  return 0;
}

// Uses its own mark, dd_newpt, so row evaluations in between don't consume the new-point signal of
// the directional derivatives.
int C4_2DDir(const double *x, const double *dx, double *d2g, int rowno, const int *jcnm,
             int *nodrv, int n, int nj, int, void *usr) {
  NlpKitState *st = state_of(usr);
  int newpt = st->dd_newpt;
  st->dd_newpt = 0;
  return COITAR_2DDir(x, dx, d2g, &rowno, const_cast<int *>(jcnm), &newpt, nodrv, &n, &nj, usr);
}

int C4_2DDirEnd(void *) { return 0; }

// One worker serves all three Lagrangian calls, told apart by mode: 1 for the size, 2 for the
// structure, 3 for the values. Only here is the kit's own nhess pointer passed on, so that the
// count can be written back.
int C4_2DLagrSize(int *nodrv, int, int, int *nhess, int, void *usr) {
  int mode = 1;
  return COITAR_2DLagr(nullptr, nullptr, nullptr, nullptr, nullptr, nodrv, nullptr, nullptr,
                       nhess, &mode, usr);
}

int C4_2DLagrStr(int *hsrw, int *hscl, int *nodrv, int, int, int nhess, void *usr) {
  int mode = 2;
  return COITAR_2DLagr(nullptr, nullptr, hsrw, hscl, nullptr, nodrv, nullptr, nullptr, &nhess,
                       &mode, usr);
}

int C4_2DLagrVal(const double *x, const double *u, const int *, const int *, double *hsvl,
                 int *nodrv, int, int, int nhess, void *usr) {
  int mode = 3;
  return COITAR_2DLagr(x, u, nullptr, nullptr, hsvl, nodrv, nullptr, nullptr, &nhess, &mode, usr);
}

// A null slot stays null after the cast, and callers test for that. k must be a valid index:
// slot_of returns -1 for an unknown name, which has to be caught before coming here.
template <typename F>
F entry(const Conopt4Lib *lib, int k) {
  return reinterpret_cast<F>(lib->slot[k]);
}

// The library's slot for a name.
int slot_of(const char *name) {
  for (int k = 0; k < kConopt4Slots; ++k)
    if (std::strcmp(kConopt4SlotNames[k], name) == 0) return k;
  return -1;
}

// Gives 1 for an unknown name, an absent entry point or any nonzero code. Reducing codes to 0 or 1
// lets define_model add them up without a negative code cancelling a positive one.
int def_int(const Conopt4Lib *lib, coi4_handle h, const char *name, int v) {
  const int k = slot_of(name);
  auto f = k >= 0 ? entry<coi4_def_int_fn>(lib, k) : nullptr;
  return f ? (f(h, v) ? 1 : 0) : 1;
}

int def_ptr(const Conopt4Lib *lib, coi4_handle h, const char *name, void *v) {
  const int k = slot_of(name);
  auto f = k >= 0 ? entry<coi4_def_ptr_fn>(lib, k) : nullptr;
  return f ? (f(h, v) ? 1 : 0) : 1;
}

template <typename F>
void *fn(F f) {
  return reinterpret_cast<void *>(f);
}

int define_model(const Conopt4Lib *lib, NlpKitState *st) {
  const KitDefinition d = kit_definition(st);
  coi4_handle h = st->coi4;
  // Base 0 and ObjCon 0 must agree with COITAR_ReadMatrix, which counts from 0 and puts the
  // objective in row 0.
  const struct {
    const char *name;
    int value;
  } ints[] = {{"C__COIDEF_NumVar", d.n},       {"C__COIDEF_NumCon", d.mc},
              {"C__COIDEF_NumNz", d.nz},        {"C__COIDEF_NumNlNz", d.nlnz},
              {"C__COIDEF_Base", 0},            {"C__COIDEF_OptDir", d.optdir},
              {"C__COIDEF_ObjCon", 0},          {"C__COIDEF_ItLim", d.itlim},
              {"C__COIDEF_ErrLim", d.errlim},   {"C__COIDEF_StdOut", 0},
              {"C__COIDEF_IniStat", 0},         {"C__COIDEF_FVforAll", 0},
              {"C__COIDEF_FVincLin", 1},        {"C__COIDEF_EmptyRow", 1},
              {"C__COIDEF_EmptyCol", 1},        {"C__COIDEF_DisCont", 1},
              {"C__COIDEF_Debug2D", 0}};
  int sum = 0;
  for (const auto &e : ints) sum += def_int(lib, h, e.name, e.value);
  auto reslim = entry<coi4_def_dbl_fn>(lib, slot_of("C__COIDEF_ResLim"));
  // The kit's own limit is set to the largest 32-bit integer; the model's time limit is enforced
  // by COITAR_Progress instead.
  sum += reslim ? (reslim(h, 2147483647.0) ? 1 : 0) : 1;
  sum += def_int(lib, h, "C__COIDEF_DebugFV", 0) + def_int(lib, h, "C__COIDEF_MaxSup", d.maxsup);
  sum += def_int(lib, h, "C__COIDEF_ThreadS", 1) + def_int(lib, h, "C__COIDEF_ThreadF", 1);
  sum += def_int(lib, h, "C__COIDEF_Thread2D", 1);
  return sum ? ZQERR_INTERNAL_ERROR : 0;
}

int register_callbacks(const Conopt4Lib *lib, NlpKitState *st) {
  coi4_handle h = st->coi4;
  const struct {
    const char *name;
    void *f;
  } regs[] = {{"C__COIDEF_Message", fn(C4_Message)},
              {"C__COIDEF_ErrMsg", fn(C4_ErrMsg)},
              {"C__COIDEF_Status", fn(C4_Status)},
              {"C__COIDEF_Solution", fn(COITAR_Solution)},
              {"C__COIDEF_ReadMatrix", fn(COITAR_ReadMatrix)},
              {"C__COIDEF_FDEval", fn(C4_FDEval)},
              {"C__COIDEF_FDEvalIni", fn(C4_FDEvalIni)},
              {"C__COIDEF_FDEvalEnd", fn(C4_FDEvalEnd)},
              {"C__COIDEF_Option", fn(C4_Option)},
              {"C__COIDEF_Progress", fn(COITAR_Progress)}};
  if (def_ptr(lib, h, "C__COIDEF_UsrMem", st)) return ZQERR_INTERNAL_ERROR;
  for (const auto &r : regs)
    if (def_ptr(lib, h, r.name, r.f)) return ZQERR_INTERNAL_ERROR;
  // Directional second derivatives are offered only when something can supply them: quadratic data
  // or the host's Hessian callback.
  if ((st->qp || st->model->cb_hessdccalc) &&
      (def_ptr(lib, h, "C__COIDEF_2DDir", fn(C4_2DDir)) ||
       def_ptr(lib, h, "C__COIDEF_2DDirIni", fn(C4_2DDirIni)) ||
       def_ptr(lib, h, "C__COIDEF_2DDirEnd", fn(C4_2DDirEnd))))
    return ZQERR_INTERNAL_ERROR;
  if (st->qp) {
    // Must be ready before the solve, because this version asks for the Hessian size through
    // C4_2DLagrSize instead of being given a count at definition.
    kit_build_hessian(st);
    if (def_ptr(lib, h, "C__COIDEF_2DLagrSize", fn(C4_2DLagrSize)) ||
        def_ptr(lib, h, "C__COIDEF_2DLagrStr", fn(C4_2DLagrStr)) ||
        def_ptr(lib, h, "C__COIDEF_2DLagrVal", fn(C4_2DLagrVal)))
      return ZQERR_INTERNAL_ERROR;
  }
  return 0;
}

}  // namespace

// Needs the library still open to release the instance; without a library record the handle is
// merely dropped. Clearing it makes a second call do nothing.
void coitar_free_conopt4(NlpKitState *st) {
  if (!st->coi4) return;
  Conopt4Lib *lib = conopt4_lib(st->model->env);
  auto release = lib ? entry<coi4_free_fn>(lib, C4_FREE) : nullptr;
  if (release) release(&st->coi4);
  st->coi4 = nullptr;
}

// An instance left from an earlier initialisation is released first. If a definition or
// registration fails, the new instance stays in the state until coitar_free_conopt4 is called.
int coitar_init_conopt4(NlpKitState *st, Conopt4Lib *lib) {
  if (!lib) return ZQERR_ILLEGAL_NULL_POINTER;
  coitar_free_conopt4(st);
  auto create = entry<coi4_create_fn>(lib, C4_CREATE);
  // Checked before creation, so no instance is made that could not be solved.
  if (!create || !lib->slot[C4_SOLVE]) return ZQERR_EXTSOLVER_LOAD;
  char msg[256] = {0};
  if (create(&st->coi4, msg, 256) != 0 || !st->coi4) {
    st->coi4 = nullptr;
    return ZQERR_INTERNAL_ERROR;
  }
  if (int rc = define_model(lib, st)) return rc;
  return register_callbacks(lib, st);
}

int COITAR_Solve4(NlpKitState *st) {
  Conopt4Lib *lib = conopt4_lib(st->model->env);
  auto solve = lib ? entry<coi4_solve_fn>(lib, C4_SOLVE) : nullptr;
  return solve && st->coi4 ? solve(st->coi4) : ZQERR_EXTSOLVER_LOAD;
}
