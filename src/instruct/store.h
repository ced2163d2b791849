// The instruction store: one record per model holding the postfix code of
// its objectives and constraints, the data the code refers to (numbers,
// variables, strings, stochastic parameters), the interpreter's work stacks
// and form term pool, and the structure arrays that the loader fills from
// the form analysis. The model record holds at most one store.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/lt_time.h"
#include "instruct/term_pool.h"
#include "model/model.h"

// One code list (the objectives or the constraints).
struct Equation {
  // sizes
  int nrows = 0;       // rows in use
  int row_cap = 0;     // rows allocated in every per-row array
  int rows_added = 0;  // rows closed by the row builder since the load
  int code_len = 0;    // code words in use
  int code_cap = 0;    // code words allocated
  int erased = 0;      // words overwritten with 0 by editing routines
  int gop_a = -1;      // written by the global solver
  int gop_b = -1;      // written by the global solver
  int norig_vars = 0;  // lists built for substitution: variables below it are original
  // per row (row_cap + 1 entries)
  std::vector<int> start;        // first code word
  std::vector<int> end;          // one past the last word
  std::vector<int> code;         // [code_cap] the code words
  std::vector<int> len;          // end - start
  std::vector<char> type;        // 'E','L','G','N'; objectives 'L' minimize, 'G' maximize
  std::vector<int> cls;          // 0 linear, 1 nonlinear, 2 quadratic, 3 special objective
  std::vector<double> constant;  // right-hand side / constant after extraction
  std::vector<int> flags;        // bit value 2: a special-constraint operator
  std::vector<int> marks;        // used by reformulations
  std::vector<int> props;        // row property code 0..6 (0 none)
  std::vector<int> def_row;      // lists built for substitution: per variable its defining
                                 // row, -1 none (empty elsewhere)
};

// Number operands of EP_PUSH_NUM.
struct NumberTable {
  int count = 0;               // entries in use
  int cap = 0;                 // entries allocated
  int added = 0;               // numbers appended by code builders
  std::vector<double> values;  // [cap]
};

// The variables of the code.
struct VariableTable {
  int count = 0;              // variables
  int cap = 0;                // entries allocated
  int nint = 0;               // variables of type 'I' or 'B'
  int nadded = 0;             // variables appended by reformulation
  std::vector<int> tags;      // the caller's index per variable
  std::vector<double> lb;     // lower bounds
  std::vector<double> ub;     // upper bounds
  std::vector<double> start;  // start point
  std::vector<double> work;   // per-variable doubles of the row-by-row mode
  std::vector<char> types;    // 'C', 'B', 'I'
};

// String operands: value = rank of the text among the distinct texts.
struct StringTable {
  int count = 0;                  // strings stored
  int cap = 0;                    // entries allocated
  std::int64_t spare = 0;         // zero, taken over by copies
  std::vector<int> load_pos;      // [cap] per entry: the caller's index
  std::vector<std::string> text;  // [cap] per entry: the text (empty beyond count)
  std::vector<double> values;     // [count] by load position: the value
  std::vector<int> sort_pos;      // [count] by load position: place in sorted order
};

// One stochastic parameter met in the code.
struct StoEntry {
  int index = -1;                // parameter index, -1 unset
  int index2 = -1;               // further index, -1 unset
  std::int64_t value = 0;        // 0 unset
  std::vector<int> obj_pos;      // code positions of its operand words in the objective list
  std::vector<int> con_pos;      // the same in the constraint list
  int obj_cap = 2, con_cap = 2;  // capacities of the two position lists
  int stage = 0;                 // stage, set by the stochastic layer's parameter loader
  double core_value = 0;         // default (core) value, set by the same loader
};
// Where one stochastic parameter occurs in the expressions below.
struct StoParamRecord {
  int index = -1;             // parameter index (of its entry)
  int index2 = -1;            // further index (of its entry)
  std::int64_t value = 0;     // value (of its entry)
  std::vector<int> occ_expr;  // per occurrence: the expression
  std::vector<int> occ_pos;   // per occurrence: its operand word inside the expression's code
};
// A part of a linear model that depends on parameters, as postfix code.
struct StoExpr {
  int row;                // constraint row, -1 the objective
  int col;                // column, -5 the constant part (right-hand side / objective constant)
  std::vector<int> code;  // the expression's code words
};
struct StoLPData {
  int count = 0;                       // entries in use
  int cap = 0;                         // entries allocated (0: no table yet)
  std::vector<StoEntry> entries;       // [cap]
  std::vector<StoParamRecord> params;  // one per entry, built by StochLP_setup
  std::vector<StoExpr> exprs;          // expressions built by StochLP_setup
};

// Column-ordered nonzeros of one list, built from the rows' linear forms.
struct NonzeroPart {
  std::vector<int> row_nnz;   // per row: nonzeros
  std::vector<int> col_beg;   // [nvars + 1] column starts
  std::vector<int> nz_index;  // per nonzero: the row (column order)
  std::vector<int> nz_flag;   // per nonzero: 1 when it belongs to a nonlinear term
  std::vector<double> coef;   // per nonzero: coefficient (0 when nonlinear)
  int nnz = 0;                // nonzeros
  int nl_nnz = 0;             // nonlinear nonzeros
};

// Row-wise copy of the loaded matrix, with the objective's linear support as
// one more row at index = constraint count (variables of objective 0 with
// their coefficient, 0 for one that enters nonlinearly).
struct RowwiseCopy {
  std::vector<int> beg;     // [ncons + 2] row starts
  std::vector<int> col;     // column of each entry, ascending within a row
  std::vector<double> val;  // coefficient of each entry
};

// Variables that meet in one nonlinear operation of the row being parsed,
// kept while the parser builds the Hessian structure.
struct HessGroup {
  int on = 0;                              // 1 while the structure is built
  std::vector<int> members;                // variables in order of entry
  std::vector<int> pos;                    // [nvars] 1 + place in members, 0 absent
  std::unordered_set<std::uint64_t> pairs;  // i (i + 1) / 2 + j of each flagged pair, i >= j
};

// Hessian structure of the parsed rows, handed to the model after the load.
// Slot 0 is objective 0, slot i + 1 constraint i.
struct HessStructure {
  std::vector<int> kinds;    // [ncons + 1] 1 when the row's Hessian is constant
  std::vector<int> beg;      // [ncons + 2] entry starts
  std::vector<int> first;    // first index of each entry (>= second)
  std::vector<int> second;   // second index of each entry
  std::vector<double> val;   // 2 x the quadratic coefficient; 0 in a nonlinear row's pattern
};

// One quadratic term (row -1 the objective; first >= second).
struct QuadTerm {
  int row;       // row, -1 the objective
  int first;     // larger column (the constant column stands for 1)
  int second;    // smaller column
  double value;  // coefficient
};

// Derivative work of the store: the nonlinear variables of every row with
// the position map of the row being differentiated, the linear nonzeros of
// every row, the constant Hessians of quadratic rows, and the per-slot
// second-order vectors with the row result they leave.
struct DerivWork {
  // nonlinear-variable lists
  std::vector<int> nl_beg;   // [ncons + 1] list starts of the constraint rows
  std::vector<int> nl_vars;  // objective's variables, then each constraint row's, ascending
  std::vector<int> pos;      // [nvars] row-variable position in the prepared row, -1 absent
  std::vector<int> rowvars;  // [nvars] the prepared row's variables by position
  int nrowvars = 0;          // variables of the prepared row
  int nl_obj = 0;            // nonlinear objective variables
  int nl_con = 0;            // nonlinear constraint entries
  // linear-nonzero lists (heads and links 1-based, 0 ends a list)
  std::vector<int> lnz_head;  // [ncons + 1] entry 0 the objective, r + 1 constraint r
  std::vector<int> lnz_next;  // [nvars + matrix nonzeros] next link
  std::vector<int> lnz_col;   // [nvars + matrix nonzeros] column
  // constant Hessians of quadratic rows (slot 0 objective, r + 1 constraint r)
  std::vector<std::vector<double>> qhes;  // empty vector: none cached
  int qhes_len = 0;                       // longest cached length
  // second-order vectors (one per stack slot, common length)
  std::vector<std::vector<double>> hes;  // per slot
  int hes_len = 0;                       // vector length of every slot
  std::vector<double> row_hes;           // slot 0's vector after a run
  int level = 0;                         // level of the current run
  // scratch of the chain rule (grows only)
  std::vector<int> u_pos;     // union of the operands' positions, decreasing
  std::vector<int> u_map;     // [row variables] union index of a position, -1 none
  std::vector<char> u_mem;    // [operands * union] position in the operand's chain
  std::vector<double> u_d1;   // [operands * union] operand's first derivatives
  std::vector<double> u_out;  // the result's derivatives before they are written
  std::vector<double> op_g;   // partials of a counted operator
  std::vector<double> op_h;   // its second partials (operands squared)
  std::vector<int> op_slots;  // its operand slots
};

// A constraint row with a special meaning (a cone turned into a row).
struct SpecialEquation {
  int row;                // constraint row
  int property;           // row property code (5 a cone)
  std::vector<int> cols;  // the variables it was built from
};

// The coefficients collected by the row-wise linear load, kept until the
// model is built from them.
struct RowwiseLoad {
  int open = 0;                 // 1 between a successful begin and the end of the load
  int has_start = 0;            // 1 when the begin gave a start point
  int ncons = 0;                // constraints declared at the begin
  int nl_obj = 0, nl_con = 0;   // nonlinear nonzeros met (cumulative per list)
  double objconst = 0.0;        // constant of the objective row
  std::vector<int> obj_col;     // objective terms: variable
  std::vector<double> obj_val;  //   and coefficient
  std::vector<int> con_row;     // constraint terms in row order: row,
  std::vector<int> con_col;     //   variable
  std::vector<double> con_val;  //   and coefficient
  std::vector<double> rhs;      // [ncons] right-hand sides
};

// What the AMPL solution writer needs of the NL file a model was read
// from; a model whose store holds one answers in the AMPL solution file.
struct AmplFileInfo {
  int format = 0;                // 0 text, 1 binary
  int noptions = 0;              // option count of the header
  long long options[9] = {0};    // option values
  double vbtol = 0;              // follows the options when the second is 3
  int n_var = 0, n_con = 0;      // variables and rows of the NL file
};

// The product terms and semidefinite blocks of an atomized relaxation
// model (global/atomize/quad_term_list.h). The slot owns the list: a copy of
// the store copies it (with a fresh generator), deleting the store frees it.
struct QuadTermList;
struct QuadTermSlot {
  QuadTermList *list = nullptr;  // null until the atomization creates it
  QuadTermSlot() = default;
  QuadTermSlot(const QuadTermSlot &other);
  QuadTermSlot &operator=(const QuadTermSlot &other);
  QuadTermSlot(QuadTermSlot &&other) noexcept : list(other.list) { other.list = nullptr; }
  QuadTermSlot &operator=(QuadTermSlot &&other) noexcept;
  ~QuadTermSlot();
};

struct Instruction {
  // 1-7. code and data
  Equation obj;              // the objective list
  Equation con;              // the constraint list
  NumberTable nums;          // number operands
  StringTable strs;          // string operands
  StoLPData sto;             // stochastic parameters met in the code
  double reserved[5] = {0};  // operands -1..-5: big-M, delta, 1e30, 1e15, 5e-15
  VariableTable vars;        // the variables
  std::vector<double> work_lb, work_ub;  // working bound copies of the global search: the
                                         // region a run leaves (empty until a run fills them)
  // 8-17. interpreter work stacks (indexed by stack slot, only grow)
  std::vector<double> lower;  // range lower bound
  std::vector<double> upper;  // range upper bound
  std::vector<double> value;  // value at the point / constant part in form analysis
  std::vector<double> deriv;  // forward tangent
  std::vector<int> err;       // domain-error count
  std::vector<int> strk;      // string kind: 0 number, 1 string, -1 illegal
  std::vector<int> lf;        // linear form of the slot, -1 constant
  std::vector<int> qf;        // quadratic form of the slot, -1 none
  std::vector<int> conv;      // form analysis: convexity code of the slot
  // 18-21, 58. form term pool
  TermPool pool;
  // 22-40. structure arrays filled from the form analysis
  NonzeroPart obj_part;           // nonzeros of objective 0
  NonzeroPart con_part;           // nonzeros of the constraints
  std::vector<double> obj_dense;  // [nobj * nvars] objective coefficients
  std::vector<int> nl_var;        // [nvars] 1 when the variable occurs nonlinearly
  std::vector<int> nl_col_beg;    // [nvars + 1] nonlinear column starts
  std::vector<int> nl_col_rows;   // rows of the nonlinear nonzeros by column
  std::vector<int> nl_col_cnt;    // [nvars] nonlinear nonzeros per column
  std::vector<int> nl_obj_vars;   // variables entering objective 0 nonlinearly
  RowwiseCopy rowwise;            // the loaded matrix by rows, objective last
  HessGroup hgroup;               // pairs of the row being parsed
  HessStructure hstruct;          // Hessian structure of the parsed rows
  // 45-49. quadratic terms
  std::vector<QuadTerm> qterms;  // quadratic terms in row order
  // 59-67. counters and flags
  int const_col = -1;    // column standing for the constant 1, -1 off
  int quad_flag = 0;     // 1: the model is recognised as quadratic
  int allquad_flag = 1;  // cleared when a row is nonlinear but not quadratic
  int error_row = 0;     // row of a structure or evaluation error: -1 objective, -2 none
  // 68-72. evaluation counters and state
  int nfun = 0, ngrad = 0, nhess = 0;  // evaluations by the callbacks
  int cached_row_key = -2;             // row of the cached nonlinear-variable list
  lt_time load_start{};                // taken when a load starts
  std::vector<double> grad_work;       // [nvars] scratch of the gradient callback
  // special-equation list
  std::vector<SpecialEquation> special;  // rows with a special meaning, in row order
  // 73. derivatives
  DerivWork dw;  // nonlinear row structure, tapes' partner data, second-order vectors
  // row-wise linear load and global-solver priorities
  RowwiseLoad lrw;                // open row-wise load
  std::pair<int, int> obj_saved;  // code [start, end) of objective 0 before a replacement
  std::shared_ptr<const AmplFileInfo> ampl;  // the NL file the model was read from, or null
  std::vector<int> var_priority;  // [vars.cap] branching priority, empty until first set
  QuadTermSlot quad_terms;        // product terms and semidefinite blocks of an atomized model
};

// Creation and release of a model's store.
int ZQallocateInstruction(ZQmodel *model);
int ZQdeleteInstruction(Instruction **store);
// Sizes one list: row capacity `rows`, code capacity 10 words per row.
int ZQallocateEquation(Equation &list, int rows);
// Allocation groups of the loaders.
int AllocSV0(Instruction &st);
int AllocSV1(Instruction &st, int with_code);
int AllocSV2(Instruction &st);
void FreeSV2(ZQmodel *model);
// Room in the stochastic-parameter table (which 0 objective, 1 constraint).
int setjust_stv_space(StoLPData &data, int which, int index);
