// Row loading with rewrites: the shared records and entries of the scan
// (PrereformCheck), the rewriting copier (ExecPrereform) and its rewrite
// families (vector operators, rounding and arctangents, the list operators
// SETS/CARD/ALLDIFF/POSD/LSQ, the distribution functions). The loader hands
// every row to ZQloadInstRow with one stack and one buffer for the whole
// load; the scan decides whether the row is copied word by word or through
// the copier.
#pragma once

#include <vector>

#include "instruct/store.h"

// The operand stack of the scan and of the copier (one per load; each walk
// starts empty, its top kept by the walker).
struct PrereformStack {
  int cap = 0;           // length of each array
  std::vector<int> src;  // per operand: where its code begins in the row's source
  std::vector<int> kind; // 0 constant, 1 depends on variables, 2 through a function
  std::vector<int> out;  // per operand: where its rewritten code begins in the list
};

// The copy buffer of the copier and its rewrites (one per load).
struct PrereformBuffer {
  int cap = 0;             // words of room
  std::vector<int> words;  // [cap]
};

// Creates the two records with their first room (64 each). 0 or 2001.
int prereform_records_init(PrereformStack &stack, PrereformBuffer &buffer);
// Room for one more entry above `top` (doubles when top + 4 reaches the
// capacity). 0 or 2001.
int prereform_stack_room(PrereformStack &stack, int top);
// Room for n words of operand code (exactly n + 2 when it grows). 0 or 2001.
int prereform_buffer_room(PrereformBuffer &buffer, int n);

// Operator groups shared by the scan and the copier.
enum class PrereformGroup {
  kErased,       // the word 0
  kPush,         // EP_PUSH_NUM/VAR/STR/SPAR (one operand word), EP_PI, EP_FALSE, EP_TRUE
  kFunction,     // fixed-arity functions copied unchanged (arity by prereform_arity)
  kCounted,      // the word after the opcode is the operand count
  kDistribution, // rewritten into elementary code
  kSpecial,      // handled one by one by the scan and the copier
  kRefused,      // not accepted: 1-1000, 1099, EP_PBB, EP_PBBINV, EP_BBDENS, above 1190
};
PrereformGroup prereform_group(int opcode);
// Operands of a function of the fixed-arity groups (1-4), 0 otherwise.
int prereform_arity(int opcode);
// Operands of a distribution rewrite (2 or 3).
int prereform_dist_arity(int opcode);

// ---- entries -------------------------------------------------------------------
// Appends row `row` of list `list` (0 objectives, 1 constraints) from
// code[start, end), rewritten when the scan asks for it; a constraint row
// that is always satisfied over the box is emptied again (see row_load.cpp).
int ZQloadInstRow(ZQmodel *model, int row, int list, const int *code, int start, int end,
                  PrereformStack &stack, PrereformBuffer &buffer);
// Scans code[start, end); *flag = 1 when the row must go through the copier.
int PrereformCheck(ZQmodel *model, const int *code, int start, int end, PrereformStack &stack,
                   int *flag);
// The rewriting copier: appends the row, writing its code start and end.
int ExecPrereform(ZQmodel *model, int row, int list, const int *code, int start, int end,
                  PrereformStack &stack, PrereformBuffer &buffer);
// 1 when [start1, end1) of code1 and [start2, end2) of code2 are linear and
// the second is a constant multiple of the first (written to *ratio).
// Evaluates copies of the ranges: the caller's arrays are only read.
int compare_lnkod(ZQmodel *model, const int *code1, const int *code2, int start1, int end1,
                  int start2, int end2, double *ratio);
// 1 when two code ranges denote the same code: words equal after skipping
// erased words, number operands compared by value. It stands in for the
// repeated-code comparison of the relaxation until that lands.
int prereform_same_code(const Instruction &st, const int *code1, int start1, int end1,
                        const int *code2, int start2, int end2);
// The gap of [b, a] in mode 2 with tolerance tol: relative where the values
// exceed tol, absolute below, whichever is smaller in magnitude. It stands in
// for the global solver's gap service until that lands.
double prereform_gap(double a, double b, double tol);

// ---- the copier's state, shared with the rewrite families ----------------------
struct PrereformCopy {
  ZQmodel *model;
  Instruction &st;
  Equation &eq;           // the target list
  int list;               // 0 objectives, 1 constraints
  int row;                // the row being written
  const int *code;        // the row's source words
  int start, end;         // the row's source range
  PrereformStack &stk;
  PrereformBuffer &buf;
  int relax = 0;          // ZQ_IPARAM_NLP_CONVEXRELAX
  int alg = 0;            // ZQ_IPARAM_NLP_CR_ALG_REFORM
  int subout = 1;         // ZQ_IPARAM_GOP_SUBOUT_MODE
  double flttol = 1e-10;  // ZQ_DPARAM_GOP_FLTTOL
  double eps = 1e-6;      // strictness constant of EP_ROUNDUP
  int top = -1;           // stack top
  int pos = 0;            // source position of the instruction being handled

  // Code range of stack entry k in the target list.
  int out_begin(int k) const { return stk.out[static_cast<size_t>(k)]; }
  int out_end(int k) const { return k < top ? stk.out[static_cast<size_t>(k) + 1] : eq.code_len; }
  int kind(int k) const { return stk.kind[static_cast<size_t>(k)]; }
  // The value of number operand `operand`.
  double num(int operand) const;
  // 1 when entry k's code is exactly EP_PUSH_NUM of the value 0.
  bool is_literal_zero(int k) const;
  // Pushes an entry whose code begins at the current code length.
  int push_entry(int src, int kind);
  // Makes the top n entries one entry at top - n + 1 with the largest kind.
  void merge(int n);
  int word(int w);                 // appends one word
  int number(double v);            // appends EP_PUSH_NUM of v (1, -1, 0 reserved)
  // Moves the code of entries first..top into the buffer and cuts the list
  // back to the first entry's code start; piece k of the buffer is entry
  // first + k. Returns the pieces' offsets through `at` (n + 1 entries).
  int take_operands(int first, std::vector<int> &at);
  int piece(const std::vector<int> &at, int k);  // appends buffer piece k
};

// Rewrite families of the copier; each handles the instruction at c.pos and
// leaves the stack with the result entry on top.
int prereform_vector_op(PrereformCopy &c, int opcode);     // VPUSH, VMULT, SUMPROD, SUMIF, VLOOKUP, QUADPROD
int prereform_rounding(PrereformCopy &c, int opcode);      // TRUNC, ROUND, ROUNDUP, ROUNDDOWN
int prereform_arctangent(PrereformCopy &c, int opcode);    // ATAN2, ATAN2R
int prereform_distribution(PrereformCopy &c, int opcode);  // the distribution functions
int prereform_list_op(PrereformCopy &c, int opcode);       // SETS, CARD, ALLDIFF, POSD, LSQ

// The list rewrites by their own names (the copier's position in and out,
// moved to the instruction's last word).
int DoSETSMagic(ZQmodel *model, int list, int row, int top, const int *code, int *position,
                int end);
int DoALLDIFFMagic(ZQmodel *model, int list, int row, int top, const int *code, int *position,
                   int end);
int DoPOSDMagic(ZQmodel *model, int list, int row, int top, const int *code, int *position,
                int end);
int DoLSQMagic(PrereformCopy &c, const int *code, int *position, int end);
