// The pre-relaxation heuristic: looks for an integer-feasible point of a
// binary model before any LP is solved. Continuous columns must follow
// simple rules (min-max columns, columns defined by one equality row,
// single-entry columns), so that a choice of 0/1 values fixes every
// continuous value. Level 1 flips one binary at a time (with a dual-price
// adjustment when rows stay violated), level 2 adds two-binary moves, level
// 3 enumerates the binaries depth first.
//
// The heuristic works on its own copies of the right-hand sides, costs and
// matrix (shifted by the continuous lower bounds, costs in minimising form),
// never on the model's arrays: a log line or a callback always reads the
// model as loaded, and no path has to put anything back.
#pragma once

#include <vector>

#include "tarvo/errors.h"

struct ZQmodel;
struct lmat;

namespace prerelax {

constexpr double kMinusInf = -1e16;  // a lower bound at or below this is minus infinity
constexpr double kBig = 1e16;        // start value of a min-max column with negative cost
constexpr double kTiny = 1e-11;      // drift tolerance of the searches
constexpr int kPairTableCols = 14000;  // largest model that gets partner lists

// Row kinds: a min-max column index (>= 0), balanced or check-only.
constexpr int kBalanced = -1;
constexpr int kCheckOnly = -2;
// Column classes of the continuous columns.
constexpr int kPlainCol = 0, kMinMaxCol = 1, kEqDefinedCol = 2;

// Results of the searches.
constexpr int kOk = 0;
constexpr int kNoMemory = ZQERR_OUT_OF_MEMORY;
constexpr int kInterrupted = ZQERR_USER_INTERRUPT;
constexpr int kUnsupported = -1;

struct contentry {
  double range;    // working range (the slack range for a slack)
  double cost;     // minimising-form cost (0 for a slack)
  double coef;     // coefficient in the row (+1 L slack, -1 G slack)
  int col;         // column, or nvars + s for the slack of inequality row s
  int ncheckrows;  // check-only rows of the column
};

struct intentry {
  double cost;
  int col;
  std::vector<int> partners;  // later int_ent positions sharing a row (two-change)
  std::vector<int> relation;  // 1 same signs, -1 opposite signs, 0 mixed
  double key;                 // ranking value of the adjustment and the enumeration
};

struct modelinfo {
  ZQmodel *model = nullptr;
  int nint = 0, ncont = 0, nvars = 0, ncons = 0;
  double bndinf = 1e15;  // range of a slack
  double objsign = 1.0;  // 1 minimise, -1 maximise
  // The heuristic's own model data: shifted right-hand sides, minimising
  // costs (complemented during the enumeration), bounds, types.
  std::vector<double> rhs, cost, lb, ub;
  std::vector<char> rowtype, vartype;
  std::vector<int> rowcont_beg, rowcont_mid;
  std::vector<contentry> cont_ent;
  std::vector<intentry> int_ent;
  std::vector<int> intpos, row_unit;
  std::vector<double> row_posmax, row_negmin;
  int nmmcol = 0;
  std::vector<int> mmcol;
  std::vector<int> mmdir;  // +1: raised to the largest requirement, -1: lowered to the smallest
  std::vector<int> rowmark;
  std::vector<std::vector<int>> mmrows, mmtouched;
  std::vector<int> mmntouched, mmbindtouched;
  std::vector<double> rowmmcoef;
  std::vector<int> rowkind, colclass;
  int nplaincont = 0, nchkrows = 0;
  std::vector<int> rowfree, controws;
  int ncontrows = 0;
  int nqueue = 0;
  std::vector<int> rowqueue, rowqueued;
  lmat *rowmat = nullptr, *colmat = nullptr;
  std::vector<double> rowshift;
  double objshift = 0.0;  // minimising-form objective of the shift
  int print = 0;
  modelinfo() = default;
  modelinfo(const modelinfo &) = delete;
  modelinfo &operator=(const modelinfo &) = delete;
  ~modelinfo();
  bool shifted(int j) const { return vartype[j] == 'C' && lb[j] > kMinusInf; }
  double work_lo(int j) const { return shifted(j) ? 0.0 : lb[j]; }
  double work_hi(int j) const { return shifted(j) ? ub[j] - lb[j] : ub[j]; }
};

struct mprsol {
  std::vector<double> x;  // columns, then slacks
  double obj = 0.0, sinf = 0.0, winf = 0.0;
  int ninf = 0;
  std::vector<double> rowviol, rowact, rowcontobj, rowweight, mmact;
  std::vector<int> mmbind;
  void allocate(const modelinfo &info);
};

struct dfesol {
  std::vector<int> state, fixed;
  std::vector<double> fixkind, x;
  std::vector<int> stack, pstack;
  int top = -1, ptop = -1;
  std::vector<int> visits;
  std::vector<double> posleft, negleft, rowact;
  double obj = 0.0;
};

// Logging through the model's log callback (nothing without one).
void mpr_log(const modelinfo &info, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Driver steps.
int initial_pre_relax(ZQmodel *model, modelinfo &info, int level, int print);
int check_pre_relax(ZQmodel *model, modelinfo &info, int print);
void choose_initial_sol(modelinfo &info, mprsol &p);
// Installs a point given in model space when it meets the model and beats
// the cutoff and the incumbent; 0, or 2023 when the host's callback asks
// to stop. *status becomes 1 on an install.
int install_mip_sol(modelinfo &info, const double *x, int *status);
int interrupted();
// Whether a point in model space meets every row within the feasibility
// tolerance and every bound, binaries at 0 or 1.
bool point_meets_model(const modelinfo &info, const double *x);

// Shared updates and the searches.
void check_row_rule(modelinfo &info, mprsol &p, int r);
void choose_cont_var_value_rowi(modelinfo &info, int row, mprsol &p);
void choose_mm_var_value(modelinfo &info, int col, const mprsol &base, mprsol &p);
void choose_mm_var_value2(modelinfo &info, int j1, int j2, const mprsol &ref, mprsol &cur);
void copy_point(const modelinfo &info, const mprsol &from, mprsol &to);
// Sets the continuous entries of balanced row i in x to supply rem; the
// row's violation (0 when they can).
double set_row_entries(modelinfo &info, int i, double rem, std::vector<double> &x);
// Copies what a move of the given columns changed from one point to the
// other and empties the touched lists of the min-max columns.
void sync_move(modelinfo &info, const int *cols, int ncols, const mprsol &from, mprsol &to,
               bool with_winf);
int mpr_one_change(modelinfo &info, int seq, int print, mprsol &work, mprsol &second,
                   mprsol &best, int *line);
int mpr_one_change_dual_price(modelinfo &info, int print, mprsol &work, mprsol &second,
                              mprsol &best);
int mpr_two_change(modelinfo &info, int print, mprsol &work, mprsol &best, int *line);
int mpr_df_enum(modelinfo &info, int print, int *status);

}  // namespace prerelax

// The entry: level -1 or 1 to 3, a print level, and the status word (2
// nothing found, 1 installed, 3 not supported). An error code.
int ZQPreRelaxMIP2(ZQmodel *model, int level, int print, int *status);
