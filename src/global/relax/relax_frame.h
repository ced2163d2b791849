// The convex relaxation's family header: the operand stack of the row walk,
// the member contract every operator relaxation follows, the frame's shared
// steps (operand separation, constant folding, the repeated-code look-up,
// the result variable or number, the code replacement and the rollback of
// a failed member), the walk and the driver, the child models, and the
// hooks through which the relaxation reaches subsystems still being built.
//
// A member is called by the walk with (model, list, row, p, stack, &top,
// level): list 0 objectives, 1 constraints; p the position of the
// operator's last word (its count word for counted operators); its k
// operands are the top k stack entries. It leaves one entry for the result
// (top lowered by k - 1), with mark 0 for a number and non-zero for a
// variable, and on failure sets back the variable block, the constraint
// list and the operator's own code words before it returns the error.
#pragma once

#include <vector>

#include "global/relax/relax_state.h"
#include "instruct/store.h"

// ---- operand stack of the walk ------------------------------------------------
struct RelaxStack {
  int capacity = 0;        // length of both arrays
  std::vector<int> pos;    // code position where operand k starts
  std::vector<int> mark;   // 0 when operand k depends on no variable
};
// Makes room for a push at top + 1 (doubling); 2001 when it cannot grow.
int relax_stack_reserve(RelaxStack &stack, int top);
// A stack of `capacity` entries.
int relax_stack_init(RelaxStack &stack, int capacity);

// Sizes the per-row words of a list (flag word, marks, class, property) to
// its row capacity: a list loaded without them reads as all zero.
int relax_rows_ready(Equation &list);

// ---- relaxation levels ----------------------------------------------------------
constexpr int kLevelNone = 0;        // nothing is relaxed
constexpr int kLevelSums = -1;       // repeated sums and differences only
constexpr int kLevelDefine = 1;      // auxiliary variables with defining rows
constexpr int kLevelBoundsOnly = 3;  // auxiliary variables keep their bounds only
// Levels of 12 and more act as the level less 10 for the envelope choice.
inline int reduced_level(int level) { return level >= 12 ? level - 10 : level; }
// Envelope rows are asked for: not level 1, not (reduced) level 3.
inline bool wants_envelope(int level) {
  return level != kLevelDefine && reduced_level(level) != kLevelBoundsOnly;
}

// ---- the member contract -----------------------------------------------------------
using RelaxFn = int (*)(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top,
                        int level);
// One row of the member table the walk dispatches through: `relax` relaxes
// an occurrence; `bound` gives the result's range when the interpreter's is
// not the one to use and `cut` adds cuts at a box (both null until a member
// needs them).
struct relax_member {
  int opcode;
  RelaxFn bound;
  RelaxFn relax;
  RelaxFn cut;
};
// The member of an opcode, or null when the operator has none yet (the walk
// then relaxes it through the frame alone).
const relax_member *relax_member_of(int opcode);
// The member rows of each family file (relax/ops/).
const relax_member *relax_ops_convex1(int *count);
const relax_member *relax_ops_abs(int *count);
const relax_member *relax_ops_logb_plminus(int *count);
const relax_member *relax_ops_xpowdivab(int *count);
const relax_member *relax_ops_if(int *count);
const relax_member *relax_ops_compare(int *count);
const relax_member *relax_ops_step(int *count);
const relax_member *relax_ops_and_or(int *count);
const relax_member *relax_ops_minmax(int *count);
const relax_member *relax_ops_atan2(int *count);
const relax_member *relax_ops_rounding(int *count);
const relax_member *relax_ops_trig(int *count);
const relax_member *relax_ops_inverse_trig(int *count);
const relax_member *relax_ops_stdev(int *count);
const relax_member *relax_ops_power_utility(int *count);
const relax_member *relax_ops_product(int *count);
const relax_member *relax_ops_quotient(int *count);
const relax_member *relax_ops_mod_wrap(int *count);
// The power relaxation, reached through the `power` hook (relax/ops/op_power.cpp).
int DoPOWERRelax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top, int level);
const relax_member *relax_ops_fixed_curvature(int *count);
const relax_member *relax_ops_inflection(int *count);
const relax_member *relax_ops_logsumexp(int *count);
const relax_member *relax_ops_normal(int *count);
const relax_member *relax_ops_two_arg(int *count);
const relax_member *relax_ops_erlang(int *count);
const relax_member *relax_ops_poisson_pv(int *count);

// ---- the frame's shared steps (relax_frame.cpp) --------------------------------------
// What a member saves on entry and restores on failure.
struct FrameSave {
  int nvars = 0, nadded = 0, nint = 0;  // variable block counts
  int nrows = 0, rows_added = 0;        // constraint list rows
  int code_len = 0;                     // constraint list code words
  int list = 0, start = 0;              // rewritten code range of the relaxed list
  std::vector<int> words;               // its words on entry
};
void frame_save(ZQmodel *model, int list, int s, int p, FrameSave &save);
// Sets the variable block, the constraint list and the saved code words
// back; returns rc so a member writes `return frame_fail(...)`.
int frame_fail(ZQmodel *model, const FrameSave &save, int rc);

// Tolerances of a relaxed row.
struct FrameTol {
  double flt = 1e-10;   // ZQ_DPARAM_GOP_FLTTOL
  double box = 1e-6;    // ZQ_DPARAM_GOP_BOXTOL
  double fold = 1e-10;  // fold test: a range this narrow (relative) is a number, the float tolerance
  double bndlim = 1e10; // ZQ_DPARAM_GOP_BNDLIM
  int subout = 1;       // ZQ_IPARAM_GOP_SUBOUT_MODE
  int opt_mode = 1;     // ZQ_IPARAM_GOP_OPT_MODE
};
FrameTol frame_tol(const ZQmodel *model, int list, int row);

// An operand after separation.
struct Operand {
  int var = -1;          // its variable (model's own or auxiliary), -1 for a constant
  double value = 0.0;    // value at the current point (see lnInstSep)
  double lo = 0.0, hi = 0.0;  // its range (a variable's own bounds for a single push)
  int isconst = 0;       // 1 when folded into a number
  int found = 0;         // 1 when the auxiliary variable came from the look-up
  int lifted = 0;        // 1 when the operand became an auxiliary variable (value then 0)
};
// Range and point value of code [s, e) of a list (interpreter mode 3).
int frame_range(ZQmodel *model, int list, int s, int e, double *value, double *lo, double *hi);
// The value a fixed range folds to.
double fold_value(double value, double lo, double hi);
// The fold test of a range.
bool frame_fixed(const FrameTol &tol, double lo, double hi);
// Every word from s + 2 up to e is erased.
bool single_instruction(const Equation &eq, int s, int e);
// Separates operand [s, e): fold, single variable, or auxiliary variable
// (looked up or new with its defining row, then the integer test).
// `int_test` runs find_intvar_lncons on the constraint list's last row.
int frame_separate(ZQmodel *model, int list, int row, int s, int e, Operand &out, bool int_test);

// The result of an operator.
struct Result {
  int var = -1;       // result variable, -1 for a number
  int num = 0;        // number operand when var < 0
  int found = 0;      // 1 when the look-up gave the variable
  int atomic = 0;     // 1 when the look-up asks for the rest of the row to be erased
  double value = 0.0; // value at the current point
  double lo = -1e30, hi = 1e30;  // its range
};
// Look-up, else the range: exact 0, 1, -1 numbers, a narrow range's
// midpoint, else a new 'C' variable with the range as bounds.
int frame_result(ZQmodel *model, int list, int row, int s, int p, Result &res);
// Appends the defining row: code [s, e) of the relaxed list, push w, minus, 'E'.
int frame_define(ZQmodel *model, int list, int s, int e, int w);
// Writes the result over [s, p] (or erases the rest of the row for an
// atomic answer) and sets the top entry's mark.
void frame_replace(ZQmodel *model, int list, int row, int s, int p, const Result &res,
                   RelaxStack &stack, int top);
// Folds operand [s, e) into the number c (unless it is one already).
int frame_fold(ZQmodel *model, int list, int s, int e, double c);
// Retypes y 'B' (range exactly [0, 1]) or 'I' when the argument is integer.
void frame_int_result(ZQmodel *model, int arg, int y);
// Sets a variable's type, keeping the integer count.
void frame_set_type(VariableTable &vars, int j, char type);
// Appends a constraint row of type `type` made of the words given.
int frame_row(ZQmodel *model, const std::vector<int> &words, char type);

// The member of operators without one of their own: each variable-dependent
// operand separated, then at level 1 the defining row, else bounds only.
// op_at is the operator word, p its last word (the count word of a counted
// operator); the k operands are the top k entries.
int relax_frame_only(ZQmodel *model, int list, int row, int op_at, int p, int k, RelaxStack &stack,
                     int *top, int level);

// The one-argument protocol: the argument at the top entry [s, p) separated
// (folded, a plain variable, or an auxiliary variable with the integer
// test), then the operator's result found or made. `done` is set when
// nothing more is to be written (level 0, or a folded argument: the entry's
// mark is then set and the operator stays).
struct OneArg {
  int s = 0;        // start of the argument (and of the operator's code)
  Operand a;        // the argument
  Result y;         // the result
  bool done = false;
  FrameSave save;   // for the rollback
};
int frame_one_arg_begin(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int top,
                        int level, OneArg &o);
// Level 1: the defining row of a new result; then the code replacement.
int frame_one_arg_finish(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int top,
                         int level, OneArg &o);

// ---- exported pieces of the frame -------------------------------------------------------
int lnInstSep(ZQmodel *model, int list, int row, int start, int end, int *aux, double *value,
              double *lo, double *hi, int *isconst, int *counter);
int find_intvar_lncons(ZQmodel *model, int row, int *var, char *type);
void ZQaddCONVFFncList(ZQmodel *model, int opcode);

// ---- repeated-code look-up (relax_lookup.cpp) ----------------------------------------------
// 1 when the fragment [frag_start, frag_end) of frag_code and the stored
// range [row_start, row_end) of row_code denote the same code.
int compare_rpkod(const NumberTable &nums, const double *reserved, const StringTable &strs,
                  const int *frag_code, const int *row_code, int row_start, int row_end,
                  int frag_start, int frag_end);
// The variable an earlier defining row gives code [start, end) of
// code_list, or -1 (always 0).
int look_up_rpkod(ZQmodel *model, const Equation &code_list, const Equation &con,
                  const VariableTable &vars, int start, int end, int skip_row, int *var, double *lo,
                  double *hi, int *atomic);

// The variable v of the first row of `list` that reads "fragment, v, minus"
// for code [start, end), or -1; scans every row (always 0).
int look_up_rpexp(const NumberTable &nums, const double *reserved, const StringTable &strs,
                  const Equation &list, const int *code, int start, int end, int *var);

// ---- the walk and the driver ------------------------------------------------------------------
int ZQconvexrelaxEquation(ZQmodel *model, int list, int row, int start, int end, RelaxStack &stack,
                          int top, int level);
int convexrelax_model(ZQmodel *model, int mode);
// The driver's algebraic reformulation (relax_reform.cpp): once per model,
// when bit 0x20 of ZQ_IPARAM_NLP_CR_ALG_REFORM is set.
int relax_algebraic_reform(ZQmodel *model);

// ---- convex-function records (convex_func.cpp) --------------------------------------------------
int allocate_Convex_func(ZQmodel *model, int n);
void ZQdeleteConvex_func(ZQmodel *model);
// Writes one record when the model records (convfRecord and convfModel set).
int record_convex_func(ZQmodel *model, int row, int code_length, int convex, int aux, int x);

// ---- child models and sets (relax_child.cpp, relax_sets.cpp) ------------------------------------
int setup_relax_model(ZQmodel **child, ZQmodel *parent, int mode);
int reformulate_sets(ZQmodel *model);
// Drops the set, semicontinuous and all-different data once they are rows.
void relax_delete_structures(ZQmodel *model);
// Copies the parent's semicontinuous data (their upper values taken from
// `ub`, the parent's column upper bounds), sets and all-different groups to
// the child; with `rewrite` they become rows of the child and the records go.
int relax_copy_structures(ZQmodel *child, ZQmodel *parent, const double *ub, bool rewrite);
// Charges the whole seconds since `start` to the parent's time limit and
// hands the child what is left; 2017 when nothing is.
int relax_charge_child_time(ZQmodel *child, ZQmodel *parent, const lt_time &start);
int compare_int_sort(const void *a, const void *b);
#ifndef NDEBUG
int writeInst(ZQmodel *model, const char *path);
#endif

// ---- calls into other subsystems (relax_hooks.cpp) ---------------------------------------------
// One table, so that a test can put its own entry in place of one.
struct relax_hooks {
  // Bow cuts of a convex (convex = 1) or concave function over [lo, hi]:
  // the envelope builders' BuildBowCuts.
  int (*bow_cuts)(ZQmodel *model, int y, int list, int x, int start, int end, double margin,
                  double lo, double hi, int secant, int convex, int levels);
  // Envelopes of a function whose curvature changes once at c: the
  // envelope builders' BuildConvexcaveEnvlp.
  int (*convexcave)(ZQmodel *model, int y, int list, int row, int x, int start, double lo,
                    double hi, double c, int end, int shape, int parts);
  // The power relaxation (DoPOWERRelax); null makes the walk relax powers
  // through the frame alone.
  RelaxFn power;
  // Brings the rows into atomic form in place (the atomizer); null makes the
  // driver run its row passes instead.
  int (*atomize)(ZQmodel *model);
  // Rewrites defining rows into atomic functions (the atomizer).
  int (*reform_atomic)(ZQmodel *model);
  // Trilinear and bilinear envelope rows from the parent, and the bilinear
  // term data: the multilinear family's TLT_add_terms, BLT_add_terms and
  // BLT_initialization.
  int (*tlt_add)(ZQmodel *model, ZQmodel *parent);
  int (*blt_add)(ZQmodel *model, ZQmodel *parent);
  int (*blt_init)(ZQmodel *model);
  // Time limit and host callback poll before each row: 2017, 2023 or 0.
  // Until the global kernel's poll lands: 0, nothing is polled.
  int (*time_poll)(ZQmodel *model);
};
relax_hooks &relax_hooks_table();
// The gap of [lo, hi] (mode 2 with the float tolerance): relative where the
// values exceed the tolerance, absolute below it. The global kernel's own
// gap replaces this one when it lands.
double relax_calc_gap(int mode, double a, double b, double tol);
// Moves the current point into the bounds (values just outside snap to the
// bound, further outside to the midpoint). The global kernel's own entry
// replaces this one when it lands.
int relax_set_point_in_model(ZQmodel *model);
