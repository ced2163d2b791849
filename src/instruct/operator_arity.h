// The arity class of an instruction-list opcode: how many values it takes
// from the operand stack and how its operand words are laid out.
#pragma once

// Arity classes beside the counts 1 to 4.
constexpr int kArityNone = -1;      // no arity (not an operator of a stack walk)
constexpr int kArityNoEffect = -2;  // the erased word 0 and EP_USRCOD
constexpr int kArityConstant = -3;  // pushes a constant, no operand word
constexpr int kArityPush = -4;      // pushes the value named by its operand word
constexpr int kArityVector = -5;    // pushes a vector: a count word and that many words
constexpr int kArityCounted = -6;   // takes the number of values its operand words give

int operator_argument(int opcode);
