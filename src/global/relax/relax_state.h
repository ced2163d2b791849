// The convex relaxation's own state on a model, beside the relaxation
// fields the row loader and the packer share (global/reform/global_rows.h:
// first searchable row, atomic row count, switches, reformulation mark):
// the list of relaxed opcodes the global solver classifies the model by, the
// rows whose relaxation appended rows, the parent and root models of a
// relaxed child, the convex-function records the cut passes read, and the
// branching request. One record hangs off the model (ZQmodel::relax_state),
// created by the first writer; a model without one reads as empty.
#pragma once

#include <vector>

struct ZQmodel;

// One enveloped piece of a function: the cut passes evaluate the row's code
// over codeLength words and add a tangent when auxVar lies on the wrong side.
struct ConvexFuncRecord {
  int row = 0;              // row (of convfModel's constraint list) whose code starts with the function
  int codeLength = 0;       // code words of the function from the row start
  int convex = 0;           // 1 convex on the piece (tangents from below), 0 concave
  int auxVar = -1;          // variable standing for the function
  int nVars = 0;            // operand variables
  int *vars = nullptr;      // [nVars] operand variables, owned
  int hasSplit = 0;         // 1: one side of a function split at splitPoint
  int shape = 0;            // 0/2 convex then concave, 1/3 concave then convex
  double splitPoint = 0.0;  // where the curvature changes
  double touchPoint = 0.0;  // where the far end's tangent touches this side
};

struct relax_state {
  // ---- relaxed opcodes (ascending and distinct after a pass) ----
  bool has_convf = false;            // the list exists (between a pass's start and its settling)
  std::vector<int> convf;            // opcodes; reserved to 100 during a pass
  // ---- rows whose relaxation appended at least one constraint row ----
  std::vector<int> obj_rows;         // objective rows
  std::vector<int> con_rows;         // constraint rows present when the driver started
  // ---- family of a relaxed child ----
  ZQmodel *parent = nullptr;         // the model the child was made from, null for a user's model
  ZQmodel *root = nullptr;           // the model the user loaded, null: the model itself
  ZQmodel *atomic_source = nullptr;  // parent in atomic form a box child reads terms from
  // ---- convex-function records ----
  int convfRecord = 0;               // non-zero: members write records
  ZQmodel *convfModel = nullptr;     // model whose rows the records name
  int nConvexFunc = 0;               // records in use
  int maxConvexFunc = 0;             // capacity
  ConvexFuncRecord *convexFunc = nullptr;  // [maxConvexFunc] (malloc block)
  // ---- branching request of the global search ----
  int branch_var = -1;               // variable a member asks the search to split first, -1 none
  int branch_code = 0;               // kind of request, 0 none (3: split a power's base at a point)
  double branch_point = 0.0;         // where the variable is to be split
  // ---- cuts of the global box search ----
  int first_cut_row = 0;             // rows of a relaxation model from this one on are cuts
  struct InstCutlist *cutlist = nullptr;  // the model's cut list (global/cuts/inst_cutlist.h), owned
  // ---- row flag words handed over while a child loads ----
  // Set by the child's maker before it loads the parent's rows, pointing at
  // the parent's flag-word arrays; the load copies them into the child's
  // new lists and clears both fields (the arrays stay the parent's).
  const int *handover_obj_flags = nullptr;  // [handover_obj_rows]
  const int *handover_con_flags = nullptr;  // [handover_con_rows]
  int handover_obj_rows = 0, handover_con_rows = 0;
  // ---- host calls ----
  int reloading = 0;                 // 1 while the driver reloads the model it rewrote
};

// The model's record, created empty when missing; null when that fails.
relax_state *relax_state_get(ZQmodel *model);
// The model's record or null.
relax_state *relax_state_peek(const ZQmodel *model);
// Frees the record with its convex-function records.
void relax_state_free(ZQmodel *model);
// The root of a model: its recorded root, else the model itself.
ZQmodel *relax_root(ZQmodel *model);
