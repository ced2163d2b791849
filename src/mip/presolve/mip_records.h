// Shape of the MIP presolve records on the postsolve stack: how many ints
// (opcode included) and doubles each record holds, read from its opcode and
// count operand. The replay and the forward maps both walk the stacks
// record by record with it, and refuse a record that reaches below the
// bottom of either stack.
#pragma once

#include "presolve/poststack.h"

struct mip_record_shape {
  int op;    // opcode (2 .. 15, 12 excluded)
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
    case 2: ni = 1; break;
    case 3: case 7: case 9: case 11: ni = 2, nr = 1; break;
    case 4: case 13: ni = 3; break;
    case 5:  // k1 .. kL, L, code, j, opcode
      if (!count_at(4, &c)) return false;
      ni = c + 4, nr = c + 4;
      break;
    case 6:
      if (!count_at(2, &c)) return false;
      ni = c + 2;
      break;
    case 8: ni = 4, nr = 5; break;
    case 10: ni = 2, nr = 2; break;
    case 14:
      if (!count_at(2, &c) || c > itop / 2) return false;
      ni = 2 * c + 2, nr = 2 * c;
      break;
    case 15:  // k1 .. kL, L, j, opcode
      if (!count_at(3, &c)) return false;
      ni = c + 3;
      break;
    default: return false;
  }
  if (ni > itop || nr > rtop) return false;
  *r = {op, ni, nr};
  return true;
}
