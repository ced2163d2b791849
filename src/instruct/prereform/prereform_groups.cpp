// The operator groups of row loading, the growth of the operand stack and
// copy buffer, and the two small stand-ins the scan and the copier use until
// their owners land (code comparison, gap of a range).
#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "instruct/prereform/prereform.h"

namespace {

// Classifies opcodes through a table filled at compile time, which the three lookup functions read
// after a range check. The scan takes the group to decide how an opcode changes its operand stack
// and the arity to know how many entries to join. The stack's room function runs before an entry
// is stored, and failed allocations come back as return codes instead of exceptions. The code
// comparison and the gap only read their arguments and keep no state.
constexpr int kOne[] = {EP_PERCENT, EP_ABS,      EP_SQRT,   EP_SIN,    EP_COS,    EP_TAN,
                        EP_ATAN,    EP_ASIN,     EP_ACOS,   EP_EXP,    EP_PSN,    EP_PSL,
                        EP_LGM,     EP_SIGN,     EP_FLOOR,  EP_RAND,   EP_NORMDENS, EP_SQR,
                        EP_SINH,    EP_COSH,     EP_TANH,   EP_ASINH,  EP_ACOSH,  EP_ATANH,
                        EP_LOGX,    EP_LNX,      EP_NORMSINV, EP_INT,  1096,      1097,
                        EP_RADIANS, EP_DEGREES,  EP_ERF,    EP_LOGIT,  EP_EXPMODIV};
constexpr int kTwo[] = {EP_AND,    EP_OR,     EP_MOD,    EP_FPA,    EP_FPL,    EP_PEL,
                        EP_PEB,    EP_PPS,    EP_PPL,    EP_PTD,    EP_PCX,    EP_WRAP,
                        EP_XEXPNAX, EP_PCXINV, EP_PGE,   EP_PGEINV, EP_PLG,    EP_PLGINV,
                        EP_PPSINV, EP_PTDINV, EP_CXDENS, EP_GEDENS, EP_LGDENS, EP_PSDENS,
                        EP_TDENS,  EP_PSS,    EP_SSDENS, EP_SSINV,  EP_LMTD,   EP_RLMTD,
                        EP_POWERUTILITY};
constexpr int kThree[] = {EP_IF,     EP_PBNO,   EP_PFS,    EP_PFD,    EP_UNIFINV, EP_PBT,
                          EP_PBTINV, EP_PBNINV, EP_PFDINV, EP_PGA,    EP_PGAINV,  EP_PGU,
                          EP_PGUINV, EP_PLA,    EP_PLAINV, EP_LGNM,   EP_LGNMINV, EP_NGBN,
                          EP_NGBNINV, EP_PPT,   EP_PPTINV, EP_UNIFM,  EP_PWB,     EP_PWBINV,
                          EP_UNIFMINV, EP_BTDENS, EP_BNDENS, EP_FDENS, EP_GADENS, EP_GUDENS,
                          EP_LADENS, EP_LGNMDENS, EP_NGBNDENS, EP_PTDENS, EP_UNIFDENS,
                          EP_WBDENS, EP_PBN,    EP_XPOWDIVAB, EP_LOGABEXPX};
constexpr int kFour[] = {EP_PHG, EP_TRIAINV, EP_PHGINV, EP_TRIAN, EP_TRIANINV, EP_HGDENS,
                         EP_TRIADENS};
// The operand count of these opcodes is the word after the opcode, so build() sets their group and
// leaves the arity at 0. Scan::step reads that word, and for EP_LOGSUMAEXP it joins twice as many
// entries.
constexpr int kCounted[] = {EP_USER,    EP_SUM,     EP_AVG,   EP_MIN,       EP_MAX,
                            EP_NPV,     EP_VAND,    EP_VOR,   EP_MULTINV,   EP_MLTNMINV,
                            EP_STDEV,   EP_LOGSUMEXP, EP_LOGSUMAEXP};
constexpr int kDistThree[] = {EP_NORMINV, EP_NRMINV, EP_NORMPDF, EP_NRMDENS, EP_NORMCDF,
                              EP_NRM,     EP_PCC,    EP_PCCINV,  EP_LGT,     EP_LGTINV,
                              EP_CCDENS,  EP_LGTDENS};
constexpr int kDistTwo[] = {EP_EXPOINV, EP_EXPN, EP_EXPNINV, EP_EXPDENS};

// Group codes and arities in one table indexed by opcode.
struct Entry {
  // An opcode above 1000 that no list names keeps kSpecial, which sends Scan::step on to its
  // second switch.
  PrereformGroup group = PrereformGroup::kSpecial;
  signed char arity = 0;
};
struct Table {
  std::array<Entry, 1191> e{};
};

constexpr Table build() {
  Table t;
  // This blanket refusal must come first, because later writes replace earlier ones: a listed
  // opcode up to 1000 gets its real group back, an unlisted one stays refused.
  for (int k = 0; k <= 1000; ++k) t.e[k].group = PrereformGroup::kRefused;
  t.e[0].group = PrereformGroup::kErased;
  for (int k : {1099, EP_PBB, EP_PBBINV, EP_BBDENS}) t.e[k].group = PrereformGroup::kRefused;
  for (int k : {EP_PUSH_NUM, EP_PUSH_VAR, EP_PUSH_STR, EP_PUSH_SPAR, EP_PI, EP_FALSE, EP_TRUE})
    t.e[k].group = PrereformGroup::kPush;
  for (int k : kOne) t.e[k] = {PrereformGroup::kFunction, 1};
  for (int k : kTwo) t.e[k] = {PrereformGroup::kFunction, 2};
  for (int k : kThree) t.e[k] = {PrereformGroup::kFunction, 3};
  for (int k : kFour) t.e[k] = {PrereformGroup::kFunction, 4};
  for (int k : kCounted) t.e[k].group = PrereformGroup::kCounted;
  for (int k : kDistThree) t.e[k] = {PrereformGroup::kDistribution, 3};
  for (int k : kDistTwo) t.e[k] = {PrereformGroup::kDistribution, 2};
  return t;
}
// Being constexpr, the table cannot be built with an opcode outside 0..1190 in a list: the bad
// index stops compilation.
constexpr Table kTable = build();

}  // namespace

PrereformGroup prereform_group(int op) {
  if (op < 0 || op > 1190) return PrereformGroup::kRefused;
  return kTable.e[static_cast<size_t>(op)].group;
}

int prereform_arity(int op) {
  if (op < 0 || op > 1190) return 0;
  const Entry &e = kTable.e[static_cast<size_t>(op)];
  // A counted or distribution opcode yields 0 here, and Scan::function leaves the stack as it is
  // for a count below 1.
  return e.group == PrereformGroup::kFunction ? e.arity : 0;
}

int prereform_dist_arity(int op) {
  if (op < 0 || op > 1190) return 0;
  const Entry &e = kTable.e[static_cast<size_t>(op)];
  return e.group == PrereformGroup::kDistribution ? e.arity : 0;
}

int prereform_records_init(PrereformStack &stack, PrereformBuffer &buffer) {
  try {
    stack.cap = 64;
    // The out array is filled last, so its size tells prereform_stack_room whether all three
    // arrays were allocated.
    stack.src.assign(64, 0), stack.kind.assign(64, 0), stack.out.assign(64, 0);
    buffer.cap = 64;
    buffer.words.assign(64, 0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int prereform_stack_room(PrereformStack &s, int top) {
  // Index top + 4 must already exist. With cap 64, top 59 passes (63 < 64) and top 60 grows the
  // arrays to 128.
  if (top + 4 < s.cap && static_cast<int>(s.out.size()) >= s.cap && s.cap > 0) return 0;
  try {
    const int cap = std::max(2 * s.cap, top + 8);
    s.src.resize(static_cast<size_t>(cap)), s.kind.resize(static_cast<size_t>(cap));
    s.out.resize(static_cast<size_t>(cap));
    // The capacity changes only after all three arrays have grown, so a failed resize leaves the
    // old value.
    s.cap = cap;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int prereform_buffer_room(PrereformBuffer &b, int n) {
  // Growth is to exactly n + 2 words, without doubling: with cap 64, n = 61 returns at once and n
  // = 100 gives 102.
  if (n + 2 < b.cap) return 0;
  try {
    b.words.resize(static_cast<size_t>(n) + 2);
    b.cap = n + 2;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

// Compares instruction by instruction, not word by word. Zero words are skipped only where an
// opcode is expected, so an operand that is 0, such as variable index 0, still counts.
int prereform_same_code(const Instruction &st, const int *c1, int s1, int e1, const int *c2,
                        int s2, int e2) {
  int p = s1, q = s2;
  for (;;) {
    while (p < e1 && c1[p] == 0) ++p;
    while (q < e2 && c2[q] == 0) ++q;
    // Once one range runs out the codes are equal only if the other has run out too, trailing
    // zeros aside.
    if (p >= e1 || q >= e2) return p >= e1 && q >= e2;
    if (c1[p] != c2[q]) return 0;
    const int op = c1[p];
    // The lower limit of 1 keeps the walk moving even if a width comes back as 0.
    const int w1 = std::max(1, instruction_words(c1, p, e1)),
              w2 = std::max(1, instruction_words(c2, q, e2));
    if (w1 != w2) return 0;
    for (int k = 1; k < w1; ++k) {
      const int a = c1[p + k], b = c2[q + k];
      // Pushed numbers are compared by value, so two different table indexes holding the same
      // number match.
      if (op == EP_PUSH_NUM ? nums_numval(st.nums, st.reserved, a) !=
                                  nums_numval(st.nums, st.reserved, b)
                            : a != b)
        return 0;
    }
    p += w1, q += w2;
  }
}

double prereform_gap(double a, double b, double tol) {
  const double d = a - b, m = std::max(std::fabs(a), std::fabs(b));
  // A tolerance above both magnitudes skips the division, which covers the case of two zeros.
  const double r = tol > m ? d : d / m;
  // The smaller of relative and absolute gap wins, sign kept: 200 and 100 give 0.5, while 0.02 and
  // 0.01 give 0.01. With one infinite bound r is NaN, the test fails and the infinite d is
  // returned.
  return std::fabs(r) <= std::fabs(d) ? r : d;
}
