// Helpers of the row-loading tests: code words rendered as short postfix
// text ("x0 x1 + 2 *") with numbers by value, so an expected rewrite reads
// like the formula it stands for.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tarvo.h"

namespace tarvo_test {

inline std::string number_text(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.10g", v);
  return b;
}

inline double operand_value(int operand, const std::vector<double> &nums) {
  switch (operand) {
    case -3: return 1e30;
    case -4: return 1e15;
    case -5: return 5e-15;
    case -6: return 1;
    case -7: return -1;
    case -8: return 0;
    default: return operand >= 0 && operand < static_cast<int>(nums.size()) ? nums[operand] : -999;
  }
}

// Renders words [b, e): pushes as "x<j>" and values, opcodes by symbol.
inline std::string render(const int *code, int b, int e, const std::vector<double> &nums) {
  static const std::map<int, std::string> names = {
      {EP_PLUS, "+"},        {EP_MINUS, "-"},         {EP_MULTIPLY, "*"},  {EP_DIVIDE, "/"},
      {EP_POWER, "^"},       {EP_EQUAL, "="},         {EP_LTHAN, "<"},     {EP_GTOREQ, ">="},
      {EP_NOT, "NOT"},       {EP_IF, "IF"},           {EP_SQR, "SQR"},     {EP_PSN, "PSN"},
      {EP_NORMSINV, "NORMSINV"}, {EP_ATAN2, "ATAN2"}, {EP_ATAN, "ATAN"},   {EP_SIGN, "SIGN"},
      {EP_ABS, "ABS"},       {EP_FLOOR, "FLOOR"},     {EP_LNX, "LNX"},     {EP_LN, "LN"},
      {EP_SIN, "SIN"},       {EP_NORMDENS, "NORMDENS"}, {EP_PI, "PI"},     {EP_NEGATE, "NEG"},
      {EP_TANH, "TANH"},     {EP_EXP, "EXP"},         {EP_LOG, "LOG"}};
  std::string out;
  for (int p = b; p < e; ++p) {
    if (!out.empty()) out += ' ';
    const int w = code[p];
    if (w == EP_PUSH_VAR && p + 1 < e) {
      out += 'x';
      out += std::to_string(code[++p]);
    } else if (w == EP_PUSH_NUM && p + 1 < e) {
      out += number_text(operand_value(code[++p], nums));
    } else if (names.count(w)) {
      out += names.at(w);
    } else {
      out += "op";
      out += std::to_string(w);
    }
  }
  return out;
}

}  // namespace tarvo_test
