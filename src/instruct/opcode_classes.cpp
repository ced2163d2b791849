// The constant sets behind the opcode and status predicates. Opcode sets are
// written as ranges and lists exactly as the families are defined; status
// sets are bit masks over the statuses 0-63.
#include "instruct/opcode_classes.h"

#include <algorithm>
#include <initializer_list>

#include "tarvo.h"

namespace {

// Membership tests on opcodes, statuses and error codes, plus a choice between two statuses by a
// rank table. Opcode and error tests compare against lists and ranges, while status tests build a
// bit mask and probe one bit of it. Nothing is kept between calls, so they can come in any order.
// The operator families may overlap: EP_PEB is in both mult_iqnlpf_ok and mult_fdnlpf_ok.
bool in(int v, std::initializer_list<int> set) {
  return std::find(set.begin(), set.end(), v) != set.end();
}
bool in_range(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The bounds are tested first because shifting a 64-bit value by a negative count, or by 64 or
// more, is undefined.
bool mask_has(unsigned long long mask, int status) {
  return status >= 0 && status < 64 && ((mask >> status) & 1ULL) != 0;
}
constexpr unsigned long long bits(std::initializer_list<int> s) {
  unsigned long long m = 0;
  for (int v : s) m |= 1ULL << v;
  return m;
}

// Weakness rank of the statuses 0-15 (a higher rank is weaker).
constexpr int kStatusRank[16] = {0, 1, 2, 15, 15, 4, 15, 6, 3, 6, 12, 11, 11, 11, 8, 8};

}  // namespace

int comp1_arg_ok(int op) {
  // The span follows the opcode numbers, so an opcode numbered between these two joins the set
  // without being listed.
  return op == EP_USER || in_range(op, EP_SUM, EP_PUSH_VAR) ||
         in(op, {EP_MULTINV, EP_USRCOD, EP_SUMIF, EP_VMULT, EP_PUSH_STR, EP_PUSH_SPAR,
                 EP_MLTNMINV, EP_STDEV, EP_QUADPROD, EP_LOGSUMEXP, EP_LOGSUMAEXP});
}

int comp2_arg_ok(int op) { return op == EP_SUMPROD || op == EP_VLOOKUP; }

int mult_arg_ok(int op) { return comp1_arg_ok(op) || comp2_arg_ok(op); }

int many_arg_ok(int op) {
  return in(op, {EP_VPUSH_NUM, EP_VPUSH_VAR, EP_VPUSH_STR, EP_LSQ, EP_POSD, EP_SETS, EP_CARD,
                 EP_ALLDIFF});
}

int mult_gnnlpf_ok(int op) {
  if (!in_range(op, 1003, 1190)) return 0;
  // Spans cut out of 1003-1190: 1010 passes the first test but yields 0 here, while mult_lgnlpf_ok
  // accepts it.
  if (in_range(op, 1006, 1018) || in_range(op, 1032, 1034) || in_range(op, 1055, 1063) ||
      in_range(op, 1070, 1076) || in_range(op, 1090, 1092) || in_range(op, 1168, 1170) ||
      in_range(op, 1174, 1177))
    return 0;
  return !in(op, {EP_PI, EP_EXP, EP_SIGN, EP_LSQ, 1099, EP_RADIANS, EP_DEGREES, EP_ALLDIFF,
                  EP_QUADPROD, EP_LOGSUMEXP, EP_LOGSUMAEXP});
}

int mult_lgnlpf_ok(int op) {
  return in_range(op, 1006, 1014) || op == -1003 ||
         in(op, {EP_ABS, EP_MOD, EP_IF, EP_SIGN, EP_FLOOR, EP_MIN, EP_MAX, EP_VAND, EP_VOR,
                 EP_INT});
}

int mult_iqnlpf_ok(int op) {
  return in_range(op, 1006, 1014) ||
         in(op, {EP_ATAN2, EP_IF, EP_SIGN, EP_FLOOR, EP_PEB, EP_MIN, EP_MAX, EP_VAND, EP_VOR,
                 EP_INT, EP_ATAN2R});
}

int mult_fdnlpf_ok(int op) { return in(op, {EP_PEL, EP_PEB, EP_PPS, EP_PPSINV, EP_PSDENS}); }

int period_func_ok(int op) {
  return in(op, {EP_SIN, EP_COS, EP_TAN, EP_MOD, EP_PSN, EP_PSL, EP_SIGN, EP_WRAP, EP_NORMDENS,
                 1096, 1097});
}

int mult_slvsol_ok(int s) { return mask_has(bits({1, 2, 5, 7, 8}), s); }
int mult_optsol_ok(int s) { return mask_has(bits({1, 2, 8}), s); }
int mult_detsol_ok(int s) { return mask_has(bits({1, 2, 3, 5, 7, 8, 9}), s); }
int mult_glbsol_ok(int s) { return mask_has(bits({1, 2}), s); }

int mult_slverr_ok(int e) {
  return in(e, {0, 2016, 2017, 2018, 2019, 2021, 2037, 2038, 2039});
}

// For (1, 5) the ranks are 1 and 4, so 5 is returned; 7 and 9 share rank 6, so argument order
// decides. If both are outside 1-15, b is returned as it is.
int high_status(int a, int b) {
  if (a < 1 || a > 15) return b;
  if (b < 1 || b > 15) return a;
  return kStatusRank[a] < kStatusRank[b] ? b : a;
}
