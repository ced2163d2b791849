// The linearization of instruction-list rows into mixed-integer linear rows:
// the shared context of one run, the operand stack that the row walk keeps,
// and the helpers every rewrite uses (ranges over the box, the strictness
// constant, big-M coefficients, row writing, span replacement, restore on
// failure). Each rewrite family lives in its own file; the driver
// (lnz_driver.cpp) walks the rows and calls them.
#pragma once

#include <vector>

#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "instruct/store.h"

// One enumerated integer expression: its code (the lookup key), its
// variables, the combinations of their values, the expression's value at
// each combination and the binary chosen for each.
struct IntEnumEntry {
  std::vector<int> code;       // the expression's code words
  std::vector<int> vars;       // [c] variables
  std::vector<int> combos;     // [n * c] value of variable i in combination k at k * c + i
  std::vector<double> values;  // [n] expression value per combination
  std::vector<int> binaries;   // [n] binary variable per combination
};

// Operand stack of the row walk: per entry the code position where the
// operand begins and its mark (nonzero when it depends on a variable).
struct LnzStack {
  std::vector<int> start;  // code start per entry
  std::vector<int> mark;   // mark per entry
  int top = -1;            // top index, -1 empty
};

// State of one linearization run.
struct LnzRun {
  ZQmodel *model = nullptr;
  Instruction *st = nullptr;
  std::vector<IntEnumEntry> enum_table;  // enumerated expressions of this run
};

// The list of a kind: 0 objectives, 1 constraints.
inline Equation &lnz_list(Instruction &st, int kind) { return kind ? st.con : st.obj; }

// ---- constants --------------------------------------------------------------
constexpr int kOpBigM = -1;     // number operand of the reserved big-M
constexpr int kOpDelta = -2;    // number operand of the reserved delta
constexpr int kOpInf = -3;      // number operand of 1e30
constexpr int kOpOne = -6;      // the constant 1 without a table entry
constexpr int kOpMinusOne = -7; // the constant -1
constexpr int kOpZero = -8;     // the constant 0
constexpr double kLnzInf = 1e30;          // bound of a part without a finite bound
constexpr double kConsistentDelta = 4.440892098500626e-16;  // 2^-51
constexpr double kValueLimit = 1e20;      // values at or above it never enter a row

// ---- model settings -----------------------------------------------------------
double lnz_bigm(const Instruction &st);          // the reserved big-M
double lnz_delta_mip(const Instruction &st);     // the reserved delta
double lnz_dparam(ZQmodel *m, int id, double fallback);
int lnz_iparam(ZQmodel *m, int id, int fallback);
// The strictness constant: its operand and value (a consistent switch
// enters 2^-51 into the number table at once).
int lnz_decide_delta(LnzRun &r, int *operand, double *value);

// ---- ranges and tests -----------------------------------------------------------
// Range over the box of code [first, end) of list `kind`.
int lnz_range(LnzRun &r, int kind, int first, int end, double *lo, double *hi);
// The variable of a factor that is `EP_PUSH_VAR v` followed only by erased
// words up to end, or -1.
int lnz_single_var(const Equation &l, int first, int end);
// The number operand of a lone `EP_PUSH_NUM` (followed only by erased words),
// or false.
bool lnz_single_num(const Equation &l, int first, int end, int *operand);
bool lnz_has_opcode(const Equation &l, int first, int end, int opcode);
// Integer within tol and not beyond bound in magnitude.
bool lnz_is_integer(double v, double tol, double bound);

// The hull of v_k * [slo, shi] over the combinations a row keeps (|v_k|
// below the value limit, binary not excluded): the bounds of a variable
// that equals one of them. [-1e30, 1e30] when none is kept.
void lnz_value_hull(const LnzRun &r, const double *v, const int *b, int n, double slo, double shi,
                    double *lo, double *hi);

// ---- writing ---------------------------------------------------------------------
// Operand of a coefficient: the value entered when `ok`, else big-M.
int lnz_coef(LnzRun &r, bool ok, double value, int *operand);
int lnz_num(LnzRun &r, double value, int *operand);  // AddNumber with the -6/-7/-8 rule
int lnz_var(LnzRun &r, char type, double lo, double hi, int *index);

// Writes one row to the constraint list, term by term, in push order.
class LnzRow {
 public:
  explicit LnzRow(LnzRun &r) : r_(r), con_(r.st->con) {}
  LnzRow &v(int var, int sign = 1);              // +- var
  LnzRow &cv(int coef_op, int var, int sign = 1); // +- coef * var
  LnzRow &n(int op, int sign = 1);                // +- constant operand
  LnzRow &code(int kind, int first, int end, int sign = 1);  // +- copied code
  LnzRow &raw(int word);                          // one word as it stands
  // Pushes without joining (a term built from several pushes ends with join).
  LnzRow &pv(int var);                            // EP_PUSH_VAR var
  LnzRow &pn(int op);                             // EP_PUSH_NUM op
  LnzRow &pc(int kind, int first, int end);       // copied code
  LnzRow &fresh(double value);                    // a new number-table entry
  LnzRow &join(int sign);                         // joins the last term
  int close(char type);                           // closes the row
  int rc() const { return rc_; }

 private:
  void put(int opcode, int operand);
  void joined(int sign);
  LnzRun &r_;
  Equation &con_;
  int terms_ = 0;
  int rc_ = 0;
};

// Rewrites the span [first, end] (end the operator word) as `EP_PUSH_VAR v`
// (or a number push) and erases the rest.
void lnz_replace_var(Equation &l, int first, int op_pos, int var);
void lnz_replace_num(Equation &l, int first, int op_pos, int operand);
void lnz_replace_word(Equation &l, int first, int op_pos, int word);

// Counts of the store at entry; restore() sets them back on failure.
struct LnzMark {
  LnzMark(LnzRun &r, int kind);
  int fail(int rc);  // restores and returns rc
  LnzRun &r;
  int kind, nvars, nadded, nint, nrows;
};

// ---- rewrites ----------------------------------------------------------------------
int DoAndOrMagic(LnzRun &r, int kind, int pos, LnzStack &s, int is_and);
int DoNotMagic(LnzRun &r, int kind, int pos, LnzStack &s);
int DoInequalityMagic(LnzRun &r, int kind, int *pos, int row_end, LnzStack &s);
int DoEqualMagic(LnzRun &r, int kind, int pos, LnzStack &s);
int expression_is_integer(LnzRun &r, int kind, int first, int end, int *flag);
int DoIfMagic(LnzRun &r, int kind, int pos, LnzStack &s);
int DoMinMaxMagic(LnzRun &r, int kind, int pos, LnzStack &s);
int DoABSMagic(LnzRun &r, int kind, int pos, LnzStack &s);
int DoSignMagic(LnzRun &r, int kind, int pos, LnzStack &s);
int DoFloorMagic(LnzRun &r, int kind, int pos, LnzStack &s);
int DoPDTRearrange(LnzRun &r, int kind, int pos, LnzStack &s);
int DoPDTMagic(LnzRun &r, int kind, int pos, LnzStack &s);
int DoPDTMagic_int_man(LnzRun &r, int kind, int a, int p, int gs, int ge, int n, const int *b,
                       const double *v);
int DoUnaryOperatorMagic_int(LnzRun &r, int kind, int pos, int opcode, LnzStack &s);
int DoDivideMagic_int(LnzRun &r, int kind, int pos, LnzStack &s);
int DoPOWMagic(LnzRun &r, int kind, int pos, LnzStack &s);
int DoMODMagic(LnzRun &r, int kind, int pos, LnzStack &s);
int DoZRPMagic(LnzRun &r, int row, int pos, LnzStack &s);
int DoIntMagic(LnzRun &r, int kind, int pos, LnzStack &s);

// ---- integer enumeration -------------------------------------------------------------
struct LnzEnum {
  int cache = -1;               // table entry of the same code, or -1
  int c = 0;                    // variables (-1: not enumerable by kind or count)
  int n = 0;                    // combinations (>= 1 enumerable, 0 none, -1 too many)
  std::vector<int> vars;        // [c]
  std::vector<int> combos;      // [n * c]
  std::vector<double> values;   // [n]
};
int expression_integer_enumerate(LnzRun &r, int kind, int first, int end, LnzEnum *out);
int LNZ_int_add_vars_cons(LnzRun &r, const int *words, int len, const LnzEnum &e,
                          std::vector<int> *binaries);

// Multiplies out the nonlinear rows whose products have a sum as a factor
// and a binary variable in a factor.
int lnz_parenthesis_pass(Instruction &st);
// Walks one row of list `kind` and rewrites its operators.
int ZQLinearizeEquation(LnzRun &r, int kind, int row, LnzStack &s, int level);
// Tightens [*lo, *hi] of variable j by optimization over its defining row
// (an end at or beyond 1e30 in magnitude reads as none; 0 is a bound). 2015
// for a bad index or crossing ends.
int CalcOptVarBnd(ZQmodel *model, int j, double *lo, double *hi);

// The linearized child of a model, its instruction list loaded again with
// ZQ_IPARAM_NLP_LINEARZ set to `level`. *status 3 (and no child, result 0)
// when bound tightening proves the model infeasible. The caller owns *child.
int setup_linearized_model(ZQmodel **child, ZQmodel *model, int level, int *status);
// The same for a model without nonlinear entries, copied from its data.
int setup_linearized_model_LP(ZQmodel **child, ZQmodel *model, int level, int *status);

// Runs the linearization of the loaded lists at a level (1 or 2).
int lnz_linearize_model(ZQmodel *model, int level);
