// Shape of the MIP presolve records on the postsolve stack: how many ints
// (opcode included) and doubles each record holds, read from its opcode and
// count operand. The replay and the forward maps both walk the stacks
// record by record with it, and refuse a record that reaches below the
// bottom of either stack.
#pragma once

#include "presolve/poststack.h"

// Opcodes of the MIP presolve records (the topmost int of each record).
// The record shape below, the replay (mip_replay.cpp) and the forward maps
// (mip_forward.cpp) switch on them and must agree.
enum : int {
  MREC_NOOP = 2,           // nothing to undo
  MREC_FIXED = 3,          // column fixed at a value: x_j = r0
  MREC_FIXED_INT = 4,      // column fixed at an integer value held among the ints
  MREC_ELIMINATED = 5,     // column substituted out through a row
  MREC_COLMAP = 6,         // reduced-model columns to loaded columns
  MREC_MODEL_BOUND = 7,    // bound written back into the loaded model
  MREC_MERGED = 8,         // duplicate columns merged into one
  MREC_SHIFT = 9,          // x_j = x'_j + r0
  MREC_AFFINE = 10,        // x_j = r0 + r1 x'_j
  MREC_SCALE = 11,         // x_j = r0 x'_j
  MREC_COMPLEMENT = 13,    // a binary equal to another one or to its complement
  MREC_SEMIBIN = 14,       // semi-binary group split into pairs
  MREC_MIN_BINARIES = 15   // column equal to the least of binary literals
};

struct mip_record_shape {
  int op;    // opcode (MREC_*)
  int ints;  // ints of the record, opcode included
  int reals; // doubles of the record
};

// Shape of the record whose opcode is istack[itop - 1], checked against the
// ints (itop) and doubles (rtop) left below it. false for an unknown opcode,
// a negative count or a record longer than what is left.
inline bool mip_record_at(const int *is, int itop, int rtop, mip_record_shape *r) {
  if (itop < 1) return false;
  const int op = is[itop - 1];
  int ni = 0, nr = 0;
  auto count_at = [&](int depth, int *c) {  // count operand depth ints below the top
    if (itop < depth) return false;
    *c = is[itop - depth];
    return *c >= 0 && *c <= itop;
  };
  int c = 0;
  switch (op) {
    case MREC_NOOP: ni = 1; break;
    case MREC_FIXED: case MREC_MODEL_BOUND: case MREC_SHIFT: case MREC_SCALE: ni = 2, nr = 1; break;
    case MREC_FIXED_INT: case MREC_COMPLEMENT: ni = 3; break;
    case MREC_ELIMINATED:  // k1 .. kL, L, code, j, opcode
      if (!count_at(4, &c)) return false;
      ni = c + 4, nr = c + 4;
      break;
    case MREC_COLMAP:
      if (!count_at(2, &c)) return false;
      ni = c + 2;
      break;
    case MREC_MERGED: ni = 4, nr = 5; break;
    case MREC_AFFINE: ni = 2, nr = 2; break;
    case MREC_SEMIBIN:
      if (!count_at(2, &c) || c > itop / 2) return false;
      ni = 2 * c + 2, nr = 2 * c;
      break;
    case MREC_MIN_BINARIES:  // k1 .. kL, L, j, opcode
      if (!count_at(3, &c)) return false;
      ni = c + 3;
      break;
    default: return false;
  }
  if (ni > itop || nr > rtop) return false;
  *r = {op, ni, nr};
  return true;
}
