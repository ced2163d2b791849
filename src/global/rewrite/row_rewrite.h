// The global solver's row rewrite pass: every row of both lists is rebuilt
// word by word from a copy of its code, with constants folded, erased words
// dropped and a few product patterns replaced by single operators the
// relaxation handles as one function (v*exp(-a/v), x*log x, ln PSN).
#pragma once

#include <vector>

#include "instruct/store.h"

// The rebuilding of one row: the list being written, the source words and
// the read position, and where the row began in the rebuilt list.
struct RowRewrite {
  ZQmodel *model;
  Instruction &st;
  Equation &list;
  const std::vector<int> &src;
  int pos;        // source position of the word being read
  int row_end;    // end of the row in the source
  int row_start;  // start of the row in the rebuilt list

  int tail_len() const { return list.code_len - row_start; }
  // Tail word k from the end (1 the last written).
  int T(int k) const { return list.code[static_cast<size_t>(list.code_len - k)]; }
  // Source word k after the operator (0 the operator itself), or -1 past the row.
  int S(int k) const { return pos + k < row_end ? src[static_cast<size_t>(pos + k)] : -1; }
  int after() const { return row_end - pos - 1; }  // source words after the operator
  void drop(int n) { list.code_len -= n; }
  int put(int word);
  int put2(int op, int operand) {
    int rc = put(op);
    return rc ? rc : put(operand);
  }
};

int ZQdoModelInstructionMagic(ZQmodel *model);
int ZQdoEqnsInstructionMagic(ZQmodel *model, Equation &list, int row, const std::vector<int> &src);
// Pattern rewrites; each advances rw.pos past what it consumed.
int DoXEXPMagic(RowRewrite &rw);
int DoXLOGMagic(RowRewrite &rw, int opcode);
int DoPOWERMagic(RowRewrite &rw);
